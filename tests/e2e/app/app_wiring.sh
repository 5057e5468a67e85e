#!/usr/bin/env bash
# The real application with onboarding done shows each of its start-up wires
# from outside:
#  - its folders are 0700 and its files 0600, also those an earlier run left open;
#  - a keyboard layout switched with setxkbmap gets a row in the layout log;
#  - a word learned while it was stopped is not a misspelling after a restart;
#  - the typing domain of a word asks the dictionary;
#  - a stage demotion writes the stage-transition markers;
#  - excluded domains stored as typed are brought to their normal form once;
#  - every stored word counts its letter trigrams and is stamped, and the
#    uncounted stamps of an earlier version come off;
#  - the insight rollout flags are logged at start;
#  - a SIGTERM as soon as the process catches it quits cleanly.
#   app_wiring.sh <tarnwick> <wiring_probe> <test_window>
set -euo pipefail
app=$1 probe=$2 window=$3
umask 0022  # the program's own files are private whatever the umask
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }

# wait_for <seconds> <command...>: until the command succeeds
wait_for() {
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
crumb() { grep -q -- "$1" "$crumbs" 2>/dev/null; }
main_window_shown() { xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1; }
crumb_count() { grep -c -- "$1" "$crumbs" 2>/dev/null || true; }
mode() { stat -c '%a' "$1" 2>/dev/null || echo gone; }  # a temporary file may go meanwhile
taps_above() { [ "$(crumb_count tap_created_successfully)" -gt "$1" ]; }

wait_for_exit() {  # pid -> exit status, or 124 after 15 s
    local pid=$1
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    return 124
}

start_app() {  # waits until capture is in place
    local taps
    taps=$(crumb_count tap_created_successfully)
    "$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
    pids+=($app_pid)
    wait_for 30 crumb database_ready || fail "the database did not open"
    wait_for 60 taps_above "${taps:-0}" || fail "capture did not start"
    # The window comes up once capture runs: typing starts after it, so it
    # takes no focus from the test window mid-word.
    wait_for 30 main_window_shown || fail "the window did not appear"
}

stop_app() {
    kill -TERM "$app_pid"
    local status=0
    wait_for_exit "$app_pid" || status=$?
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}

# type_words <text>: focus the test window's field until the accessibility bus
# has reported it, then type (a warm-up word first, as the privacy check settles).
type_words() {
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    xdotool key --delay 150 Tab
    sleep 1
    xdotool key --delay 150 Tab
    sleep 3
    xdotool type --delay 110 'warm up first '
    sleep 2
    xdotool type --delay 110 "$1"
    sleep 3
}

# An earlier run left a folder and a file open to others.
mkdir -p "$TARNWICK_HOME/config" "$TARNWICK_HOME/state"
chmod 0755 "$TARNWICK_HOME/state"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
chmod 0644 "$TARNWICK_HOME/config/preferences.json"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 & pids+=($!)
wid=""
for _ in $(seq 1 300); do  # a loaded desktop can take a while to map it
    wid=$(xdotool search --onlyvisible --name '^Tarnwick capture test$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "the test window did not appear"

# --- first run: modes, the layout log, a misspelling
start_app
for folder in "$TARNWICK_HOME/data" "$TARNWICK_HOME/config" "$TARNWICK_HOME/state" \
    "$TARNWICK_HOME/state/Diagnostics"; do
    [ "$(mode "$folder")" = 700 ] || fail "folder ${folder#$TARNWICK_HOME/} has mode $(mode "$folder")"
done
files=$(find "$TARNWICK_HOME" -type f)
[ -n "$files" ] || fail "no files written"
for file in $files; do
    case "$(mode "$file")" in
        600 | gone) ;;
        *) fail "file ${file#$TARNWICK_HOME/} has mode $(mode "$file")" ;;
    esac
done
find "$TARNWICK_HOME/data" -name '*.sqlite*' | grep -q . || fail "no database file"
echo "folders 0700 and files 0600: $(wc -l <<<"$files") files"
crumb 'insight_unlock_rollout_flags_engine_shadow_materialized_read engine_enabled=1 shadow_mode_enabled=1 materialized_read_enabled=1' \
    || fail "the insight rollout flags were not logged"

setxkbmap ru
wait_for 20 crumb layout_resolution_unmapped_input_source_id || fail "the unmapped layout was not reported"
setxkbmap us
sleep 1
type_words 'becuase '
stop_app

"$probe" dump >"$work/dump1.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
# Every stored word counts its trigrams and is stamped with them.
grep -q '^stamp .* stamped=0$' "$work/dump1.txt" && { cat "$work/dump1.txt"; fail "a stored word was not counted"; }
grep -qx 'trigram bec total=1' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "the word's trigrams were not counted"; }
grep -qE '^layout id=xkb:ru count=[1-9]' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "no layout log row"; }
grep -q '^word final=becuase misspelled=1 ' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "the misspelling was not stored"; }
# The first word in an application of no known domain is prose only when the
# dictionary says it is a word. The warm-up words are all dictionary words;
# the first of them may be typed before the privacy check settles and be lost.
grep -m1 '^word final=' "$work/dump1.txt" | grep -qE '^word final=(warm|up|first) misspelled=0 domain=prose$' \
    || { cat "$work/dump1.txt"; fail "the typing domain was decided without the dictionary"; }
echo "layout log: a row for the unmapped layout; 'becuase' stored as a misspelling; known words make prose"

# --- while stopped: the word is learned, and a demotion is due
"$probe" learn becuase 2>"$work/probe.err" || { cat "$work/probe.err"; fail "learn failed"; }
"$probe" seed-stage 2>"$work/probe.err" || { cat "$work/probe.err"; fail "seed failed"; }
"$probe" stamp-trigrams 2>"$work/probe.err" || { cat "$work/probe.err"; fail "stamping failed"; }
"$probe" exclude-domain 'https://www.Example.COM/some/page' 2>"$work/probe.err" || { cat "$work/probe.err"; fail "exclude failed"; }

# --- second run: the learned word, the stage markers
start_app
type_words 'becuase '
stop_app
"$probe" dump >"$work/dump2.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
[ "$(grep -c '^word final=becuase ' "$work/dump2.txt")" -eq 2 ] || { cat "$work/dump2.txt"; fail "the word was not stored again"; }
grep '^word final=becuase ' "$work/dump2.txt" | tail -n 1 | grep -q 'misspelled=0' \
    || { cat "$work/dump2.txt"; fail "the learned word counted as a misspelling after the restart"; }
echo "learned word: not a misspelling after the restart"
for key in eventMs fromStage toStage; do
    grep -qE "^marker key=stage\.transition\.demotionFired\.$key source=com\.apple\.keylayout\.US " "$work/dump2.txt" \
        || { cat "$work/dump2.txt"; fail "no stage-transition marker $key"; }
done
grep -qE '^marker key=stage\.transition\.demotionFired\.fromStage .* value=90' "$work/dump2.txt" || fail "wrong from-stage"
echo "stage demotion: its transition markers were written"
grep -qx 'excluded domain=example.com' "$work/dump2.txt" || { cat "$work/dump2.txt"; fail "the excluded domain kept its old form"; }
echo "excluded domains: brought to their normal form"
# The earlier run's stamps (uncounted, as the probe left them) come off; the
# word of this run is counted and stamped.
grep '^stamp final=becuase ' "$work/dump2.txt" | head -n 1 | grep -q 'stamped=0$' \
    || { cat "$work/dump2.txt"; fail "uncounted trigram stamps were kept"; }
grep '^stamp final=becuase ' "$work/dump2.txt" | tail -n 1 | grep -q 'stamped=1$' \
    || { cat "$work/dump2.txt"; fail "the new word was not counted"; }
grep -qx 'trigram bec total=1' "$work/dump2.txt" || { cat "$work/dump2.txt"; fail "the new word's trigrams were not counted once"; }
echo "trigram stamps: only for counted words"

# --- third run: SIGTERM as soon as the process catches it
"$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
pids+=($app_pid)
# Until it execs the program, the forked child is this shell, which catches
# SIGTERM itself: only the program's own image counts.
app_image=$(readlink -f "$app")
caught() {
    [ "$(readlink "/proc/$app_pid/exe" 2>/dev/null)" = "$app_image" ] &&
        (( (16#$(awk '/^SigCgt:/ {print $2}' "/proc/$app_pid/status" 2>/dev/null || echo 0) >> 14) & 1 ))
}
wait_for 10 caught || fail "SIGTERM is never caught"
stop_app
echo "an early SIGTERM quits cleanly"
