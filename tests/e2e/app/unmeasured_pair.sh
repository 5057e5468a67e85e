#!/usr/bin/env bash
# A pair drill whose text cannot hold its pair, in the real program: the Q
# key's weak pair k→q is in hardly any word, so its drill gets the built-in th
# passage. The drill screen says before the first key that the pair is not in
# the text; typed through cleanly, the results call the pair not measured and
# claim no gain on it. Pictures of both, with and without a compositor.
#   unmeasured_pair.sh <tarnwick> <results_probe> <accessible_names> <accessible_press>
#                      <window_shot> <picture dir>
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
results() { "$names" --descriptions 2>/dev/null | awk -F'\t' '$3 == "Drill results" { print $4; exit }'; }
on_results() { [ -n "$(results)" ]; }
drill_text() { "$names" 2>/dev/null | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
has_drill_text() { [ -n "$(drill_text)" ]; }
pictures_of() {  # pictures_of <name>
    "$shot" "$wid" "$pictures/$1.png" >/dev/null || fail "no picture of the window"
    if command -v xcompmgr >/dev/null; then
        xcompmgr -n & local compositor=$!
        sleep 0.8
        "$shot" "$wid" "$pictures/$1-composited.png" >/dev/null || fail "no composited picture of the window"
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
}

mkdir -p "$TARNWICK_HOME/config" "$pictures"
"$probe" seed k q 12 >/dev/null || fail "the drill target could not be stored"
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

xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
sleep 1
xdotool key q
wait_for 10 has_name 'Bigram Flow' || { "$names" | tail -40 || true; fail "the Q key offers no Bigram Flow drill"; }
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
wait_for 10 has_drill_text || fail "no drill text on the accessibility bus"
text=$(drill_text)
case "$text" in *[kK][qQ]*) fail "the k→q drill's text holds k→q after all: $text" ;; esac
sleep 0.5
pictures_of unmeasured-pair-drill

for _ in $(seq 1 40); do
    on_results && break
    text=$(drill_text)
    [ -n "$text" ] || { sleep 0.3; continue; }
    xdotool type --delay 50 "$text"
    sleep 0.6
done
wait_for 10 on_results || fail "typing the drill text did not show its results"
sleep 2
shown=$(results)
echo "the k→q drill over a text without k→q: $shown"
case "$shown" in *"NOT MEASURED"*) ;; *) fail "the results do not call the pair not measured: $shown" ;; esac
case "$shown" in *"Up "*|*"points"*|*"▲"*) fail "the results claim a gain on a pair never typed: $shown" ;; esac
pictures_of unmeasured-pair-results

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
