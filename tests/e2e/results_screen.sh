#!/usr/bin/env bash
# The drill results screen of the real program, drills started from the
# Keyboard tab. The A key's drill typed cleanly shows the key's accuracy with no
# change line on its first run; Ctrl+T drills it again and the second results
# compare with the first; Esc goes back. The drill of H's weak pair t→h, typed
# with one wrong key, ends on the rep chart: "YOU DRILLED T→H" and one slipped
# (coral) bar among clean ones in a picture of the window; Return moves on.
# State is read through the accessibility bus.
#   results_screen.sh <tarnwick> <results_probe> <accessible_names> <accessible_press>
#                     <window_shot> <picture dir>
set -euo pipefail
app=$1 probe=$2 names=$3 press=$4 shot=$5 pictures=$6
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    tail -20 "$work/app.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
    exit 1
}
wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
has_name() { "$names" 2>/dev/null | grep -qE $'\t'"$1"'$'; }
lacks_name() { ! has_name "$1"; }
# The results screen's state: the description of the view named "Drill results".
results() { "$names" --descriptions 2>/dev/null | awk -F'\t' '$3 == "Drill results" { print $4; exit }'; }
on_results() { [ -n "$(results)" ]; }
# The drill's typing surface: one paragraph named by the text it shows.
drill_text() { "$names" 2>/dev/null | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
has_drill_text() { [ -n "$(drill_text)" ]; }
# Types the drill's text page by page until its results show; `slip` first
# types one wrong key, which the caret waits past.
type_drill() {
    local slip=$1 text
    wait_for 10 has_drill_text || fail "no drill text on the accessibility bus; names: $("$names" 2>/dev/null | tail -40)"
    for _ in $(seq 1 40); do
        on_results && break
        text=$(drill_text)
        [ -n "$text" ] || { sleep 0.3; continue; }
        if [ "$slip" = 1 ]; then
            slip=0
            xdotool type --delay 70 '#'
        fi
        xdotool type --delay 70 "$text"
        sleep 0.6
    done
    wait_for 10 on_results || fail "typing the drill text did not show its results"
}

mkdir -p "$TARNWICK_HOME/config" "$pictures"
"$probe" seed >/dev/null || fail "the drill targets could not be stored"
echo '{"hasCompletedOnboarding": true, "baseline_cold_start_completed_at_ms": 1}' >"$TARNWICK_HOME/config/preferences.json"
setxkbmap us

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wid=
for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the window did not appear"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"

# --- a key drill, twice: the second results compare with the first
xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
sleep 1  # the figures load and the ripple ends
xdotool key a
wait_for 10 has_name 'Key Focus' || { "$names" | tail -40 || true; fail "the A key offers no Key Focus drill"; }
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
type_drill 0
first=$(results)
echo "first key drill: $first"
case "$first" in
    A:\ *%.*) ;;
    *) fail "the key drill's results do not lead with the key's accuracy: $first" ;;
esac
wait_for 10 has_name 'Try Again' || fail "no Try Again button"
sleep 3  # the drill type's stored sessions are read
case "$(results)" in *"from last drill"*) fail "a first run shows a change: $(results)" ;; esac
"$shot" "$wid" "$pictures/results-screen-e2e-key-first.png" >/dev/null || fail "no picture of the window"

xdotool key --clearmodifiers ctrl+t
wait_for 10 lacks_name 'Drill results' || fail "Ctrl+T did not leave the results"
type_drill 1
wait_for 15 eval '[[ "$(results)" == *" from last drill."* ]]' || fail "the second run shows no change against the first: $(results)"
second=$(results)
echo "second key drill: $second"
"$shot" "$wid" "$pictures/results-screen-e2e-key-second.png" >/dev/null || fail "no picture of the window"

xdotool key --clearmodifiers Escape
wait_for 10 lacks_name 'Drill results' || fail "Esc did not leave the results"
wait_for 10 has_name 'Keyboard heat map' || fail "Esc did not go back to the Keyboard tab"
echo "Esc went back to the Keyboard tab"

# --- the drill of H's weak pair t→h, with one slip: the rep chart
xdotool key h
wait_for 10 has_name 'Bigram Flow' || { "$names" | tail -40 || true; fail "the H key offers no Bigram Flow drill"; }
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
type_drill 1
sleep 1
th=$(results)
echo "pair drill: $th"
case "$th" in YOU\ DRILLED\ T→H\ ·*) ;; *) fail "the pair drill's results are not its rep series: $th" ;; esac
case "$th" in *" 1 slipped."*) ;; *) fail "the pair drill does not count one slipped rep: $th" ;; esac
"$shot" "$wid" "$pictures/results-screen-e2e-th.png" >/dev/null || fail "no picture of the window"
read -r _ coral _ teal < <("$probe" bars "$pictures/results-screen-e2e-th.png")
[ "$coral" -eq 1 ] || fail "the rep chart shows $coral coral bars, not one"
[ "$teal" -ge 3 ] || fail "the rep chart shows $teal clean bars beside the slipped one"
echo "the rep chart shows one coral bar among $teal teal ones"

xdotool key --clearmodifiers Return
wait_for 10 lacks_name 'Drill results' || fail "Return did not move on from the results"
echo "Return moved on from the results"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
