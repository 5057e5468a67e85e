#!/usr/bin/env bash
# A pair drill whose text cannot hold its pair, in the real program: the Q
# key's weak pair k→q is in hardly any word, so its drill gets the built-in th
# passage. The drill screen says before the first key that the pair is not in
# the text; typed through cleanly, the results call the pair not measured and
# claim no gain on it. Pictures of both, with and without a compositor.
#   unmeasured_pair.sh <tarnwick> <results_probe> <accessible_names> <accessible_press>
#                      <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shot=$5 pictures=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
# The Keyboard tab's store holds the seeded figures: a key press selects its key.
figures_loaded() { has_crumb 'keyboard_refresh_reason.* keys=[1-9]'; }
# The rep series of a pair drill has come: the results no longer say it is being prepared.
series_in() { local shown; shown=$(results); [ -n "$shown" ] && [[ $shown != "Reading this drill."* ]]; }
pictures_of() {  # pictures_of <name>
    picture "$wid" "$pictures/$1.png"
    if command -v xcompmgr >/dev/null; then
        start_compositor -n
        picture "$wid" "$pictures/$1-composited.png"
        stop_compositor
    fi
}

mkdir -p "$pictures"
"$probe" seed k q 12 >/dev/null || fail "the drill target could not be stored"
preferences "$past_baseline"
setxkbmap us

launch

xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
wait_for 30 figures_loaded || fail "the Keyboard tab's figures did not load"
xdotool key q
wait_for 10 has_name 'Bigram Flow' || { tree | tail -40; fail "the Q key offers no Bigram Flow drill"; }
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
wait_for 10 drill_shown || fail "no drill text on the accessibility bus"
text=$(drill_text)
case "$text" in *[kK][qQ]*) fail "the k→q drill's text holds k→q after all: $text" ;; esac
sleep 0.5
pictures_of unmeasured-pair-drill

type_drill 50 on_results
wait_for 10 on_results || fail "typing the drill text did not show its results"
wait_for 10 series_in || fail "the drill's rep series did not come: $(results)"
shown=$(results)
echo "the k→q drill over a text without k→q: $shown"
case "$shown" in *"NOT MEASURED"*) ;; *) fail "the results do not call the pair not measured: $shown" ;; esac
case "$shown" in *"Up "*|*"points"*|*"▲"*) fail "the results claim a gain on a pair never typed: $shown" ;; esac
pictures_of unmeasured-pair-results

stop_program
