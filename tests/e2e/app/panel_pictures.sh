#!/usr/bin/env bash
# The program's floating panels and tooltips on a real X desktop, opened with
# the pointer as a user opens them: a sidebar tab's tooltip, an info tooltip,
# the word-accuracy and an application's panel of the Dashboard, a radar
# corner's and an hour bar's tooltip of the Insights tab, the Keyboard
# tab's diagnosis and pattern panels, the help text of a Settings button, and
# the key panel of a drill's results, a word's panel in a pair drill's results
# and the three card panels of a gauntlet's results. Each one is photographed from the
# root window (kept in the picture folder) and measured from its pixels: a
# dark surface under it, its text at least 4.5:1 against it, nothing reaching
# into its padding, all of it on the screen, and a window that blends only
# when the desktop composites. Leaving a tab or closing the window leaves no
# panel window mapped; SIGTERM exits 0.
# With "composited" as the last argument the desktop runs xcompmgr first.
#   panel_pictures.sh <tarnwick> <keyboard_probe> <overview_probe> <results_probe> <drill_probe>
#                     <accessible_names> <accessible_press> <panel_shot> <picture dir> [composited]
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 keyboard_probe=$2 overview_probe=$3 results_probe=$4 drill_probe=$5 names=$6 press=$7 panel_shot=$8 pictures=$9
composited=0
[ "${10:-}" = composited ] && composited=1
mode=$([ $composited -eq 1 ] && echo composited || echo opaque)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
failure_details() { echo "($mode)"; tail -20 "$program_log.err" 2>/dev/null || true; }
# The Keyboard tab's store holds the seeded figures: a key press selects its key.
figures_loaded() { has_crumb 'keyboard_refresh_reason.* keys=[1-9]'; }
# press_for <key> <name>: the key pressed until the name shows, three times
# at most (a press that comes while the tab is still coming in is lost; one
# that counted would be undone by another, so each gets 5 s).
press_for() {
    local try
    for try in 1 2 3; do
        xdotool key "$1"
        wait_for 5 has_name "$2" && return 0
    done
    return 1
}
panel_window() { xdotool search --onlyvisible --name '^Tarnwick (panel|tooltip)$' 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(panel_window)" ]; }
no_panel() { [ -z "$(panel_window)" ]; }
rest_on() {  # rest_on <x> <y>: the pointer arrives there, as a hand moves it
    xdotool mousemove $(($1 - 4)) $(($2 - 2))
    sleep 0.05
    xdotool mousemove "$1" "$2"
}
away() { xdotool mousemove 1200 760; }

# shoot <name>: a picture of the screen with the one panel that shows, and its measures.
shoot() {
    local name=$1 w out background contrast edge inside depth
    w=$(panel_window)
    [ -n "$w" ] || fail "$name: no panel window shows"
    sleep 0.3  # the panel's first frame
    eval "$(xdotool getwindowgeometry --shell "$w")"
    out=$("$panel_shot" "$X" "$Y" "$WIDTH" "$HEIGHT" "$pictures/panel-$name-$mode.png") || fail "$name: no picture"
    read -r _ _ _ background _ contrast _ edge _ inside <<<"$out"
    depth=$(xwininfo -id "$w" | awk '/Depth:/ { print $2 }')
    echo "$name ($mode): $out depth $depth"
    awk -v c="$contrast" 'BEGIN { exit !(c >= 4.5) }' || fail "$name: its text has a contrast of $contrast"
    local r=$((16#${background:1:2})) g=$((16#${background:3:2})) b=$((16#${background:5:2}))
    [ $r -lt 64 ] && [ $g -lt 64 ] && [ $b -lt 64 ] || fail "$name: its background is $background, not the dark surface"
    [ "$edge" -eq 0 ] || fail "$name: $edge pixels of content reach into its padding"
    [ "$inside" -eq 1 ] || fail "$name: it is partly off the screen"
    if [ $composited -eq 1 ]; then
        [ "$depth" -eq 32 ] || fail "$name: a compositor runs but the panel's window does not blend (depth $depth)"
    else
        [ "$depth" -eq 24 ] || fail "$name: without a compositor the panel's window is translucent (depth $depth)"
    fi
}

# The window is up and its toolbar reads a tab's title.
start_app() {
    mkdir -p "$TARNWICK_HOME/config"
    launch
    wait_for 30 prints_something shown_tab || fail "the window shows no tab"
}
stop_app() { stop_program; }

mkdir -p "$pictures"
setxkbmap us 2>/dev/null || true
[ $composited -eq 0 ] || start_compositor

# --- the Dashboard: a tab's tooltip, an info tooltip, the word-accuracy panel
use_home "$work/overview"
preferences '{"hasCompletedOnboarding": true, "typingLanguages": ["en", "de"]}'
"$overview_probe" year 40 >/dev/null || fail "a year of typing in four applications could not be stored"
"$overview_probe" stage >/dev/null || fail "the current stage could not be stored"
start_app
read -r x y w h <<<"$(extents filler Insights)"
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 2 panel_shown || fail "resting on the Insights tab shows no tooltip"
shoot sidebar-tooltip
eval "$(xdotool getwindowgeometry --shell "$wid")"
read -r px py pw ph <<<"$(xdotool getwindowgeometry --shell "$(panel_window)" | awk -F= '{ print $2 }' | sed -n '2,5p' | tr '\n' ' ')"
[ "$px" -ge "$X" ] && [ $((px + pw)) -le $((X + WIDTH)) ] || fail "the tab's tooltip reaches out of the window"
[ "$pw" -lt 200 ] || fail "the tab's tooltip is $pw wide for a short text"
away
wait_for 2 no_panel || fail "the tab's tooltip stays after the pointer left"

read -r cx cy cw ch <<<"$(extents filler 'Word accuracy')"
read -r lx ly lw lh <<<"$(extents label 'WORD ACCURACY')"
rest_on $((cx + cw - 21)) $((ly + lh / 2))
wait_for 2 panel_shown || fail "resting on the info icon shows no tooltip"
shoot info-tooltip
away
wait_for 2 no_panel || fail "the info tooltip stays after the pointer left"

# The year of typing shows over all time: the figures, the languages and the applications.
read -r x y w h <<<"$(extents 'radio button' 'All Time')"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
lists_apps() { contains "$(tree)" $'\tApp0_with_a_name_longer_than_its_panel, '; }
wait_for 15 lists_apps || fail "All Time lists no applications"
wait_for 10 has_name 'Active languages: English, German' || fail "the Dashboard shows no languages"
read -r fx fy fw fh <<<"$(tree --extents | awk -F'\t' '$2 == "filler" && $3 ~ /^Word accuracy: / { print $4; exit }')"
rest_on $((fx + fw / 2)) $((fy + fh / 2))
wait_for 4 panel_shown || fail "resting on the word accuracy shows no language panel"
shoot word-accuracy-panel
away
wait_for 2 no_panel || fail "the word-accuracy panel stays after the pointer left"
# An application's row shows its detail panel, its long name whole.
read -r x y w h <<<"$(tree --extents | awk -F'\t' '$2 == "filler" && $3 ~ /^App0_with_a_name_longer_than_its_panel, / { print $4; exit }')"
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 3 panel_shown || fail "resting on an application's row shows no detail panel"
shoot app-row-panel
# Leaving the tab takes the panel with it. The pointer stays where it rests,
# and the Insights tab may show a panel of its own there, in the same shared
# window: what must go is the row's panel, where it stood.
panel_place() {
    local w
    w=$(panel_window)
    [ -z "$w" ] || xdotool getwindowgeometry "$w" 2>/dev/null | tail -n 2 | tr -s ' \n' ' '
}
row_panel=$(panel_place)
xdotool key --clearmodifiers ctrl+2
wait_for 2 eval '[ "$(panel_place)" != "$row_panel" ]' || fail "the application's panel outlived the Dashboard"

# --- the Insights tab: a corner of the typing character's radar, an hour's bar
# scan <x0> <y0> <x1> <y1> <step>: the pointer goes row by row, each from
# right to left, until a panel shows.
scan() {
    local xx yy
    for ((yy = $2; yy <= $4; yy += $5)); do
        for ((xx = $3; xx >= $1; xx -= $5)); do
            xdotool mousemove "$xx" "$yy"
            panel_shown && return 0
        done
    done
    return 1
}
# The radar's spoken summary names the figures of its corners.
radar_name() { tree | awk -F'\t' '$3 ~ /^Typing character radar chart/ && !n++ { print $3 }'; }
wait_for 15 eval '[ -n "$(radar_name)" ]' || fail "the Insights tab shows no typing character"
radar=$(radar_name)
case $radar in *'current 96.0%'*) ;; *) fail "the radar reads no accuracy of 96.0%: $radar" ;; esac
read -r x y w h <<<"$(extents filler "$radar")"
# Coming from the right in the upper half, the accuracy corner is the first.
scan $((x + w / 2 + 12)) $((y + 30)) $((x + w - 10)) $((y + h / 2)) 6 || fail "no corner of the radar opens its tooltip"
shoot radar-corner
away
wait_for 2 no_panel || fail "the radar's tooltip stays after the pointer left"
read -r x y w h <<<"$(tree --extents | awk -F'\t' '$2 == "filler" && $3 ~ /^Productive hour map/ { print $4; exit }')"
[ -n "${h:-}" ] || fail "the Insights tab shows no productive-hour map"
scan $((x + 10)) $((y + h - 40)) $((x + w - 10)) $((y + h - 40)) 4 || fail "no hour's bar opens its tooltip"
shoot hour-bar
xdotool key --clearmodifiers ctrl+3
wait_for 2 no_panel || fail "the hour's tooltip outlived the Insights tab"
stop_app

# --- the Keyboard tab: the diagnosis and the pattern panel; a Settings button's help text
use_home "$work/keyboard"
preferences
"$keyboard_probe" seed >/dev/null || fail "the key statistics could not be stored"
start_app
figure=$(seeded_e_accuracy)
read -r x y w h <<<"$figure"
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 3 panel_shown || fail "resting on the accuracy figure shows no diagnosis"
shoot keyboard-diagnosis
away
wait_for 2 no_panel || fail "the diagnosis stays after the pointer left"
read -r x y w h <<<"$(tree --extents | awk -F'\t' '$2 == "push button" && $3 ~ /D to E$/ { print $4; exit }')"
[ -n "${h:-}" ] || fail "the E key's pattern chip is not on the screen"
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 3 panel_shown || fail "resting on the pattern chip shows no explanation"
shoot keyboard-pattern
xdotool key --clearmodifiers ctrl+4
wait_for 2 no_panel || fail "the pattern panel outlived the Keyboard tab"

# A control's help text: the Settings tab's sound preview button, scrolled into view.
on_settings() { has_name $'label\tSettings'; }
xdotool key --clearmodifiers ctrl+7
wait_for 15 on_settings || fail "Ctrl+7 did not show the Settings tab"
wait_for 40 has_name 'Preview Sound Pack' || fail "the Settings tab shows no sound preview button"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
for _ in $(seq 1 40); do
    read -r x y w h <<<"$(extents 'push button' 'Preview Sound Pack')"
    [ -n "${h:-}" ] && [ "$y" -lt $((Y + HEIGHT - 80)) ] && break
    xdotool click 5
    sleep 0.1
done
sleep 0.5
read -r x y w h <<<"$(extents 'push button' 'Preview Sound Pack')"
[ "$y" -lt $((Y + HEIGHT - 40)) ] || fail "the sound preview button does not scroll into view"
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 4 panel_shown || fail "resting on the preview button shows no help text"
shoot help-tooltip
read -r px py pw ph <<<"$(xdotool getwindowgeometry --shell "$(panel_window)" | awk -F= '{ print $2 }' | sed -n '2,5p' | tr '\n' ' ')"
[ $((px + pw)) -le $((X + WIDTH)) ] || fail "the help text reaches out of the window"
away
wait_for 2 no_panel || fail "the help text stays after the pointer left"
# Closing the window takes an open tooltip with it.
rest_on $((x + w / 2)) $((y + h / 2))
wait_for 4 panel_shown || fail "resting on the preview button again shows no help text"
xdotool key --clearmodifiers alt+F4
wait_for 3 no_panel || fail "a tooltip outlived its closed window"
if kill -0 "$app_pid" 2>/dev/null; then
    stop_app
else
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "closing the window ended the program with status $status"
fi

# --- a drill's results: the key row's progress panel
use_home "$work/results"
preferences "$past_baseline"
"$results_probe" seed >/dev/null || fail "the drill targets could not be stored"
start_app
xdotool key --clearmodifiers ctrl+3
wait_for 15 has_name 'Keyboard heat map' || fail "Ctrl+3 did not show the Keyboard tab"
wait_for 30 figures_loaded || fail "the Keyboard tab's figures did not load"
xdotool key a
wait_for 10 has_name 'Key Focus' || fail "the A key offers no Key Focus drill"
"$press" 'Key Focus' || fail "the Key Focus button cannot be pressed"
wait_for 10 drill_shown || fail "no drill text"
type_drill 70 on_results
wait_for 10 on_results || fail "typing the drill text did not show its results"
# The results' figures come in over a moment: the pointer goes over the rows
# from the bottom up, again, until one opens its panel.
eval "$(xdotool getwindowgeometry --shell "$wid")"
row_panel_found() {
    local xx yy
    for ((yy = Y + HEIGHT - 60; yy > Y + 200; yy -= 12)); do
        for ((xx = X + 80; xx < X + WIDTH - 40; xx += 40)); do
            xdotool mousemove "$xx" "$yy"
            panel_shown && return 0
        done
    done
    return 1
}
wait_for 15 row_panel_found || fail "no row of the results opens a panel under the pointer"
shoot results-key-panel
xdotool key --clearmodifiers Escape
wait_for 5 no_panel || fail "the key panel outlived the results"
# The drill of H's weak pair t→h: its results chart a bar per word, and
# resting on one opens the word's panel.
wait_for 10 has_name 'Keyboard heat map' || fail "Esc did not go back to the Keyboard tab"
press_for h 'Bigram Flow' || fail "the H key offers no Bigram Flow drill"
"$press" 'Bigram Flow' || fail "the Bigram Flow button cannot be pressed"
wait_for 10 drill_shown || fail "the pair drill did not start"
type_drill 70 on_results
wait_for 10 on_results || fail "typing the pair drill did not show its results"
clean_bar() { tree --extents | awk -F'\t' '$3 ~ /^word [^,]+, clean, [0-9]+ ms$/ && $4 != "none" { print $4; exit }'; }
wait_for 10 prints_something clean_bar || true
read -r x y w h <<<"$(clean_bar)"
[ -n "${h:-}" ] || fail "the rep chart shows no bar of a clean word"
rest_on $((x + w / 2)) $((y + h - 3))
wait_for 3 panel_shown || fail "resting on a word's bar opens no panel"
shoot results-rep-panel
xdotool key --clearmodifiers Escape
wait_for 5 no_panel || fail "the word's panel outlived the results"
stop_app

# --- the Training tab: the first target's recent mistypes, opened by the
# "+13 more" under the one row that fits
use_home "$work/training"
preferences "$past_baseline"
"$drill_probe" seed mistypes >/dev/null || fail "the mistypes could not be stored"
start_app
xdotool key --clearmodifiers ctrl+6
wait_for 30 has_name 'Training: 3 focus targets, first k' || fail "the Training tab does not show the session's targets"
# The button is named for screen readers by how many it adds.
wait_for 10 prints_something extents 'push button' 'Show 13 more recent mistypes' || true
read -r x y w h <<<"$(extents 'push button' 'Show 13 more recent mistypes')"
[ -n "${h:-}" ] || fail "the target card offers no \"+13 more\""
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for 3 panel_shown || fail "\"+13 more\" opens no list of the recent mistypes"
has_name 'Recent mistypes' || fail "the panel that opened is not the recent mistypes"
shoot training-mistypes
xdotool key --clearmodifiers ctrl+1
wait_for 2 no_panel || fail "the recent mistypes outlived the Training tab"
stop_app

# --- a gauntlet's results: the panel behind each of its three cards
use_home "$work/gauntlet"
preferences "$past_baseline"
"$drill_probe" seed gauntlet >/dev/null || fail "the gauntlet could not be stored"
start_app
xdotool key --clearmodifiers ctrl+6
wait_for 30 has_name 'Training: 1 focus target, first j' || fail "the Training tab does not offer the gauntlet"
sleep 0.5
xdotool key --clearmodifiers Return
wait_for 10 drill_shown || fail "Return opened no gauntlet"
# Five checkpoints of five words, each typed as it shows.
for i in $(seq 0 24); do
    wait_for 5 drill_shown || fail "no gauntlet word $i"
    word=$(drill_text)
    if ((i % 5 < 4)); then xdotool type --delay 60 "$word "; else xdotool type --delay 60 "$word"; sleep 0.6; fi
    sleep 0.25
done
wait_for 10 on_results || fail "typing the gauntlet did not show its results"
read -r rx ry rw rh <<<"$(extents filler "Drill results")"
# The results come in over their reveal, timed; the cards take the pointer once in.
wait_for 10 still_picture "$work/gauntlet-results.png" "$panel_shot" "$rx" "$ry" "$rw" "$rh" ||
    echo "($mode) note: the gauntlet's results were still coming in"
# The three cards share the row above the buttons.
for card in stuck-on:195 splits:500 key-focus:805; do
    name=${card%%:*} at=${card##*:}
    rest_on $((rx + rw * at / 1000)) $((ry + rh * 60 / 100))
    wait_for 3 panel_shown || fail "resting on the gauntlet's $name card shows no panel"
    shoot "gauntlet-$name"
done
xdotool key --clearmodifiers Escape
wait_for 5 no_panel || fail "the gauntlet's panel outlived its results"
stop_app

echo "($mode) every panel reads on its dark surface, stays on the screen and goes with its tab or window"
