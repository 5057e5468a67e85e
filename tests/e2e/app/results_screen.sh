#!/usr/bin/env bash
# The drill results screen of the real program, drills started from the
# Keyboard tab. Every drill screen says why it was chosen ("Targeting: ..." and
# the drill's title). The A key's drill typed with one wrong key shows the
# key's accuracy with no change line on its first run; Ctrl+T drills it again,
# and the clean second run compares with the first and is a personal best
# ("NEW PB"); the Esc key cap goes back. A drill left with Escape after a few
# keys shows what was caught. The drill of H's weak pair t→h, typed with one
# wrong key, ends on its numbers and rep chart: "YOU DRILLED T→H", the figures
# value first, every word as a bar (one slipped, coral, among clean ones in a
# picture of the window); resting the pointer on the slipped bar opens its
# panel, whose replay of the word changes its pixels over the next second,
# with and without a compositor; Return moves on. State is read through the
# accessibility bus; the pictures are kept.
#   results_screen.sh <tarnwick> <results_probe> <accessible_names> <accessible_press>
#                     <window_shot> <picture dir>
set -euo pipefail
app=$1 probe=$2 names=$3 press=$4 shot=$5 pictures=$6
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid= compositor=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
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
has_exact() { "$names" 2>/dev/null | cut -f3 | grep -qxF -- "$1"; }
# "x y w h" of the first object whose name matches the pattern.
extents_of() { "$names" --extents 2>/dev/null | awk -F'\t' -v re="$1" '$3 ~ re { print $4; exit }'; }
has_description() { "$names" --descriptions 2>/dev/null | cut -f4 | grep -qE -- "$1"; }
root_shot() { "$shot" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$1" >/dev/null; }
lacks_name() { ! has_name "$1"; }
# The results screen's state: the description of the view named "Drill results".
results() { "$names" --descriptions 2>/dev/null | awk -F'\t' '$3 == "Drill results" { print $4; exit }'; }
on_results() { [ -n "$(results)" ]; }
# The drill's typing surface: one paragraph named by the text it shows.
drill_text() { "$names" 2>/dev/null | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
has_drill_text() { [ -n "$(drill_text)" ]; }
# Types the drill's text page by page until its results show; `slip` first
# types one wrong key, which the caret waits past; `delay` is the time per key (ms).
type_drill() {
    local slip=$1 delay=${2:-70} text
    wait_for 10 has_drill_text || fail "no drill text on the accessibility bus; names: $("$names" 2>/dev/null | tail -40)"
    "$names" 2>/dev/null | cut -f3 | grep -qE '^Targeting: .+ \([0-9]+%\)$' \
        || fail "the drill screen does not say what it targets: $("$names" 2>/dev/null | cut -f3 | head -20)"
    for _ in $(seq 1 40); do
        on_results && break
        text=$(drill_text)
        [ -n "$text" ] || { sleep 0.3; continue; }
        if [ "$slip" = 1 ]; then
            slip=0
            xdotool type --delay "$delay" '#'
        fi
        xdotool type --delay "$delay" "$text"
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

# --- a key drill, twice: the second, clean, compares with the first and beats it
xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
sleep 1  # the figures load and the ripple ends
xdotool key a
wait_for 10 has_name 'Key Focus' || { "$names" | tail -40 || true; fail "the A key offers no Key Focus drill"; }
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 10 has_drill_text || fail "the key drill did not start"
has_name 'Targeting: a key \([0-9]+%\)' && has_name 'Key Focus' \
    || fail "the key drill's header does not name its target and title: $("$names" | cut -f3 | head -20)"
"$shot" "$wid" "$pictures/results-screen-e2e-key-drill.png" >/dev/null || fail "no picture of the window"
type_drill 1
first=$(results)
echo "first key drill: $first"
case "$first" in
    A:\ *%.*) ;;
    *) fail "the key drill's results do not lead with the key's accuracy: $first" ;;
esac
wait_for 10 has_name 'Try Again' || fail "no Try Again button"
has_exact 'Esc' || fail "the results show no Esc key cap"
sleep 3  # the drill type's stored sessions are read
case "$(results)" in *"from last drill"*) fail "a first run shows a change: $(results)" ;; esac
has_exact 'New personal best' && fail "a first run is called a personal best"
"$shot" "$wid" "$pictures/results-screen-e2e-key-first.png" >/dev/null || fail "no picture of the window"

xdotool key --clearmodifiers ctrl+t
wait_for 10 lacks_name 'Drill results' || fail "Ctrl+T did not leave the results"
type_drill 0
wait_for 15 eval '[[ "$(results)" == *" from last drill."* ]]' || fail "the second run shows no change against the first: $(results)"
second=$(results)
echo "second key drill: $second"
wait_for 10 has_exact 'New personal best' || fail "the clean second run is no personal best: $(results)"
sleep 1  # the badge springs in
"$shot" "$wid" "$pictures/results-screen-e2e-key-personal-best.png" >/dev/null || fail "no picture of the window"
xcompmgr & compositor=$!
sleep 1
root_shot "$pictures/results-screen-e2e-key-personal-best-composited.png" || fail "no picture of the screen"
kill "$compositor" 2>/dev/null || true
wait "$compositor" 2>/dev/null || true
echo "the second run is a personal best"

"$press" 'Esc' || fail "the Esc key cap cannot be pressed"
wait_for 10 lacks_name 'Drill results' || fail "the Esc key cap did not leave the results"
wait_for 10 has_name 'Keyboard heat map' || fail "the Esc key cap did not go back to the Keyboard tab"
echo "the Esc key cap went back to the Keyboard tab"

# --- a drill left early: a few keys, then Escape
sleep 1
# The tab keeps the A key chosen; pressing it again would put it away.
has_name 'Key Focus' || xdotool key a
wait_for 10 has_name 'Key Focus' || fail "the A key offers no Key Focus drill again"
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 10 has_drill_text || fail "the left drill did not start"
sleep 0.5
xdotool type --delay 120 "$(drill_text | cut -c1-6)"
xdotool key --clearmodifiers Escape
wait_for 10 on_results || fail "Escape after a few keys did not show what was caught"
left=$(results)
echo "left drill: $left"
case "$left" in WORDS:*) ;; *) fail "the left drill's results do not count its words: $left" ;; esac
sleep 2
has_exact 'New personal best' && fail "a drill left early shows a personal best"
"$shot" "$wid" "$pictures/results-screen-e2e-abandoned.png" >/dev/null || fail "no picture of the window"
xdotool key --clearmodifiers Escape
wait_for 10 lacks_name 'Drill results' || fail "Esc did not leave the results"
wait_for 10 has_name 'Keyboard heat map' || fail "Esc did not go back to the Keyboard tab"
echo "Esc went back to the Keyboard tab"

# --- the drill of H's weak pair t→h, with one slip: the numbers and the rep chart
xdotool key h
wait_for 10 has_name 'Bigram Flow' || { "$names" | tail -40 || true; fail "the H key offers no Bigram Flow drill"; }
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
wait_for 10 has_drill_text || fail "the pair drill did not start"
has_name 'Targeting: t→h \([0-9]+%\)' || fail "the pair drill's header does not name t→h: $("$names" | cut -f3 | head -20)"
"$shot" "$wid" "$pictures/results-screen-e2e-th-drill.png" >/dev/null || fail "no picture of the window"
type_drill 1 220  # slowly: each word's replay lasts a while
sleep 1
th=$(results)
echo "pair drill: $th"
case "$th" in YOU\ DRILLED\ T→H\ ·*) ;; *) fail "the pair drill's results are not its rep series: $th" ;; esac
case "$th" in *" 1 slipped."*) ;; *) fail "the pair drill does not count one slipped rep: $th" ;; esac
for text in 'HOW YOU DID ON T→H, WORD BY WORD' 'T→H ACCURACY'; do
    has_exact "$text" || fail "the results do not show '$text'"
done
has_name 'T→H accuracy, [0-9]+ percent' || fail "the large number is not read as the target's accuracy"
for row in '[0-9]+ percent, word accuracy' '[0-9]+ words per minute, wpm' '([0-9]+ milliseconds|not available), pace' \
    '[0-9]+ of [0-9]+, clean words'; do
    has_name "$row" || fail "no figure row read as '$row': $("$names" | cut -f3 | grep -E 'percent|minute|pace|clean' )"
done
for shown in '^[0-9]+% WORD ACCURACY$' '^[0-9]+ WPM$' '^([0-9,]+ms|n/a) PACE$' '^[0-9]+/[0-9]+ CLEAN WORDS$'; do
    has_description "$shown" || fail "no figure shown as '$shown'"
done
has_name '.* · taller = slower · dashed = your median pace · hover a bar to replay the word' \
    || fail "the chart's caption is missing"
bars_read=$("$names" 2>/dev/null | cut -f3 | grep -cE '^word [^,]+, (clean|slip), [0-9]+ ms$' || true)
slips_read=$("$names" 2>/dev/null | cut -f3 | grep -cE '^word [^,]+, slip, [0-9]+ ms$' || true)
[ "$bars_read" -ge 4 ] && [ "$slips_read" -eq 1 ] || fail "the bars are read as $bars_read words, $slips_read slipped"
echo "the numbers card and the rep chart read as written: $bars_read words, one slipped"
"$shot" "$wid" "$pictures/results-screen-e2e-th.png" >/dev/null || fail "no picture of the window"
read -r _ coral _ teal < <("$probe" bars "$pictures/results-screen-e2e-th.png")
[ "$coral" -eq 1 ] || fail "the rep chart shows $coral coral bars, not one"
[ "$teal" -ge 3 ] || fail "the rep chart shows $teal clean bars beside the slipped one"
echo "the rep chart shows one coral bar among $teal teal ones"

# Resting on the slipped bar opens its panel; its replay changes what it shows.
hover_slip() {  # <picture name>
    local bar panel
    bar=$(extents_of '^word [^,]+, slip, [0-9]+ ms$')
    [ -n "$bar" ] && [ "$bar" != none ] || fail "the slipped bar has no place on the screen"
    read -r bx by bw bh <<<"$bar"
    xdotool mousemove 5 5
    sleep 0.5
    xdotool mousemove $((bx + bw / 2)) $((by + bh - 3))
    sleep 0.3
    root_shot "$work/hover-a.png" || fail "no picture of the screen"
    sleep 1
    root_shot "$work/hover-b.png" || fail "no picture of the screen"
    panel=$(extents_of '^[A-Z]+ slip [0-9]+ms$')
    [ -n "$panel" ] && [ "$panel" != none ] || fail "resting on the slipped bar opened no panel: $("$names" | cut -f3 | grep -i slip)"
    read -r px py pw ph <<<"$panel"
    changed=$("$probe" changed "$work/hover-a.png" "$work/hover-b.png" "$px" "$py" "$pw" "$ph")
    [ "$changed" -gt 20 ] || fail "the panel's replay did not change over a second ($changed pixels)"
    cp "$work/hover-b.png" "$pictures/$1"
    echo "hover ($1): the panel at $panel replays its word, $changed pixels changed"
}
hover_slip results-screen-e2e-th-hover.png
xcompmgr & compositor=$!
sleep 1
hover_slip results-screen-e2e-th-hover-composited.png
kill "$compositor" 2>/dev/null || true
wait "$compositor" 2>/dev/null || true
compositor=
xdotool mousemove 5 5

xdotool key --clearmodifiers Return
wait_for 10 lacks_name 'Drill results' || fail "Return did not move on from the results"
echo "Return moved on from the results"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
