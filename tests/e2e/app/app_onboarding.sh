#!/usr/bin/env bash
# A first start of the real program on a desktop whose accessibility bus is
# off: the onboarding window types the name with key sounds (into SDL's disk
# driver); Return opens the permission screen, which switches nothing on and
# starts no capture until Return grants: then the bus is on, the consent is
# stored and capture starts. Return starts the first test on the classic drill
# screen: its header says what it targets, it offers no way out and Escape
# does not leave it, its text (read through the accessibility bus) wraps only
# at spaces in a picture of the window. The first letter, a wrong key taken
# back with BackSpace, then the rest of the drawn text typed: the slip counts
# once as the classic drill counts it ("Errors 1"), the key sounds
# reach the sound device, and the greeting and the insight follow the test's
# measured speed and accuracy; Return opens the dashboard with onboarding
# complete; the test is saved as one drill session.
# Typing in another program is stored; the test's words are not. A relaunch
# after the bus was switched off from outside leaves it off and shows capture
# unavailable.
#   app_onboarding.sh <tarnwick> <capture_road> <test_window> <accessible_names> <results_probe>
#                     <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 names=$4 probe=$5 shot=$6 pictures=$7
failure_details() { tail -n 20 "$crumbs" 2>/dev/null || true; tail -n 20 "$program_log.err" 2>/dev/null || true; }
switch() {
    local reply
    reply=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Get \
        string:org.a11y.Status string:IsEnabled) || true
    if contains "$reply" 'boolean true'; then echo on; else echo off; fi
}
switch_is() { [ "$(switch)" = "$1" ]; }
shown() { contains "$(tree)" -F -- "$1"; }
named() { contains "$(tree | cut -f3)" -xF -- "$1"; }
# Bytes of the sound device's output that are not silence.
sounding() { tr -d '\000' <"$work/sound.raw" | wc -c; }
# The lengths of the lines `text` wraps into at `max` characters a line,
# breaking only after a space (a full line without one breaks hard), without
# their trailing spaces.
wrapped_lengths() {
    awk -v text="$1" -v max="$2" 'function emit(l) { sub(/ +$/, "", l); print length(l) }
        BEGIN {
            line = ""
            for (i = 1; i <= length(text); i++) {
                line = line substr(text, i, 1)
                if (length(line) < max) continue
                p = 0
                for (j = length(line); j >= 1; j--) if (substr(line, j, 1) == " ") { p = j; break }
                if (p == 0) { emit(line); line = "" } else { emit(substr(line, 1, p)); line = substr(line, p + 1) }
            }
            if (line != "") emit(line)
        }'
}
captured() { has_crumb 'tap_created_successfully'; }
first_test_text() {
    tree | grep -oE 'There is no craft[^	]*|The highest compliment[^	]*|The keyboard is the instrument[^	]*' | head -n 1 || true
}

[ "$(switch)" = off ] || fail "the desktop's switch was on before the test"
[ ! -e "$prefs" ] || fail "not a fresh home"

start_test_window

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
wait_for 30 has_window Tarnwick || fail "the onboarding window did not appear"
wid=$(window_titled Tarnwick)
activate "$wid"
wait_for 10 test -s "$work/sound.raw" || fail "the welcome screen's key sounds did not play"
echo "welcome: the name's key sounds reached the sound device"
# The entrance is timed: the eight key caps go down 0.2 s apart, and Return
# acts once the button comes, 0.4 s after the last. Nothing on the bus marks
# it, so the entrance gets its time, and where a loaded machine runs it late
# and the Return is ignored, Return is pressed again, 5 s apart, as one more
# once the permission screen shows would grant.
sleep 2
for _ in 1 2 3 4 5 6; do
    xdotool key Return
    wait_for 5 permission_screen && break
done
permission_screen || fail "Return did not open the permission screen"
sleep 2  # the screen may switch nothing on by itself meanwhile
[ "$(switch)" = off ] || fail "the permission screen switched the bus on by itself"
grep -q 'accessibilityConsentGrantedAt' "$prefs" 2>/dev/null && fail "consent stored without a press"
captured && fail "capture started before the grant"
echo "permission: nothing switched on, no consent, no capture before the press"

xdotool key Return
wait_for 10 switch_is on || fail "Grant did not switch the bus on"
wait_for 5 grep -q '"accessibilityConsentGrantedAt"' "$prefs" || fail "the consent was not stored"
wait_for 10 shown Continue || fail "the screen did not show the permission granted"
echo "grant: the bus is on, the consent stored, the permission shown as granted"

# Continuing hands the grant to the program: capture starts, and the test follows.
xdotool key Return
wait_for 30 captured || fail "capture did not start at the grant"
wait_for 15 prints_something first_test_text || fail "the first test did not show its text"
text=$(first_test_text)
echo "continue: capture started, the first test shows its text"
named 'Targeting: first typing test' && named 'First Impression' \
    || fail "the first test's header does not say what it targets: $(tree | cut -f3 | head -20)"
named Esc && fail "the first test offers a way out"
sleep 1  # it takes keys 0.4 s after it appears, a timer of its own
mkdir -p "$pictures"
screen_picture "$work/test.png"
picture "$wid" "$pictures/onboarding-e2e-first-test.png"
surface=$(tree --extents | awk -F'\t' -v t="$text" '$3 == t { print $4; exit }')
read -r sx sy sw sh <<<"$surface"
mapfile -t inked < <("$probe" lines "$work/test.png" "$sx" "$sy" "$sw" "$sh")
mapfile -t expected < <(wrapped_lengths "$text" $((sw / 13)))
[ "${#inked[@]}" -eq "${#expected[@]}" ] || fail "the text shows ${#inked[@]} lines, not the ${#expected[@]} of a wrap at spaces"
block_left=$(printf '%s\n' "${inked[@]}" | awk 'NR == 1 || $1 < m { m = $1 } END { print m }')
for i in "${!inked[@]}"; do
    read -r _ right <<<"${inked[$i]}"
    n=${expected[$i]} width=$((right - block_left + 1))
    [ "$width" -gt $((13 * n - 13)) ] && [ "$width" -le $((13 * n + 1)) ] \
        || fail "line $((i + 1)) is $width pixels wide, not the $n characters of a wrap at spaces"
done
echo "first test: the classic drill screen, its text in ${#expected[@]} lines broken at spaces"

xdotool key Escape
sleep 1  # Escape may not leave the test: a second for it to have done so
shown "$text" || fail "Escape left the first test"
shown "Show me more" && fail "Escape ended the first test"
quiet=$(sounding)
# The first letter, a slip, and BackSpace to take it back as in an editor:
# the caret waits on the second letter, which comes next.
xdotool type --delay 70 "${text:0:1}#"
sleep 0.5
screen_picture "$work/slip.png"
picture "$wid" "$pictures/onboarding-e2e-first-test-slip.png"
shown "Show me more" && fail "a slip ended the first test"
xdotool key --delay 70 BackSpace
xdotool type --delay 70 "${text:1}"
wait_for 15 shown "Show me more" || fail "the greeting did not show after the test"
loud=$(sounding)
echo "sound device: $quiet bytes of sound before the test's keys, $loud after, of $(stat -c %s "$work/sound.raw")"
[ "$loud" -gt "$quiet" ] || fail "typing the first test played no key sounds"
echo "first test: Escape ignored, a slip and the drawn text typed with key sounds, the greeting shown"

# The name strikes its caps, then the cards come in.
wait_for 20 welcome_cards_in || true
greeting=$(tree | cut -f3 | grep -oE '^(Quick fingers,|Well typed,)' | head -n 1 || true)
insight=$(tree | cut -f3 | grep -E '^(Strong first run|Solid base|You are building)' | head -n 1 || true)
named 'Errors 1' || fail "the welcome does not count the one slip: $(tree | cut -f3 | grep -i error)"
# The cards' fade-in, before their picture.
wait_for 10 still_picture "$pictures/onboarding-e2e-personal-welcome.png" picture "$wid" ||
    echo "note: the personal welcome's cards were still moving in its picture"
# The same screen under a compositor: the cards and the button stay whole.
start_compositor
screen_picture "$pictures/onboarding-e2e-personal-welcome-composited.png"
stop_compositor
xdotool key Return
wait_for 10 grep -q '"hasCompletedOnboarding":true' "$prefs" || fail "onboarding was not completed"
dashboard() { ! shown "Show me more" && shown Insights; }
wait_for 15 dashboard || fail "the dashboard did not open; names: $(tree | cut -f3 | head -30)"
echo "greeting: Return opens the dashboard, onboarding complete"

focus_text_field
type_counted 'warm up first '
type_counted 'pack my box with five dozen liquor jugs sad were '
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the program did not quit"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in pack box five dozen liquor; do
    grep -qE "^word final=$word " "$work/dump.txt" || { cat "$work/dump.txt"; fail "word '$word' not stored"; }
done
for word in craft practiced compliment forgotten instrument dissolve; do
    grep -qE "^word final=$word " "$work/dump.txt" && fail "the first test's word '$word' was stored as everyday typing"
done
echo "typing elsewhere is stored, the first test's words are not"
drill=$(grep -E '^drill type=onboarding ' "$work/dump.txt" || true)
[ "$(printf '%s\n' "$drill" | grep -c .)" = 1 ] || { cat "$work/dump.txt"; fail "the first test was not saved as one drill session"; }
wpm=$(printf '%s\n' "$drill" | grep -oE ' wpm=[0-9.]+' | cut -d= -f2)
accuracy=$(printf '%s\n' "$drill" | grep -oE ' accuracy=[0-9.]+' | cut -d= -f2)
awk -v w="$wpm" 'BEGIN { exit !(w > 0) }' || fail "the saved first test has no speed: $drill"
awk -v a="$accuracy" 'BEGIN { exit !(a > 90 && a < 100) }' || fail "the slip is not counted once in the accuracy: $drill"
want_greeting=$(awk -v w="$wpm" 'BEGIN { print (w >= 70 ? "Quick fingers," : "Well typed,") }')
want_insight=$(awk -v a="$accuracy" 'BEGIN {
    if (a >= 97) print "Strong first run. Your accuracy is already stable."
    else if (a >= 90) print "Solid base to build on."
    else print "You are building the foundation now."
}')
[ "$greeting" = "$want_greeting" ] || fail "the greeting '$greeting' does not follow the speed $wpm"
[ "$insight" = "$want_insight" ] || fail "the insight '$insight' does not follow the accuracy $accuracy"
echo "the first test is saved as one drill session: $drill; greeted '$greeting', told '$insight'"

# Switched off from outside: a relaunch leaves it off.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:false >/dev/null
[ "$(switch)" = off ] || fail "could not switch the bus off"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
paused() { has_name 'Capture unavailable: Accessibility permission required'; }
wait_for 30 paused || fail "the relaunch does not show capture paused: $(tree | grep -iE 'capture|paused' | head)"
sleep 3  # the relaunch may switch nothing on meanwhile
[ "$(switch)" = off ] || fail "the relaunch switched the bus back on"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || fail "the relaunched program did not quit"
echo "relaunch: the bus stays off, capture shown as unavailable"
