#!/usr/bin/env bash
# The real application with onboarding done: typing in another program is
# recorded while it runs; SIGTERM drains capture and closes the focus session
# and the database before it exits; the next launch finds a clean last run,
# recomputes mastery, and the per-key diagnosis of the database names the key
# of a slip repeated through a paragraph. Its dictionary folder's `words` link
# points at the German list, as Debian may point it: the English words typed
# are real words all the same.
#   app_capture.sh <tarnwick> <capture_road> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3
names=$(dirname "$road")/tarnwick_accessible_names  # built beside the other probes
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

preferences
start_test_window
mkdir "$work/dict"
ln -s /usr/share/dict/american-english /usr/share/dict/ngerman "$work/dict/"
ln -s ngerman "$work/dict/words"
export TARNWICK_DICTIONARY_DIR=$work/dict

start_program
await_database 15
# Capture starts after the start-up jobs.
await_capture_and_window

# The test window's text field, as the program sees it; a warm-up line first,
# as every script types one.
focus_text_field
type_counted 'warm up first '
type_counted 'pack my box with five dozen liquor jugs sad were '
# A paragraph with one slip again and again: after t the g is struck and at
# once erased, then the word goes on with h.
slipped=(the then them they there these other mother rather father bath path
    with both math moth cloth teeth north truth think thin thick throw three those thank through)
count_from_here
for word in "${slipped[@]}"; do
    head=${word%%th*}t
    xdotool type --delay 110 "${head}g"
    xdotool key --delay 110 BackSpace
    xdotool type --delay 110 "h${word#*th} "
done
wait_for 20 counted "${#slipped[@]}" || true

stop_program
grep -q '"didExitCleanly":true' "$TARNWICK_HOME/state/Diagnostics/session-state.json" || fail "no clean exit recorded"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in pack box with five dozen liquor sad were; do
    grep -qE "^word final=$word " "$work/dump.txt" || { cat "$work/dump.txt"; fail "word '$word' not stored"; }
done
grep -qE '^session start=[0-9]+ end=[0-9]+ ' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no closed focus session"; }
grep -q '^session .* end=open' "$work/dump.txt" && { cat "$work/dump.txt"; fail "a focus session was left open"; }
grep -q '^integrity ok$' "$work/dump.txt" || fail "integrity check failed"
for word in mother teeth throw; do
    grep -qE "^word final=$word .*corrected=1 " "$work/dump.txt" || { grep '^word' "$work/dump.txt"; fail "corrected word '$word' not stored"; }
done
for word in pack box five dozen liquor jugs; do
    grep -qE "^word final=$word .* real=1 " "$work/dump.txt" || { grep '^word' "$work/dump.txt"; fail "'$word' not stored as a real word"; }
done
has_crumb 'word_list_system_dictionary_read_source source=american_english' \
    || fail "the journal does not name the English list read"
echo "words, a closed focus session and a clean exit after SIGTERM"

# Every stored word counted its letter trigrams, classified in the same write
# on the US layout: s-a-d reverses direction on one hand without an index
# finger, e-r-e skips over the middle finger, l-i-q crosses hands.
for expected in 'sad total=[0-9]+ class=redirect severity=16' 'ere total=[0-9]+ class=sfs severity=0' \
    'liq total=[0-9]+ class=unclassified severity=0'; do
    grep -qE "^trigram $expected$" "$work/dump.txt" || { grep '^trigram' "$work/dump.txt"; fail "no trigram '$expected'"; }
done
grep -q '^trigram .* class=NULL' "$work/dump.txt" && { grep '^trigram' "$work/dump.txt"; fail "a trigram left pending"; }
echo "letter trigrams of the typed words, classified"

# A minute passes: the next launch's start-up job recomputes mastery.
first_stamp=$(sed -n 's/^mastery stamp=//p' "$work/dump.txt")
"$road" age-mastery 2>"$work/age.err" || { cat "$work/age.err"; fail "could not age the mastery stamp"; }

recomputed=$(crumb_count 'keyboard_refresh_reason.* reason=mastery_recompute')
start_program
# The Keyboard tab's store asks for a mastery run at launch, queued behind the
# start-up job's, and refreshes once it is over.
wait_for 60 crumbs_above 'keyboard_refresh_reason.* reason=mastery_recompute' "$recomputed" \
    || fail "the second launch's mastery run did not end"
[ ! -e "$TARNWICK_HOME/state/Diagnostics/last-unclean-session.json" ] || fail "the second launch reported an unclean session"
stop_program "second SIGTERM"
echo "second launch: no unclean-session report"

"$road" dump >"$work/dump2.txt" 2>"$work/dump2.err" || { cat "$work/dump2.err"; fail "second dump failed"; }
stamp=$(sed -n 's/^mastery stamp=//p' "$work/dump2.txt")
[[ "$stamp" =~ ^[0-9]+$ ]] && [ "$stamp" != "$first_stamp" ] || { grep '^mastery\|^key' "$work/dump2.txt"; fail "no new mastery stamp ($first_stamp -> $stamp)"; }
for key in p b j q; do
    grep -qE "^key $key flags=[0-9]+ mastery=[0-9.e+-]+ computed=$stamp$" "$work/dump2.txt" \
        || { grep '^key' "$work/dump2.txt"; fail "key '$key' has no mastery of the run at $stamp"; }
done
grep -qE '^key .* mastery=NULL' "$work/dump2.txt" && { grep '^key' "$work/dump2.txt"; fail "a key left without mastery"; }
echo "second launch: mastery recomputed and stamped"

# The per-key diagnosis of that database: the slipped g, erased after t in
# every word of the paragraph, has the transition t->g as its reason.
"$road" diagnose >"$work/diagnose.txt" 2>"$work/diagnose.err" || { cat "$work/diagnose.txt" "$work/diagnose.err"; fail "diagnosis failed"; }
grep -qE '^reason g badTransition t.g [0-9]+% err$' "$work/diagnose.txt" \
    || { cat "$work/diagnose.txt"; grep -E '^word final=' "$work/dump2.txt" | head -40; fail "the slipped key has no reason"; }
grep -E '^reason g ' "$work/diagnose.txt" | sed 's/^/  /'
echo "per-key diagnosis: the slipped key has its reason"
