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
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 window=$3
names=$(dirname "$probe")/tarnwick_accessible_names  # built beside the other probes
umask 0022  # the program's own files are private whatever the umask
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }
mode() { stat -c '%a' "$1" 2>/dev/null || echo gone; }  # a temporary file may go meanwhile

start_app() {  # waits until capture is in place
    start_program
    await_database
    await_capture
    # The window comes up once capture runs: typing starts after it, so it
    # takes no focus from the test window mid-word.
    await_window
}

# type_words <text>: into the test window's field once the program has taken
# it in, a warm-up line first; each line waited for until the Overview counts it.
type_words() {
    focus_text_field
    type_counted 'warm up first '
    type_counted "$1"
}

# An earlier run left a folder and a file open to others.
mkdir -p "$TARNWICK_HOME/config" "$TARNWICK_HOME/state"
chmod 0755 "$TARNWICK_HOME/state"
echo '{"hasCompletedOnboarding": true}' >"$TARNWICK_HOME/config/preferences.json"
chmod 0644 "$TARNWICK_HOME/config/preferences.json"

start_test_window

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
[ -n "$(find "$TARNWICK_HOME/data" -name '*.sqlite*')" ] || fail "no database file"
echo "folders 0700 and files 0600: $(wc -l <<<"$files") files"
has_crumb 'insight_unlock_rollout_flags_engine_shadow_materialized_read engine_enabled=1 shadow_mode_enabled=1 materialized_read_enabled=1' \
    || fail "the insight rollout flags were not logged"

setxkbmap ru
wait_for 20 has_crumb layout_resolution_unmapped_input_source_id || fail "the unmapped layout was not reported"
us_plans=$(crumb_count 'curriculum_coordinator_result_input_source_id.* input_source_id=qwerty_us')
setxkbmap us
# Back on US: the Training tab's planner runs for the layout in use again.
wait_for 20 crumbs_above 'curriculum_coordinator_result_input_source_id.* input_source_id=qwerty_us' "$us_plans" \
    || fail "the program did not take in the US layout again"
type_words 'becuase '
stop_program

"$probe" dump >"$work/dump1.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
# Every stored word counts its trigrams and is stamped with them.
grep -q '^stamp .* stamped=0$' "$work/dump1.txt" && { cat "$work/dump1.txt"; fail "a stored word was not counted"; }
grep -qx 'trigram bec total=1' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "the word's trigrams were not counted"; }
grep -qE '^layout id=xkb:ru count=[1-9]' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "no layout log row"; }
grep -q '^word final=becuase misspelled=1 ' "$work/dump1.txt" || { cat "$work/dump1.txt"; fail "the misspelling was not stored"; }
# The first word in an application of no known domain is prose only when the
# dictionary says it is a word. The warm-up words are all dictionary words;
# the first of them may be typed before the privacy check settles and be lost.
contains "$(grep -m1 '^word final=' "$work/dump1.txt")" -E '^word final=(warm|up|first) misspelled=0 domain=prose$' \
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
stop_program
"$probe" dump >"$work/dump2.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "dump failed"; }
[ "$(grep -c '^word final=becuase ' "$work/dump2.txt")" -eq 2 ] || { cat "$work/dump2.txt"; fail "the word was not stored again"; }
contains "$(grep '^word final=becuase ' "$work/dump2.txt" | tail -n 1)" 'misspelled=0' \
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
contains "$(grep -m1 '^stamp final=becuase ' "$work/dump2.txt")" 'stamped=0$' \
    || { cat "$work/dump2.txt"; fail "uncounted trigram stamps were kept"; }
contains "$(grep '^stamp final=becuase ' "$work/dump2.txt" | tail -n 1)" 'stamped=1$' \
    || { cat "$work/dump2.txt"; fail "the new word was not counted"; }
grep -qx 'trigram bec total=1' "$work/dump2.txt" || { cat "$work/dump2.txt"; fail "the new word's trigrams were not counted once"; }
echo "trigram stamps: only for counted words"

# --- third run: SIGTERM as soon as the process catches it
start_program
# Until it execs the program, the forked child is this shell, which catches
# SIGTERM itself: only the program's own image counts.
app_image=$(readlink -f "$app")
caught() {
    [ "$(readlink "/proc/$app_pid/exe" 2>/dev/null)" = "$app_image" ] &&
        (( (16#$(awk '/^SigCgt:/ {print $2}' "/proc/$app_pid/status" 2>/dev/null || echo 0) >> 14) & 1 ))
}
wait_for 10 caught || fail "SIGTERM is never caught"
stop_program
echo "an early SIGTERM quits cleanly"
