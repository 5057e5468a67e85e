# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # the scripts name the tools and read what this sets
# What the end-to-end scripts share, sourced right after `set -euo pipefail`:
#   . "$(dirname "$0")/../lib/e2e.sh"
# Each script gets a scratch folder $work (TARNWICK_HOME is $work/home unless
# it calls use_home), removed at exit with every process it registered;
# fail() with the line it came from; waits on a state (wait_for), not on the
# clock; the real program started, awaited and stopped. Its parts:
# accessibility_tree.sh reads what the windows show, capture_state.sh what
# capture makes of the typing, pictures.sh takes pictures; activate_window.sh
# and accessibility_registry.sh are the desktop's. Helpers run the tools the
# scripts name them by: $app (the program), $names (accessible_names), $shot
# (window_shot), $teal (teal_pixels), $window (the capture test window).
#
# A pipe into `grep -q` fails under pipefail when grep stops reading first
# (the producer dies of SIGPIPE): a program's output is read whole, into a
# variable, and searched with `contains`; `tree` never fails a pipe.

e2e_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=activate_window.sh
. "$e2e_lib/activate_window.sh"
# shellcheck source=accessibility_registry.sh
. "$e2e_lib/accessibility_registry.sh"
# shellcheck source=accessibility_tree.sh
. "$e2e_lib/accessibility_tree.sh"
# shellcheck source=capture_state.sh
. "$e2e_lib/capture_state.sh"
# shellcheck source=pictures.sh
. "$e2e_lib/pictures.sh"
# shellcheck source=tray.sh
. "$e2e_lib/tray.sh"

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
# The crash notes the program left, whatever the script shows.
show_crash_notes() {
    local note
    while IFS= read -r note; do
        echo "--- crash note ${note##*/}:"
        head -n 60 "$note"
    done < <(find "${TARNWICK_HOME:-/nonexistent}" -name '*.crash' -type f 2>/dev/null)
}
e2e_details() {
    if declare -F failure_details >/dev/null; then failure_details || true; else show_program_logs; fi
    show_crash_notes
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

# Only processes still running as this shell's jobs are signalled: the PID of
# one that ended may already be another's (a test running alongside).
e2e_running() { [[ " $(jobs -rp | tr '\n' ' ') " == *" $1 "* ]]; }
e2e_end_processes() {
    local pid i
    for pid in "${e2e_programs[@]}"; do e2e_running "$pid" && kill -KILL "$pid"; done
    for pid in "${e2e_owned[@]}"; do e2e_running "$pid" && kill "$pid"; done
    for pid in "${e2e_owned[@]}"; do
        for ((i = 0; i < 30; i++)); do e2e_running "$pid" || continue 2; sleep 0.1; done
        kill -KILL "$pid"
    done
    for pid in "${e2e_programs[@]}" "${e2e_owned[@]}"; do wait "$pid"; done
}
e2e_exit() {
    local status=$? i
    trap - ERR
    set +e
    e2e_end_processes 2>/dev/null  # without the shell's notes of the jobs it killed
    for ((i = ${#e2e_at_exit[@]} - 1; i >= 0; i--)); do eval "${e2e_at_exit[i]}" 2>/dev/null; done
    # KEEP=1 keeps the scratch folder for a look, at $KEEP_TO or /tmp/<script>_keep.
    [ -z "${KEEP:-}" ] || cp -r "$work" "${KEEP_TO:-/tmp/$(basename "$0" .sh)_keep}"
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
# succeeds, <seconds> x 10 times at most; false when it never did. The limit
# counts tries, not the clock: on a loaded machine, where the program and
# every try (a walk of the accessibility tree) are slower alike, the wait grows
# with them. The command is run afresh each time: hand it a command, never
# "$(command)", which would be read once.
wait_for() {
    local tries=$(($1 * 10)) i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# stop_half_written <seconds> <pid> <glob>: waits up to <seconds> for a file
# matching <glob> to appear, and leaves the program stopped (SIGSTOP) while
# that file holds over 1 MB and is not finished. The first sight of the file
# stops the program; from there it runs a few milliseconds at a time, so a
# write quicker than any poll (tens of MB from the page cache) is still caught
# in its middle. False, the program running, when no file came in time or the
# write finished within one step.
stop_half_written() {
    local end=$((SECONDS + $1)) pid=$2 pattern=$3 file idle
    local -a files
    # A pipe nobody writes: `read -t` on it waits a millisecond without a process.
    exec {idle}<> <(:)
    until compgen -G "$pattern" >/dev/null; do
        [ "$SECONDS" -lt "$end" ] || { exec {idle}<&-; return 1; }
        read -r -t 0.001 -u "$idle" || true
    done
    kill -STOP "$pid"
    exec {idle}<&-
    while [ "$SECONDS" -lt "$end" ]; do
        mapfile -t files < <(compgen -G "$pattern")
        [ ${#files[@]} -gt 0 ] || break
        for file in "${files[@]}"; do
            [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -gt 1048576 ] && return 0
        done
        kill -CONT "$pid"
        sleep 0.001
        kill -STOP "$pid"
    done
    kill -CONT "$pid"
    return 1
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
# db: the program's database file on $TARNWICK_HOME.
db() { echo "$TARNWICK_HOME/data/tarnwick.sqlite"; }
# make_history: a database with its key, made by the program and closed cleanly.
make_history() {
    start_program
    await_database
    stop_program
    [ -s "$(db)" ] || fail "no database file"
}
checksum() { sha256sum "$1" | cut -d' ' -f1; }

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

# settings_by_key [<when>]: Ctrl+7, pressed in the program's window, shows the
# Settings tab (its Export row); fails otherwise, naming <when>.
settings_by_key() {
    focus_window Tarnwick
    xdotool key --clearmodifiers ctrl+7
    wait_for 15 has_name 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab${1:+ $1}"
}
# passphrase_twice <sheet title> <passphrase> <what>: the passphrase typed
# into the sheet of that title, then again into its second field; fails
# naming "<what> passphrase sheet" when no such sheet shows.
passphrase_twice() {
    wait_for 10 has_window "$1" || fail "no $3 passphrase sheet"
    focus_window "$1"
    xdotool type --delay 20 "$2"
    xdotool key Tab
    xdotool type --delay 20 "$2"
}
# backups_on <passphrase> <config.json>: the Settings tab's Auto-Backup switch
# pressed and the passphrase typed twice into its sheet ($press); waits until
# the file says backups are on and the sheet has closed.
backups_on() {
    "$press" "Auto-Backup" || fail "the Auto-Backup switch could not be pressed"
    passphrase_twice 'Set Backup Passphrase' "$1" backup
    "$press" "Enable Backup" || fail "\"Enable Backup\" could not be pressed"
    wait_for 30 grep -qsE '"autoBackupEnabled": *true' "$2" || fail "backups were not turned on: $(cat "$2" 2>/dev/null)"
    wait_for 10 no_window 'Set Backup Passphrase' || fail "the passphrase sheet stayed open"
}

# start_test_window: the capture test window ($window), its id in test_wid.
start_test_window() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 &
    owned $!
    wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"
    test_wid=$(window_titled 'Tarnwick capture test')
}
# open_window <title> [args...]: another capture test window ($window) with
# that title and those options; prints its id.
open_window() {
    local title=$1
    shift
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" --title "$title" "$@" >/dev/null 2>&1 &
    owned $!
    wait_for 10 has_window "$title" || fail "window '$title' did not appear"
    window_titled "$title"
}
# bring <window id>: the window in front, and the time capture takes to hear
# of it from the window manager and confirm its focus: nothing on screen
# shows that for a plain field, which carries no chip.
bring() { activate_window "$1" || fail "window $1 did not become the active window"; sleep 1.5; }
