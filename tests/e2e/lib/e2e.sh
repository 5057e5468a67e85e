# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # the scripts name the tools and read what this sets
# What the end-to-end scripts share, sourced right after `set -euo pipefail`:
#   . "$(dirname "$0")/../lib/e2e.sh"
# Each script gets a scratch folder $work (TARNWICK_HOME is $work/home unless
# it calls use_home), removed at exit with everything it registered; fail()
# with the line it came from; waits on a state, not on the clock; the real
# program started, awaited and stopped; the accessibility tree read; pictures
# taken. Helpers run the tools the scripts name them by: $app (the program),
# $names (accessible_names), $shot (window_shot), $window (the capture test
# window).
#
# A pipe into `grep -q` fails under pipefail when grep stops reading first (the
# producer dies of SIGPIPE): output is read whole, into a variable, and
# searched with `contains`.

e2e_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=activate_window.sh
. "$e2e_lib/activate_window.sh"
# shellcheck source=accessibility_registry.sh
. "$e2e_lib/accessibility_registry.sh"

# --- failing -----------------------------------------------------------------

# The chain of calls that led here, the innermost first: "file:line < file:line".
e2e_where() {
    local i where=""
    for ((i = ${1:-1}; i < ${#FUNCNAME[@]}; i++)); do
        where+="${where:+ < }${BASH_SOURCE[i]##*/}:${BASH_LINENO[i - 1]}"
    done
    echo "$where"
}

# What a failure shows after its message: the end of the program's journal
# and of its standard error. A script shows something else by defining
# failure_details.
show_program_logs() {
    if [ -s "${crumbs:-}" ]; then echo "--- the journal's last lines:"; tail -n 30 "$crumbs"; fi
    if [ -s "$program_log.err" ]; then echo "--- the program's standard error:"; tail -n 20 "$program_log.err"; fi
    return 0
}
e2e_details() {
    if declare -F failure_details >/dev/null; then failure_details || true; else show_program_logs; fi
}

# fail <message>: ends the script with the message, where it was called, and
# the details. Inside a command substitution it ends only that subshell: its
# message goes to standard error, and the caller's failing command ends the
# script (the ERR trap below says which).
fail() {
    if [ "$BASHPID" != "$$" ]; then
        echo "FAIL: $* [$(e2e_where 2)]" >&2
        exit 1
    fi
    echo "FAIL: $* [$(e2e_where 2)]"
    e2e_details
    exit 1
}

# A command that fails outside a check ends the script (set -e) without a
# word; this says which one it was, and where.
set -E
e2e_failed_command() {  # status line file command
    [ "$BASHPID" = "$$" ] || return 0
    echo "FAIL: \"$4\" exited with $1 [${3##*/}:$2]"
    e2e_details
}
trap 'e2e_failed_command "$?" "$LINENO" "${BASH_SOURCE[0]}" "$BASH_COMMAND"' ERR

# --- clean-up ----------------------------------------------------------------

e2e_owned=()     # processes to end at exit
e2e_programs=()  # the program's runs, killed at exit
e2e_at_exit=()   # commands to run at exit, the last registered first

# owned <pid...>: the processes end at exit (SIGTERM, then SIGKILL after 3 s).
owned() { e2e_owned+=("$@"); }
# at_exit <command>: evaluated at exit, once the processes have ended.
at_exit() { e2e_at_exit+=("$1"); }

e2e_end_processes() {
    local pid i
    for pid in "${e2e_programs[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    for pid in "${e2e_owned[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${e2e_owned[@]}"; do
        for ((i = 0; i < 30; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    for pid in "${e2e_programs[@]}" "${e2e_owned[@]}"; do wait "$pid" 2>/dev/null; done
}
e2e_exit() {
    local status=$? i
    trap - ERR
    set +e
    e2e_end_processes 2>/dev/null  # without the shell's notes of the jobs it killed
    for ((i = ${#e2e_at_exit[@]} - 1; i >= 0; i--)); do eval "${e2e_at_exit[i]}" 2>/dev/null; done
    # KEEP=1 keeps the scratch folder for a look.
    [ -z "${KEEP:-}" ] || cp -r "$work" "/tmp/$(basename "$0" .sh)_keep"
    rm -rf "$work"
    exit "$status"
}
trap e2e_exit EXIT

# --- the scratch folder and the program's home -------------------------------

work=$(mktemp -d)

# use_home <folder>: the program's home from now on (TARNWICK_HOME), with
# $crumbs its journal and $prefs its preferences.
use_home() {
    export TARNWICK_HOME=$1
    crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
    prefs=$TARNWICK_HOME/config/preferences.json
}
use_home "$work/home"

# preferences [<json>]: the stored preferences, before the program starts;
# onboarding done by default. $past_baseline: onboarding done and the
# baseline days behind.
past_baseline='{"hasCompletedOnboarding": true, "baseline_cold_start_completed_at_ms": 1}'
# shellcheck disable=SC2120
preferences() {
    local json='{"hasCompletedOnboarding": true}'
    [ $# -eq 0 ] || json=$1
    mkdir -p "$TARNWICK_HOME/config"
    printf '%s\n' "$json" >"$prefs"
}

# --- waiting -----------------------------------------------------------------

# wait_for <seconds> <command...>: runs the command every 0.1 s until it
# succeeds, for at most <seconds> by the clock (a try begun in time counts);
# false when it never did. The command is run afresh each time: hand it a
# command, never "$(command)", which would be read once.
wait_for() {
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    while :; do
        "$@" && return 0
        ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
        sleep 0.1
    done
}

# prints_something <command...>: the command prints anything (for wait_for).
prints_something() { [ -n "$("$@")" ]; }

# contains <text> <grep arguments...>: the text has a line grep finds.
contains() {
    local text=$1
    shift
    grep -q "$@" <<<"$text"
}

# wait_for_exit <pid> [<seconds>]: the exit status of the process (a child of
# this shell) once it ends; 124, and the process killed, if it runs <seconds>
# (15) more. It returns the moment the process ends: no polling in between.
wait_for_exit() {
    local pid=$1 seconds=${2:-15} status=0 guard
    (
        trap 'kill "${nap:-}" 2>/dev/null; exit 0' TERM
        sleep "$seconds" &
        nap=$!
        wait "$nap"
        kill -KILL "$pid" 2>/dev/null && : >"$work/.killed-$pid"
    ) &
    guard=$!
    wait "$pid" 2>/dev/null || status=$?
    kill -TERM "$guard" 2>/dev/null || true
    wait "$guard" 2>/dev/null || true
    if [ -e "$work/.killed-$pid" ]; then
        rm -f "$work/.killed-$pid"
        return 124
    fi
    return "$status"
}

# --- the journal -------------------------------------------------------------

# crumb_count <pattern>: the journal's lines that hold it (grep's basic pattern).
crumb_count() {
    local n
    n=$(grep -c -- "$1" "$crumbs" 2>/dev/null) || true
    echo "${n:-0}"
}
has_crumb() { grep -q -- "$1" "$crumbs" 2>/dev/null; }
# crumbs_above <pattern> <n>: more than n lines hold it.
crumbs_above() { [ "$(crumb_count "$1")" -gt "$2" ]; }

# --- the program -------------------------------------------------------------

# start_program [<command...>]: starts the program ($app unless given) on
# $TARNWICK_HOME, its output added to $program_log.out and .err; its process
# in app_pid. What the await_ functions wait for is this start's.
program_log=$work/app
# shellcheck disable=SC2120
start_program() {
    e2e_opened_before=$(crumb_count database_ready)
    e2e_taps_before=$(crumb_count tap_created_successfully)
    if [ $# -eq 0 ]; then set -- "$app"; fi
    "$@" >>"$program_log.out" 2>>"$program_log.err" &
    app_pid=$!
    e2e_programs+=("$app_pid")
}
# await_database [<seconds>]: this start opened the database.
# shellcheck disable=SC2120
await_database() {
    wait_for "${1:-30}" crumbs_above database_ready "$e2e_opened_before" || fail "the database did not open"
}
# await_capture [<seconds>]: this start's key source is in place.
# shellcheck disable=SC2120
await_capture() {
    wait_for "${1:-60}" crumbs_above tap_created_successfully "$e2e_taps_before" || fail "capture did not start"
}
# await_window [<seconds>]: the program's main window is up; its id in wid.
# shellcheck disable=SC2120
await_window() {
    wait_for "${1:-30}" has_window Tarnwick || fail "the window did not appear"
    wid=$(window_titled Tarnwick)
}
# launch: starts the program, waits for its window and makes it the active one.
launch() {
    start_program
    await_window
    activate "$wid"
    sleep 0.3
}
# await_capture_and_window: the key source logs when it is in place; the
# window comes up once capture runs, so typing starts after it and it takes no
# focus from the test window mid-word.
await_capture_and_window() {
    await_capture
    await_window
}
# stop_program [<what>]: SIGTERM, and the run must end with status 0 within 30 s.
# shellcheck disable=SC2120
stop_program() {
    local status=0
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 30 || status=$?
    [ "$status" -eq 0 ] || fail "${1:-SIGTERM}: exit status $status"
}
program_running() { kill -0 "$app_pid" 2>/dev/null; }

# --- windows -----------------------------------------------------------------

# window_titled <title>: the first shown window whose whole title matches the
# extended pattern, or nothing.
window_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }
has_window() { [ -n "$(window_titled "$1")" ]; }
no_window() { ! has_window "$1"; }
# activate <window id>: makes it the active window (see activate_window); a
# window manager that never reports it leaves it at least focused.
activate() { activate_window "$1" || true; }
# focus_window <title>: activates the shown window of that title.
focus_window() {
    local id
    id=$(window_titled "$1")
    [ -n "$id" ] || fail "no window \"$1\""
    activate "$id"
    sleep 0.3
}

# start_test_window: the capture test window ($window), its id in test_wid.
start_test_window() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 &
    owned $!
    wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"
    test_wid=$(window_titled 'Tarnwick capture test')
}

# --- the accessibility tree --------------------------------------------------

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
# extents <role> <name>: "x y w h" of the first laid-out object of that role and name.
extents() {
    tree --extents | awk -F'\t' -v role="$1" -v name="$2" \
        '$2 == role && $3 == name && $4 != "0 0 0 0" && $4 != "none" { print $4; exit }'
}
# The text a drill's typing surface shows (its one paragraph); empty while no drill is on screen.
drill_text() { tree | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
drill_shown() { [ -n "$(drill_text)" ]; }
# The results screen's state: the description of the view named "Drill results".
results() { tree --descriptions | awk -F'\t' '$3 == "Drill results" { print $4; exit }'; }
on_results() { [ -n "$(results)" ]; }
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

# --- capture in the program ----------------------------------------------------

# writes_from_here, then written: the program has written to its database
# since (its stores refresh on each change and say so in the journal, the
# Keyboard tab's among them, with the window closed too). For wait_for.
e2e_writes='keyboard_refresh_reason.* reason=db_change'
writes_from_here() { e2e_writes_from=$(crumb_count "$e2e_writes"); }
written() { crumbs_above "$e2e_writes" "$e2e_writes_from"; }
# startup_settled: the start-up's history jobs are over: the Training tab's
# store has loaded, and the Keyboard tab's has refreshed after the launch's
# mastery run.
startup_settled() {
    has_crumb 'training_refresh_reason.* reason=initial' && has_crumb 'keyboard_refresh_reason.* reason=mastery_recompute'
}

# The capture status chip the program's title bar shows ("Paused: secure
# field", "Drill", ...): nothing while capture records, or while the window is
# not on screen.
e2e_chip_pattern='^(Paused|Paused: .*|Drill|Capture unavailable: .*)$'
e2e_chip_in() {  # <listing of tree --showing>
    awk -F'\t' -v chip="$e2e_chip_pattern" '$1 == "Tarnwick" && $2 == "filler" && $3 ~ chip { print $3; exit }' <<<"$1"
}
# shellcheck disable=SC2120
capture_chip() { e2e_chip_in "$(tree --showing)"; }
chip_is() { [ "$(capture_chip)" = "$1" ]; }
# capture_records: the program's window is read, and shows no capture chip.
capture_records() {
    local listing
    listing=$(tree --showing)
    contains "$listing" -E $'^Tarnwick\t' && [ -z "$(e2e_chip_in "$listing")" ]
}
# focus_text_field [<window id>]: the capture test window ($test_wid) in
# front with its text field focused, as the program sees it: the accessibility
# bus reports a field once the focus moves, so Tab goes to the password field
# (the program shows "Paused: secure field") and back (the chip goes). A slow
# bus may miss a move: Tab again then.
# shellcheck disable=SC2120
focus_text_field() {
    local try
    activate "${1:-$test_wid}"
    for try in 1 2 3 4 5 6; do
        xdotool key --delay 150 Tab
        wait_for 3 chip_is 'Paused: secure field' && break
        [ "$try" -lt 6 ] || fail "the program never showed the password field's \"Paused: secure field\" (chip: '$(capture_chip)')"
    done
    for try in 1 2 3 4 5 6; do
        xdotool key --delay 150 Tab
        wait_for 3 capture_records && return 0
    done
    fail "capture did not record in the text field (chip: '$(capture_chip)')"
}

# teal_in <x> <y> <w> <h> [<file>]: the badge-teal pixels of a screen
# rectangle ($teal: teal_pixels); a fifth argument keeps it as a picture.
teal_in() { "$teal" "$@" | awk '{ print $2 }'; }

# --- pictures ----------------------------------------------------------------

# picture <window id> <file>: a picture of the window (0: the whole screen).
picture() { "$shot" "$1" "$2" >/dev/null || fail "no picture of the window ($2)"; }
screen_picture() { "$shot" 0 "$1" >/dev/null || fail "no picture of the screen ($1)"; }

# start_compositor [<xcompmgr options>]: a compositor runs once it holds the
# screen's compositing selection (its window "xcompmgr"); its first frame follows.
# shellcheck disable=SC2120
start_compositor() {
    xcompmgr "$@" >/dev/null 2>&1 &
    compositor=$!
    owned "$compositor"
    wait_for 10 compositing || fail "xcompmgr did not start"
    sleep 0.5  # its first frame
}
compositing() { contains "$(xwininfo -root -tree 2>/dev/null)" -F '"xcompmgr"'; }
stop_compositor() {
    kill "$compositor" 2>/dev/null || true
    wait "$compositor" 2>/dev/null || true
    wait_for 10 eval '! compositing' || fail "xcompmgr did not stop"
}
