#!/usr/bin/env bash
# A drill run of the real program, checked from outside. Everyday typing in
# another window puts corrected words on the Words tab; Ctrl+T opens their
# drill, typed from the text its surface shows with one wrong key corrected.
# Mid-drill the other window gets the focus and a sentence, then the typing
# resumes in the drill and its results follow. "Try Again" starts a second
# drill, and SIGTERM arrives in the middle of it. Afterwards the database
# opens, passes its integrity check and holds: the finished drill's session
# with its completion reason and its stored coaching, its words as drill rows
# only, the sentence as everyday typing, no drill word as everyday typing
# during the drill, and no drill word readable in the files.
#   drill_run.sh <tarnwick> <drill_probe> <capture_test_window> <accessible_names>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 window=$3 names=$4
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
switch_to() { activate "$1"; sleep 0.3; }
now_ms() { date +%s%3N; }

preferences
setxkbmap us

start_test_window

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
await_capture_and_window
app_wid=$wid
switch_to "$app_wid"
xdotool key --clearmodifiers ctrl+4
wait_for 10 has_name 'PROBLEM WORDS' || fail "Ctrl+4 did not show the Words tab"

# --- everyday typing: corrected words for the drill
switch_to "$test_wid"
for _ in 1 2 3 4 5; do
    xdotool type --delay 90 'the '
    xdotool type --delay 90 'thier'
    xdotool key --delay 90 BackSpace BackSpace BackSpace
    xdotool type --delay 90 'eir house was near '
done
switch_to "$app_wid"
wait_for 15 has_name 'their' || fail "the Words tab does not list \"their\""

# --- the drill, typed with one wrong key and a visit to the other window
drill_started=$(now_ms)
xdotool key --clearmodifiers ctrl+t
# The drill's words are ordered by when each was last drilled, a read that
# shares the task pool and the database's readers with the launch's own work.
wait_for 30 drill_shown || fail "no drill text on the accessibility bus; names: $(tree | head -40)"
typed_words=()
first=1
for _ in $(seq 1 40); do
    has_name 'Try Again' && break
    text=$(drill_text)
    [ -n "$text" ] || { sleep 0.3; continue; }
    read -ra words <<<"$text"
    typed_words+=("${words[@]}")
    if [ "$first" = 1 ]; then
        first=0
        xdotool type --delay 60 '#'  # a wrong key: the caret waits for the right one
        half=$(( ${#text} / 2 ))
        xdotool type --delay 60 "${text:0:$half}"
        switch_to "$test_wid"
        # Capture takes in the activation; while a drill is open the title
        # bar's chip reads "Drill" wherever the focus is, so nothing shows when.
        sleep 1
        sentence_at=$(now_ms)
        xdotool type --delay 90 ' quick brown foxes jump '
        sleep 0.5
        switch_to "$app_wid"
        xdotool type --delay 60 "${text:$half}"
    else
        xdotool type --delay 60 "$text"
    fi
    sleep 0.6
done
wait_for 10 has_name 'Try Again' || fail "typing the drill text did not show its results; names: $(tree | head -40)"
drill_ended=$(now_ms)
echo "the drill of ${#typed_words[@]} words, left for the other window midway, showed its results"

# --- a second drill, cut off by SIGTERM
xdotool key --clearmodifiers ctrl+t
wait_for 10 drill_shown || fail "Try Again opened no drill"
second=$(drill_text)
xdotool type --delay 60 "${second:0:3}"
sleep 0.5
stop_program "SIGTERM mid-drill"
echo "SIGTERM in the middle of a drill quits with status 0"

# --- from outside
"$probe" >"$work/rows.txt" 2>"$work/probe.err" || { cat "$work/probe.err"; fail "the database does not open after SIGTERM"; }
grep -qx $'integrity\tok' "$work/rows.txt" || fail "integrity: $(grep integrity "$work/rows.txt")"
session=$(grep -m1 '^session' "$work/rows.txt") || fail "no drill session stored"
IFS=$'\t' read -r _ format type reason accuracy verdict total <<<"$session"
[ "$reason" = textExhausted ] || fail "the typed-through drill is stored with completion reason '$reason'"
[ "$total" -eq "${#typed_words[@]}" ] || fail "the session holds $total words, ${#typed_words[@]} were typed"
awk -v a="$accuracy" 'BEGIN { exit !(a > 50 && a < 100) }' || fail "the session's accuracy $accuracy does not show the wrong key"
echo "stored: a $format $type drill, $reason, accuracy $accuracy, $verdict"

# The finished drill's coaching: one primary observation with its headline,
# and a secondary one at most.
primaries=$(awk -F'\t' '$1 == "observation" && $2 == "primary" && $4 > 0' "$work/rows.txt" | wc -l)
secondaries=$(awk -F'\t' '$1 == "observation" && $2 == "secondary"' "$work/rows.txt" | wc -l)
[ "$primaries" -ge 1 ] || fail "no coaching observation stored after the drill; $(grep '^observation' "$work/rows.txt")"
[ "$secondaries" -le "$primaries" ] || fail "more secondary than primary coaching observations"
echo "the drill's coaching is stored: $(awk -F'\t' '$1 == "observation" { printf "%s %s; ", $2, $3 }' "$work/rows.txt")"

mapfile -t drill_rows < <(awk -F'\t' '$1 == "drill" { print $2 }' "$work/rows.txt")
[ "${#drill_rows[@]}" -ge "${#typed_words[@]}" ] || fail "${#drill_rows[@]} drill word rows for ${#typed_words[@]} typed words"
[ "${drill_rows[*]:0:${#typed_words[@]}}" = "${typed_words[*]}" ] ||
    fail "the drill rows are not the typed words"
during=$(awk -F'\t' -v from="$drill_started" -v to="$drill_ended" \
    '$1 == "passive" && $2 >= from && $2 <= to { printf "%s ", $3 }' "$work/rows.txt")
[ "$during" = "quick brown foxes jump " ] || fail "everyday typing during the drill is '$during', not the sentence"
[ "$sentence_at" -ge "$drill_started" ] || fail "the sentence came before the drill"
echo "the drill's words are stored as drill rows only; the sentence typed mid-drill as everyday typing"

mapfile -t db_files < <(find "$TARNWICK_HOME" -name 'tarnwick.sqlite*' -type f)
[ "${#db_files[@]}" -gt 0 ] || fail "no database file under $TARNWICK_HOME"
for file in "${db_files[@]}"; do
    readable=$(strings -n 5 "$file")
    for word in "${typed_words[@]}"; do
        [ "${#word}" -ge 5 ] || continue  # shorter runs turn up in any encrypted page
        if contains "$readable" -w -- "$word"; then fail "the drill word '$word' is readable in $(basename "$file")"; fi
    done
done
for file in "$crumbs" "$program_log.out" "$program_log.err"; do
    if grep -qiwE 'thier|their|house|quick|foxes' "$file" 2>/dev/null; then fail "a typed word is in $(basename "$file")"; fi
done
echo "no drill word in the clear in the database files or the logs"
