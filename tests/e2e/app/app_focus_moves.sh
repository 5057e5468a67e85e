#!/usr/bin/env bash
# The real application (onboarding done) and the words typed right after the
# focus moves:
#   - the program's own windows: words typed into the Settings tab's fields,
#     the export passphrase sheet and the export file dialog are never
#     stored, and while they have the focus no chip says a field is being
#     checked;
#   - Tab, Shift+Tab, 2 s, then thirty words in a field, three times: all
#     ninety are stored, the first of each with its own keystroke times;
#   - a click into a second window's field and typing at once: its first word
#     is stored;
#   - Tab into a password field and its password typed at once, then
#     Shift+Tab and a word typed at once, ten times: no password is stored,
#     every word after one is;
#   - keys typed at once where the focus lands in a password field: a click
#     straight into one, Shift+Tab into one, a window made active with its
#     password field focused, a form that moves the focus into its password
#     field by itself, six times, with the accessibility registry paused
#     meanwhile in every other round: none of them is stored, and the words
#     typed after them are.
#   app_focus_moves.sh <tarnwick> <capture_road> <privacy_window> <accessible_names> <accessible_press> <window_shot> <screenshot folder>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 names=$4 press=$5 shot=$6 shots=$7
mkdir -p "$shots"
at_exit '[ -z "${registry:-}" ] || kill -CONT "$registry"'
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }
focus_named() {
    local wid
    wid=$(window_titled "$1")
    [ -n "$wid" ] || fail "no window \"$1\""
    activate_window "$wid" || fail "window \"$1\" did not become the active window"
    sleep 0.3
}
# The chip of a field check, looked for over <seconds> in the accessibility tree.
no_check_chip() {
    local i
    for ((i = 0; i < $1 * 4; i++)); do
        has_name 'Paused: checking field privacy' && return 1
        sleep 0.25
    done
    return 0
}

preferences

first=$(open_window 'Tarnwick field one')
second=$(open_window 'Tarnwick field two')
shown=$(open_window 'Tarnwick secret shown' --secret-first)
form=$(open_window 'Tarnwick code form' --advance-after 4)

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
await_capture_and_window
# The windows are used once the launch's own jobs are over.
wait_for 30 startup_settled || true

# Our own windows: the Settings tab's fields, the passphrase sheet, the file dialog.
focus_named Tarnwick
xdotool key --clearmodifiers ctrl+7
wait_for 15 has_name 'New learned word' || fail "Ctrl+7 did not show the Settings tab"
for field in 'New learned word' 'New excluded domain'; do
    "$press" "$field" || fail "the field \"$field\" could not be focused"
    sleep 0.3
    xdotool type --delay 60 'zqxsettings typed words here '
    xdotool key ctrl+a BackSpace
done
no_check_chip 3 || fail "our own window showed \"Paused: checking field privacy\""
picture 0 "$shots/focus_moves_own_window.png"  # 0: the whole screen
"$press" Export || fail "\"Export\" could not be pressed"
wait_for 10 has_window 'Set Export Passphrase' || fail "no export passphrase sheet"
focus_named 'Set Export Passphrase'
xdotool type --delay 40 'zqxphrase secret words'
xdotool key Tab
xdotool type --delay 40 'zqxphrase secret words'
no_check_chip 2 || fail "our passphrase sheet showed \"Paused: checking field privacy\""
"$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
wait_for 10 has_window 'Export Typing Data' || fail "no file dialog for the export"
focus_named 'Export Typing Data'
xdotool key ctrl+a
xdotool type --delay 40 "$work/zqxexported file name.tarnwick"
xdotool key Return
wait_for 60 test -s "$work/zqxexported file name.tarnwick" || fail "the export did not finish"
echo "typed into the Settings fields, the passphrase sheet and the file dialog; no field check shown"

# The steps below are paced as a person goes, not waited on: what is tested
# is typing at once after each focus move, and a plain field shows capture's
# state with no chip. Capture hears of an activation from the window manager
# and confirms its focus in the time the first pause gives it.

# Tab, Shift+Tab, a pause, thirty words; three times.
activate_window "$first" || fail "the first window did not become active"
sleep 1.5  # the first pause, in which capture confirms the focus
delay=100
sentence='the quick brown fox jumps over the lazy dog while typing careful daily practice drills'
rounds=3
for _ in $(seq 1 $rounds); do
    xdotool key Tab
    xdotool key shift+Tab
    sleep 2  # the pause of the round
    writes_from_here
    xdotool type --delay $delay "$sentence $sentence "
    wait_for 10 written || true
done

# A click into the second window's field and typing at once.
xdotool mousemove --window "$second" 200 20 click 1
writes_from_here
xdotool type --delay $delay 'zebra yellow ocean '
wait_for 10 written || true

# Tab into the password field, the password at once, Return, Shift+Tab and a
# word at once.
for round in $(seq -w 1 10); do
    xdotool key Tab
    xdotool type --delay 15 "zqxpass$round"
    writes_from_here
    xdotool key Return shift+Tab
    xdotool type --delay 30 'maple '
    wait_for 10 written || true
done

registry=$(accessibility_registry) || fail "the accessibility registry was not found"
hold_registry() { [ "$1" -eq 1 ] && kill -STOP "$registry" || true; }
release_registry() { [ "$1" -eq 1 ] && { sleep 0.3; kill -CONT "$registry"; } || true; }
# Each way into a password field is typed at once after its move; the pause
# after each step is a person's, so that no step runs into the next move.
for round in $(seq 1 6); do
    paused=$((round % 2))
    activate_window "$first" || fail "the first window did not become active"
    sleep 0.8
    hold_registry $paused
    xdotool mousemove --window "$first" 200 48 click 1
    xdotool type --delay 20 "zqxclick$round "
    release_registry $paused
    sleep 1  # a person's pause
    xdotool mousemove --window "$first" 200 20 click 1
    xdotool type --delay 40 'cedar '
    sleep 1  # a person's pause
    hold_registry $paused
    xdotool key shift+Tab
    xdotool type --delay 20 "zqxshift$round "
    release_registry $paused
    sleep 1  # a person's pause
    xdotool key Tab
    sleep 0.8
    hold_registry $paused
    xdotool windowactivate "$shown"
    xdotool type --delay 20 "zqxshown$round"
    release_registry $paused
    sleep 1.2  # a person's pause
    activate_window "$first" || fail "the first window did not become active"
    xdotool type --delay 40 'birch '
    sleep 1  # a person's pause
    activate_window "$form" || fail "the form did not become active"
    sleep 0.5
    hold_registry $paused
    xdotool mousemove --window "$form" 200 20 click 1
    xdotool type --delay 20 "abcdzqxform$round"
    release_registry $paused
    sleep 1  # a person's pause
done
sleep 2  # the last round's keys taken in: the form's are kept by no write to wait for

stop_program "the program's SIGTERM"
"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
grep '^word ' "$work/dump.txt" >"$work/words.txt" || true
if grep -qi 'zqx' "$work/words.txt"; then
    grep -i 'zqx' "$work/words.txt"
    fail "a word typed into our own windows or a password field was stored"
fi
expected=$(for _ in $(seq 1 $rounds); do for w in $sentence $sentence; do echo "$w"; done; done; echo zebra yellow ocean | tr ' ' '\n')
stored=$(awk '{ sub(/^final=/, "", $2); print $2 }' "$work/words.txt" | grep -vxE 'maple|cedar|birch|abcd|orm[0-9]*' || true)
[ "$stored" = "$expected" ] || { diff <(echo "$expected") <(echo "$stored") || true; fail "the words typed after the focus moves are not all stored"; }
mapled=$(grep -c '^word final=maple ' "$work/words.txt" || true)
[ "$mapled" -eq 10 ] || fail "$mapled of 10 words typed at once after leaving a password field were stored"
for word in cedar birch; do
    count=$(grep -c "^word final=$word " "$work/words.txt" || true)
    [ "$count" -eq 6 ] || fail "$count of 6 words '$word' typed after keys into a password field were stored"
done

# The first word's keystroke times: its rate is xdotool's, as xdotool was
# asked to type (a key-down every half delay, two for "the") or as it typed
# the same word without a focus move before it (a loaded desktop slows it
# down); medians over the rounds, as one key can come late on a busy desktop.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk '$2 == "final=the" { for (i = 3; i <= NF; i++) if ($i ~ /^duration=/) { sub(/^duration=/, "", $i); print $i } }' \
    "$work/words.txt" >"$work/the.txt"
# Each round holds "the" four times, the first after the focus move.
duration=$(awk 'NR % 4 == 1' "$work/the.txt" | median)
later=$(awk 'NR % 4 != 1' "$work/the.txt" | median)
near() { awk -v d="$duration" -v n="$1" 'BEGIN { exit !(n > 0 && d >= n * 0.95 && d <= n * 1.05) }'; }
near "$delay" || near "$later" ||
    { tr '\n' ' ' <"$work/the.txt"; echo; fail "the first word took $duration ms: xdotool's rate gives $delay ms, the same word later took $later ms"; }
echo "$((30 * rounds)) of $((30 * rounds)) words after Tab and Shift+Tab (the first in $duration ms; xdotool's rate $delay ms, the same word later $later ms), the first word after a click, 10 of 10 after a password field, 6 of 6 after each way into one; no password"
