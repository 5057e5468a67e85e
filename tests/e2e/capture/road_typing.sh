#!/usr/bin/env bash
# Types into our own test window with xdotool while the capture road runs into
# an encrypted database in a private home, then reads the database back.
#   (a) a paragraph with corrected typos: the words, their corrections and
#       error kinds, bursts with their speed and a focus session are stored,
#       and no typed word can be read in the database file;
#   (b) SIGKILL in the middle of heavy typing: every word reported durable is
#       there after the restart and the database passes its integrity check.
#   road_typing.sh <capture_road> <test_window>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
road=$1 window=$2
out=$work/road.txt
at_exit 'exec 3>&-'
failure_details() { echo "--- road output ---"; cat "$out" 2>/dev/null || true; }

# await <extended regex> [seconds]: until a line of the output matches
await() {
    wait_for "${2:-30}" grep -qE -- "$1" "$out" || fail "no line matching: $1"
}
last_status_active() { [ "$(grep '^status ' "$out" | tail -n 1)" = "status active" ]; }
durable_count() { local n; n=$(grep -c '^durable ' "$out") || true; [ "${n:-0}" -ge "$1" ]; }

start_road() {
    : >"$out"
    rm -f "$work/in"
    mkfifo "$work/in"
    "$road" run <"$work/in" >"$out" 2>"$work/road.err" &
    road_pid=$!
    owned "$road_pid"
    exec 3>"$work/in"
    await '^(ready|capture unavailable)$' 60
    grep -q '^ready$' "$out" || fail "capture did not start"
    # Move the focus until the accessibility bus has reported the text field
    # (a slow bus may miss the first move): capture is then active.
    for _ in $(seq 1 12); do
        xdotool key --delay 100 Tab
        wait_for 3 last_status_active && return 0
    done
    fail "capture did not become active"
}

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" >/dev/null 2>&1 &
owned $!
wait_for 30 has_window 'Tarnwick capture test' || fail "the test window did not appear"  # a loaded desktop can take a while to map it
wid=$(window_titled 'Tarnwick capture test')
activate "$wid"

# (a) A paragraph with two corrected typos.
start_road
xdotool type --delay 110 'the quick brown '
xdotool type --delay 110 'fxo'
xdotool key --delay 110 BackSpace BackSpace
xdotool type --delay 110 'ox jumps over the lazy dgo'
xdotool key --delay 110 BackSpace BackSpace
xdotool type --delay 110 'og and then sleeps well. '
await '^durable well' 30
echo quit >&3
exec 3>&-
await '^stopped$' 30
wait "$road_pid" || fail "the road exited with an error"

"$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
for word in the quick brown fox jumps over lazy dog and then sleeps; do
    grep -qE "^word final=$word " "$work/dump.txt" || fail "word '$word' not stored"
done
grep -qE '^word final=fox first=fxo corrected=1 types=\[.+\]' "$work/dump.txt" || fail "the correction of fox"
grep -qE '^word final=dog first=dgo corrected=1 types=\[.+\]' "$work/dump.txt" || fail "the correction of dog"
grep -qE '^burst chars=[0-9]+ wpm=[1-9]' "$work/dump.txt" || { cat "$work/dump.txt"; fail "no typing burst with a speed"; }
grep -qE '^session start=[0-9]+ end=[0-9]+ words=[1-9]' "$work/dump.txt" || fail "no completed focus session"
grep -qx 'integrity ok' "$work/dump.txt" || fail "integrity check"
db=$TARNWICK_HOME/data/tarnwick.sqlite
[ -f "$db" ] || db=$(find "$TARNWICK_HOME" -name tarnwick.sqlite | head -n 1)
readable=$(strings -n 5 "$db" "$db-wal" 2>/dev/null || true)
# Only words of five letters or more: a shorter run turns up by chance in
# megabytes of ciphertext (a four-letter word about once in fifty runs).
for word in quick brown jumps sleeps; do
    contains "$readable" -i -- "$word" && fail "'$word' readable in the database file"
done
echo "paragraph: words, corrections, bursts and a focus session stored; nothing readable"

# (b) SIGKILL during heavy typing.
start_road
heavy=""
for i in $(seq 1 40); do heavy+="word$((i % 7))x alpha beta gamma delta "; done
xdotool type --delay 8 "$heavy" & typist=$!
await '^durable ' 60
wait_for 4 durable_count 15 || true
kill -9 "$road_pid"
wait "$road_pid" 2>/dev/null || true
kill "$typist" 2>/dev/null || true
wait "$typist" 2>/dev/null || true
exec 3>&- 2>/dev/null || true
durable=$(sed -nE 's/^durable (.*)$/\1/p' "$out")
[ -n "$durable" ] || fail "nothing was reported durable before the kill"

"$road" dump >"$work/dump2.txt" 2>"$work/dump2.err" || { cat "$work/dump2.err"; fail "dump after the kill failed"; }
grep -qx 'integrity ok' "$work/dump2.txt" || fail "integrity check after the kill"
count=$(sed -nE 's/^word final=([^ ]*) .*/\1/p' "$work/dump2.txt" | sort | uniq -c)
while read -r n word; do
    stored=$(echo "$count" | awk -v w="$word" '$2 == w { print $1 }')
    [ "${stored:-0}" -ge "$n" ] || fail "durable '$word' x$n, stored ${stored:-0}"
done < <(echo "$durable" | sort | uniq -c)
echo "SIGKILL: $(echo "$durable" | wc -l) durable words all stored; integrity ok"
echo "PASS"
