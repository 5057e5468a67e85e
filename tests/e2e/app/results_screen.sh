#!/usr/bin/env bash
# The drill results screen of the real program, drills started from the
# Keyboard tab. Every drill screen says why it was chosen ("Targeting: ..." and
# the drill's title). The A key's drill, typed with a wrong key before its
# first A taken back with BackSpace and the right letter, shows the key's accuracy
# and "1 mistake in this drill" with no change line on its first run; Ctrl+T
# drills it again, and the clean second run is a personal best ("NEW PB")
# whose change line is the key's own figure's change since the first run; the
# Esc key cap goes back. A drill left with Escape after a few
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
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 names=$3 press=$4 shot=$5 pictures=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
has_exact() { contains "$(tree | cut -f3)" -xF -- "$1"; }
# "x y w h" of the first object whose name matches the pattern.
extents_of() { tree --extents | awk -F'\t' -v re="$1" '$3 ~ re { print $4; exit }'; }
has_description() { contains "$(tree --descriptions | cut -f4)" -E -- "$1"; }
# The Keyboard tab's store holds the seeded figures: a key press selects its key.
figures_loaded() { has_crumb 'keyboard_refresh_reason.* keys=[1-9]'; }
# The rep series of a pair drill has come: the results no longer say it is being prepared.
series_in() { local shown; shown=$(results); [ -n "$shown" ] && [[ $shown != "Reading this drill."* ]]; }
# Types the drill's text page by page until its results show; `slip` 1 first
# types one wrong key, which the caret waits past; `slip` 2 types the text up
# to its first `letter` (its second character without one), then a wrong key
# and BackSpace, as an editor's habit takes a typo back, and the rest;
# `delay` is the time per key (ms).
type_drill_to_results() {
    local slip=$1 delay=${2:-70} letter=${3:-} text at=1
    wait_for 10 drill_shown || fail "no drill text on the accessibility bus; names: $(tree | tail -40)"
    contains "$(tree | cut -f3)" -E '^Targeting: .+ \([0-9]+% (accuracy|mastery)\)$' \
        || fail "the drill screen does not say what it targets: $(tree | cut -f3 | head -20)"
    [ "$slip" = 1 ] && xdotool type --delay "$delay" '#'
    if [ "$slip" = 2 ]; then
        text=$(drill_text)
        if [ -n "$letter" ] && [[ $text == *"$letter"* ]]; then
            at=${text%%"$letter"*}
            at=${#at}
        fi
        xdotool type --delay "$delay" "${text:0:$at}#"
        xdotool key --delay "$delay" BackSpace
        xdotool type --delay "$delay" "${text:$at}"
        sleep 0.6
    fi
    type_drill "$delay" on_results
    wait_for 10 on_results || fail "typing the drill text did not show its results"
}

mkdir -p "$pictures"
"$probe" seed >/dev/null || fail "the drill targets could not be stored"
preferences "$past_baseline"
setxkbmap us

launch

# --- a key drill, twice: the second, clean, compares with the first and beats it
xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
wait_for 30 figures_loaded || fail "the Keyboard tab's figures did not load"
xdotool key a
wait_for 10 has_name 'Key Focus' || { tree | tail -40; fail "the A key offers no Key Focus drill"; }
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 10 drill_shown || fail "the key drill did not start"
has_name 'Targeting: a key \([0-9]+% (accuracy|mastery)\)' && has_name 'Key Focus' \
    || fail "the key drill's header does not name its target and title: $(tree | cut -f3 | head -20)"
picture "$wid" "$pictures/results-screen-e2e-key-drill.png"
type_drill_to_results 2 70 a
first=$(results)
echo "first key drill: $first"
case "$first" in
    A:\ *%.*) ;;
    *) fail "the key drill's results do not lead with the key's accuracy: $first" ;;
esac
# The typo taken back with BackSpace is one mistake, and the rest of the text typed clean.
case "$first" in
    *" 1 mistake in this drill."*) ;;
    *) fail "a typo, BackSpace and the right letter do not read as one mistake: $first" ;;
esac
wait_for 10 has_name 'Try Again' || fail "no Try Again button"
# The key cap can reach the accessibility bus a moment after the button: waited for as well.
wait_for 5 has_exact 'Esc' || fail "the results show no Esc key cap"
# The drill type's stored sessions are read meanwhile; nothing on the bus
# says when they are, and a first run compares with none: the time a read takes.
sleep 3
case "$(results)" in *"from last drill"*) fail "a first run shows a change: $(results)" ;; esac
has_exact 'New personal best' && fail "a first run is called a personal best"
picture "$wid" "$pictures/results-screen-e2e-key-first.png"

xdotool key --clearmodifiers ctrl+t
wait_for 10 lacks_name 'Drill results' || fail "Ctrl+T did not leave the results"
type_drill_to_results 0
wait_for 15 eval '[[ "$(results)" == *" from last drill."* ]]' || fail "the second run shows no change against the first: $(results)"
wait_for 10 has_exact 'New personal best' || fail "the clean second run is no personal best: $(results)"
second=$(results)
echo "second key drill: $second"
case "$second" in *"Errors: clean run."*) ;; *) fail "the clean second run does not read as clean: $second" ;; esac
# The change under the A key's figure is that figure's change since the first
# run, not the drills' overall accuracy's (both figures shown cut to a whole number).
was=$(sed -E 's/^A: ([0-9]+)%.*/\1/' <<<"$first") now=$(sed -E 's/^A: ([0-9]+)%.*/\1/' <<<"$second")
change=$(sed -nE 's/.* (up|down) ([0-9]+) from last drill\..*/\1 \2/p' <<<"$second")
read -r way by <<<"$change"
[ "$way" = up ] && [ "$by" -le $((now - was)) ] && [ "$by" -ge $((now - was - 1)) ] ||
    fail "the change '$change' under A's ${now}% is not A's change from ${was}%"
echo "the change under the key's figure is its own: ${was}% → ${now}%, $change"
# The badge springs in, a timed animation, before its picture.
wait_for 10 still_picture "$pictures/results-screen-e2e-key-personal-best.png" picture "$wid" ||
    echo "note: the personal best's badge was still moving in its picture"
start_compositor
screen_picture "$pictures/results-screen-e2e-key-personal-best-composited.png"
stop_compositor
echo "the second run is a personal best"

"$press" 'Esc' || fail "the Esc key cap cannot be pressed"
wait_for 10 lacks_name 'Drill results' || fail "the Esc key cap did not leave the results"
wait_for 10 has_name 'Keyboard heat map' || fail "the Esc key cap did not go back to the Keyboard tab"
echo "the Esc key cap went back to the Keyboard tab"

# --- a drill left early: a few keys, then Escape
# The tab keeps the A key chosen; pressing it again would put it away.
wait_for 3 has_name 'Key Focus' || xdotool key a
wait_for 10 has_name 'Key Focus' || fail "the A key offers no Key Focus drill again"
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 10 drill_shown || fail "the left drill did not start"
sleep 0.5
xdotool type --delay 120 "$(drill_text | cut -c1-6)"
xdotool key --clearmodifiers Escape
wait_for 10 on_results || fail "Escape after a few keys did not show what was caught"
left=$(results)
echo "left drill: $left"
case "$left" in WORDS:*) ;; *) fail "the left drill's results do not count its words: $left" ;; esac
sleep 2  # a personal best would come with the stored sessions' read: its time
has_exact 'New personal best' && fail "a drill left early shows a personal best"
picture "$wid" "$pictures/results-screen-e2e-abandoned.png"
xdotool key --clearmodifiers Escape
wait_for 10 lacks_name 'Drill results' || fail "Esc did not leave the results"
wait_for 10 has_name 'Keyboard heat map' || fail "Esc did not go back to the Keyboard tab"
echo "Esc went back to the Keyboard tab"

# --- the drill of H's weak pair t→h, with one slip: the numbers and the rep chart
xdotool key h
wait_for 10 has_name 'Bigram Flow' || { tree | tail -40; fail "the H key offers no Bigram Flow drill"; }
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
wait_for 10 drill_shown || fail "the pair drill did not start"
has_name 'Targeting: t→h \([0-9]+% (accuracy|mastery)\)' || fail "the pair drill's header does not name t→h: $(tree | cut -f3 | head -20)"
picture "$wid" "$pictures/results-screen-e2e-th-drill.png"
type_drill_to_results 1 220  # slowly: each word's replay lasts a while
wait_for 10 series_in || fail "the pair drill's rep series did not come: $(results)"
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
    has_name "$row" || fail "no figure row read as '$row': $(tree | cut -f3 | grep -E 'percent|minute|pace|clean')"
done
for shown in '^[0-9]+% WORD ACCURACY$' '^[0-9]+ WPM$' '^([0-9,]+ms|n/a) PACE$' '^[0-9]+/[0-9]+ CLEAN WORDS$'; do
    has_description "$shown" || fail "no figure shown as '$shown'"
done
has_name '.* · taller = slower · dashed = your median pace · hover a bar to replay the word' \
    || fail "the chart's caption is missing"
names_read=$(tree | cut -f3)
bars_read=$(grep -cE '^word [^,]+, (clean|slip), [0-9]+ ms$' <<<"$names_read" || true)
slips_read=$(grep -cE '^word [^,]+, slip, [0-9]+ ms$' <<<"$names_read" || true)
[ "$bars_read" -ge 4 ] && [ "$slips_read" -eq 1 ] || fail "the bars are read as $bars_read words, $slips_read slipped"
echo "the numbers card and the rep chart read as written: $bars_read words, one slipped"
picture "$wid" "$pictures/results-screen-e2e-th.png"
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
    screen_picture "$work/hover-a.png"
    sleep 1  # the replay is seen changing over a second
    screen_picture "$work/hover-b.png"
    panel=$(extents_of '^[A-Z]+ slip [0-9]+ms$')
    [ -n "$panel" ] && [ "$panel" != none ] || fail "resting on the slipped bar opened no panel: $(tree | cut -f3 | grep -i slip)"
    read -r px py pw ph <<<"$panel"
    changed=$("$probe" changed "$work/hover-a.png" "$work/hover-b.png" "$px" "$py" "$pw" "$ph")
    [ "$changed" -gt 20 ] || fail "the panel's replay did not change over a second ($changed pixels)"
    cp "$work/hover-b.png" "$pictures/$1"
    echo "hover ($1): the panel at $panel replays its word, $changed pixels changed"
}
hover_slip results-screen-e2e-th-hover.png
start_compositor
hover_slip results-screen-e2e-th-hover-composited.png
stop_compositor
xdotool mousemove 5 5

xdotool key --clearmodifiers Return
wait_for 10 lacks_name 'Drill results' || fail "Return did not move on from the results"
echo "Return moved on from the results"

stop_program
