#!/usr/bin/env bash
# The drills of an open curriculum session, typed in the real program. The
# encrypted database holds ten days of everyday typing and a session of three
# steps: a classic drill of "k", a gauntlet of "j" and a flash-card drill of
# "their". Return on the Training tab opens the classic drill, typed from the
# text its surface shows with one wrong key corrected; midway the capture test
# window gets the focus and a sentence, then the typing resumes in the drill
# and its results follow. Back on the tab, Return opens the gauntlet, typed
# word by word with one wrong key, which restarts its first checkpoint, and
# then the flash cards, typed clean. After SIGTERM the capture road's dump
# shows the three drills with their accuracy and verdicts, their words as
# drill rows only, the sentence as everyday typing and no everyday row of a
# drill word; the integrity check passes and no drill word is readable in the
# database files.
#   drill_session.sh <tarnwick> <drill_probe> <capture_road> <capture_test_window> <accessible_names>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 probe=$2 road=$3 window=$4 names=$5
failure_details() {
    tail -20 "$program_log.err" 2>/dev/null || true
    tail -20 "$crumbs" 2>/dev/null || true
}
switch_to() { activate "$1"; sleep 0.3; }
now_ms() { date +%s%3N; }
training_name() { tree | grep -oE $'\tTraining: [^\t]*$' | head -n 1 | cut -f2 || true; }

preferences "$past_baseline"
setxkbmap us
"$probe" seed >/dev/null || fail "the database could not be seeded"

start_test_window

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program
await_capture_and_window
app_wid=$wid
switch_to "$app_wid"
xdotool key --clearmodifiers ctrl+6
wait_for 30 has_name 'Training: 3 focus targets, first k' ||
    fail "the Training tab does not show the session's three targets: '$(training_name)'"
echo "the Training tab shows the open session: $(training_name)"

# --- Return: the classic drill, one wrong key corrected, a visit to the other window
drill_started=$(now_ms)
xdotool key --clearmodifiers Return
wait_for 10 drill_shown || fail "Return opened no drill; names: $(tree | head -40)"
classic_words=()
classic_chars=0
first=1
for _ in $(seq 1 40); do
    has_name 'Try Again' && break
    text=$(drill_text)
    [ -n "$text" ] || { sleep 0.3; continue; }
    read -ra words <<<"$text"
    classic_words+=("${words[@]}")
    classic_chars=$((classic_chars + ${#text}))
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
wait_for 10 has_name 'Try Again' || fail "typing the classic drill did not show its results; names: $(tree | head -40)"
echo "the classic drill of ${#classic_words[@]} words, left for the other window midway, showed its results"

# --- back on the tab, Return: the gauntlet, one wrong key
xdotool key --clearmodifiers Escape
wait_for 20 has_name 'Training: 2 focus targets, first j' ||
    fail "after the classic drill the tab shows '$(training_name)'"
echo "the tab moved on: $(training_name)"
sleep 0.5
xdotool key --clearmodifiers Return
wait_for 10 drill_shown || fail "Return opened no gauntlet; names: $(tree | head -40)"
gauntlet_words=()
gauntlet_chars=0
for i in $(seq 0 24); do
    wait_for 5 drill_shown || fail "no gauntlet word $i; names: $(tree | head -40)"
    word=$(drill_text)
    if [ "$i" = 0 ]; then
        xdotool type --delay 60 '#'  # a wrong key: the checkpoint starts again
        sleep 1  # after its flash and dimming, timed, which take no keys
    fi
    gauntlet_words+=("$word")
    gauntlet_chars=$((gauntlet_chars + ${#word} + (i % 5 < 4 ? 1 : 0)))
    if (( i % 5 < 4 )); then xdotool type --delay 70 "$word "; else xdotool type --delay 70 "$word"; sleep 0.6; fi
    sleep 0.25
done
wait_for 10 has_name 'Try Again' || fail "the gauntlet did not show its results; names: $(tree | head -40)"
echo "the gauntlet of ${#gauntlet_words[@]} words showed its results"

# --- back on the tab, Return: the flash cards of "their", typed clean
xdotool key --clearmodifiers Escape
wait_for 20 has_name 'Training: 1 focus target, first their' ||
    fail "after the gauntlet the tab shows '$(training_name)'"
sleep 0.5
xdotool key --clearmodifiers Return
wait_for 10 drill_shown || fail "Return opened no flash cards; names: $(tree | head -40)"
card_words=()
for _ in $(seq 1 60); do
    has_name 'Try Again' && break
    word=$(drill_text)
    [ -n "$word" ] || { sleep 0.2; continue; }
    card_words+=("$word")
    xdotool type --delay 70 "$word"
    sleep 0.7  # the card leaves and the next comes in
done
wait_for 10 has_name 'Try Again' || fail "the flash cards did not show their results; names: $(tree | head -40)"
drill_ended=$(now_ms)
echo "the flash cards of ${#card_words[@]} words showed their results"

stop_program

# --- from outside
"$road" dump >"$work/dump.txt" 2>"$work/road.err" || { cat "$work/road.err"; fail "the capture road cannot read the database"; }
grep -qx 'integrity ok' "$work/dump.txt" || fail "integrity: $(grep integrity "$work/dump.txt")"
field() { grep -oE "(^| )$1=[^ ]*" <<<"$2" | head -n 1 | cut -d= -f2; }
mapfile -t drills < <(grep '^drill ' "$work/dump.txt")
[ "${#drills[@]}" -eq 3 ] || fail "${#drills[@]} drill sessions stored, not the session's three drills: ${drills[*]}"
# check_drill <row> <format> <target> <words> <typed characters>: each drill
# stored with its format, target, word count, verdict and the accuracy of
# its typed keys, the wrong one among them.
check_drill() {
    local row=$1 format=$2 target=$3 words=$4 chars=$5
    [ "$(field format "$row")" = "$format" ] || fail "not a $format drill: $row"
    [ "$(field targets "$row")" = "$target" ] || fail "the $format drill is not of \"$target\": $row"
    [ "$(field reason "$row")" = textExhausted ] || fail "the $format drill is not stored as typed through: $row"
    [ "$(field words "$row")" -eq "$words" ] || fail "the $format drill holds $(field words "$row") words, not $words: $row"
    case $(field verdict "$row") in passed | below_floor) ;; *) fail "the $format drill has no verdict: $row" ;; esac
    awk -v a="$(field accuracy "$row")" -v c="$chars" 'BEGIN { e = 100 * c / (c + 1); exit !(a > e - 0.05 && a < e + 0.05) }' ||
        fail "the $format drill's accuracy is not $chars right keys of $((chars + 1)): $row"
}
# The gauntlet's restart banks the word it interrupted: one word more.
check_drill "${drills[0]}" classic k "${#classic_words[@]}" "$classic_chars"
check_drill "${drills[1]}" gauntlet j "$(( ${#gauntlet_words[@]} + 1 ))" "$gauntlet_chars"
[ "$(field format "${drills[2]}")" = flashCards ] && [ "$(field type "${drills[2]}")" = wordReplay ] &&
    [ "$(field reason "${drills[2]}")" = textExhausted ] && [ "$(field words "${drills[2]}")" -eq "${#card_words[@]}" ] &&
    awk -v a="$(field accuracy "${drills[2]}")" 'BEGIN { exit !(a == 100) }' ||
    fail "the flash cards typed clean are not stored as such: ${drills[2]}"
for row in "${drills[@]}"; do echo "stored: ${row#drill }"; done

mapfile -t drill_rows < <(grep '^word ' "$work/dump.txt" | grep ' app=com.tarnwick.drill ' | sed -E 's/^word final=([^ ]*) .*/\1/')
expected=("${classic_words[@]}" "${drill_rows[${#classic_words[@]}]:-}" "${gauntlet_words[@]}" "${card_words[@]}")
[ "${drill_rows[*]}" = "${expected[*]}" ] || fail "the drill rows are not the typed words: ${drill_rows[*]}"
partial=${drill_rows[${#classic_words[@]}]}
[ -n "$partial" ] && [ "${gauntlet_words[0]#"$partial"}" != "${gauntlet_words[0]}" ] ||
    fail "the word the wrong key interrupted is stored as '$partial', not a start of '${gauntlet_words[0]}'"
during=$(grep '^word ' "$work/dump.txt" | grep -v ' app=com.tarnwick.drill ' |
    awk -v from="$drill_started" -v to="$drill_ended" '{
        at = $NF; sub(/^at=/, "", at); word = $2; sub(/^final=/, "", word)
        if (at + 0 >= from && at + 0 <= to) printf "%s ", word }')
[ "$during" = "quick brown foxes jump " ] || fail "everyday typing during the drills is '$during', not the sentence"
[ "$sentence_at" -ge "$drill_started" ] || fail "the sentence came before the drill"
echo "the drills' words are stored as drill rows only; the sentence typed mid-drill as everyday typing"

mapfile -t db_files < <(find "$TARNWICK_HOME" -name 'tarnwick.sqlite*' -type f)
[ "${#db_files[@]}" -gt 0 ] || fail "no database file under $TARNWICK_HOME"
for file in "${db_files[@]}"; do
    readable=$(strings -n 5 "$file")
    for word in "${classic_words[@]}" "${gauntlet_words[@]}" "${card_words[@]}"; do
        [ "${#word}" -ge 5 ] || continue  # shorter runs turn up in any encrypted page
        if contains "$readable" -w -- "$word"; then fail "the drill word '$word' is readable in $(basename "$file")"; fi
    done
done
# The sound library's own complaints ("ALSA lib ... Unknown PCM default") are
# not the program's lines, and a drill text may hold their words.
for file in "$crumbs" "$program_log.out" "$program_log.err"; do
    lines=$(grep -v '^ALSA lib ' "$file" 2>/dev/null || true)
    for word in "${classic_words[@]}" "${gauntlet_words[@]}" "${card_words[@]}" quick brown foxes; do
        [ "${#word}" -ge 5 ] || continue
        if contains "$lines" -iw -- "$word"; then fail "the typed word '$word' is in $(basename "$file")"; fi
    done
done
echo "no drill word in the clear in the database files or the logs"
