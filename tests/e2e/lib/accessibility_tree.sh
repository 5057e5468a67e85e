# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # $names is the script's; what this sets is read there
# Part of e2e.sh: what the program's windows show, read through the
# accessibility tree with $names (accessible_names).

# tree [--showing | --descriptions | --extents]: one walk of the accessibility
# tree with $names; a failed walk reads as empty (read it again: wait_for).
# It never fails, so that a pipe from it is as good as its reader.
# shellcheck disable=SC2120
tree() {
    local listing
    listing=$(timeout 30 "$names" "$@" 2>/dev/null) || listing=""
    [ -n "$listing" ] || return 0
    # A reader that stops early (head, awk's exit) ends the write, not the pipe.
    (
        trap '' PIPE
        printf '%s\n' "$listing"
    ) 2>/dev/null || true
}
# has_name <pattern>: an accessible name matches the whole extended pattern.
has_name() { contains "$(tree)" -E $'\t'"$1"'$'; }
lacks_name() { ! has_name "$1"; }
# shows <pattern>: the same among the objects on screen and enabled.
shows() { contains "$(tree --showing)" -E $'\t'"$1"'$'; }
not_shown() { ! shows "$1"; }
# extents <role> <name>: "x y w h" of the first laid-out object of that role and name.
extents() {
    tree --extents | awk -F'\t' -v role="$1" -v name="$2" \
        '$2 == role && $3 == name && $4 != "0 0 0 0" && $4 != "none" { print $4; exit }'
}
# scroll_to <role> <name>: scrolls window $wid with the wheel until the control
# lies in the window's middle part; false when it never did.
scroll_to() {
    local role=$1 name=$2 where top bottom i
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    top=$((Y + 120)) bottom=$((Y + HEIGHT - 80))
    for ((i = 0; i < 60; i++)); do
        where=$(extents "$role" "$name")
        if [ -n "$where" ] && [ "$where" != none ]; then
            read -r _ y _ _ <<<"$where"
            [ "$y" -ge "$top" ] && [ "$y" -le "$bottom" ] && return 0
            xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
            if [ "$y" -gt "$bottom" ]; then xdotool click 5; else xdotool click 4; fi
        fi
        sleep 0.1
    done
    return 1
}
# seeded_e_accuracy [<what>]: over the keyboard probe's seeded statistics,
# Ctrl+3 shows the Keyboard tab and E is selected until its card reads them;
# prints the "x y w h" of E's accuracy figure (fails, naming <what>, if not).
seeded_e_accuracy() {
    local at=${1:+$1: }
    xdotool key --clearmodifiers ctrl+3
    wait_for 30 has_name 'Keyboard heat map' || fail "${at}Ctrl+3 did not show the Keyboard tab"
    for _ in $(seq 1 10); do
        xdotool key e
        wait_for 3 has_name '.*12 slips / 120' && break
    done
    local figure
    figure=$(extents 'push button' Accuracy)
    [ -n "$figure" ] || fail "${at}the E key's accuracy figure is not on the screen"
    echo "$figure"
}
# The text a drill's typing surface shows (its one paragraph); empty while no drill is on screen.
drill_text() { tree | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
drill_shown() { [ -n "$(drill_text)" ]; }
# The results screen's state: the description of the view named "Drill results".
results() { tree --descriptions | awk -F'\t' '$3 == "Drill results" { print $4; exit }'; }
on_results() { [ -n "$(results)" ]; }
# Onboarding: its permission screen shows; the personal welcome's cards are
# in (its insight line is read), and from then on its button takes Return.
permission_screen() { has_name 'Accessibility Permission'; }
welcome_cards_in() { contains "$(tree | cut -f3)" -E '^(Strong first run|Solid base|You are building)'; }
# The title of the tab shown: the toolbar's, the first of the seven titles on screen.
shown_tab() {
    tree --showing | awk -F'\t' '$2 == "label" && $3 ~ /^(Dashboard|Insights|Keyboard|Words|Trends|Training|Settings)$/ { print $3; exit }'
}
tab_is() { [ "$(shown_tab)" = "$1" ]; }
# Today's Words typed on the Overview without separators; "-" while it shows no figure.
words_typed() {
    local figure
    figure=$(tree | sed -n 's/.*\tWords typed: \([0-9,]*\)$/\1/p' | head -n 1 | tr -d ,)
    echo "${figure:--}"
}
# words_reach <n>: Today's Words typed shows at least n.
words_reach() {
    local shown
    shown=$(words_typed)
    [ "$shown" != - ] && [ "$shown" -ge "$1" ]
}
# count_from_here, then counted <n>: Today's Words typed on the Overview (on
# screen in the program's window) has grown by n since; the words are stored
# then. For wait_for.
count_from_here() {
    e2e_words_from=$(words_typed)
    [ "$e2e_words_from" != - ] || e2e_words_from=0
}
counted() { words_reach $((e2e_words_from + $1)); }
# type_counted <text>: types the words into the focused window, 110 ms a key
# as a person types, and waits (20 s at most) until the Overview counts them.
# Whether every word was stored is for the script's own checks to say.
type_counted() {
    count_from_here
    xdotool type --delay 110 "$1"
    wait_for 20 counted "$(wc -w <<<"$1")" || true
}
# type_drill <ms per key> <command...>: types the text the drill shows, page
# by page, until the command says the drill is over.
type_drill() {
    local delay=$1 text
    shift
    for _ in $(seq 1 40); do
        "$@" && return 0
        text=$(drill_text)
        [ -n "$text" ] || { sleep 0.3; continue; }
        xdotool type --delay "$delay" "$text"
        sleep 0.6  # the page goes and the next one comes
    done
}
