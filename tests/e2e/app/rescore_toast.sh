#!/usr/bin/env bash
# Adding a typing language re-scores the words of the last 48 hours, and the
# window says so: with English and German words of the last two days stored,
# German added in the Settings tab of the real program re-scores them (the
# German words matched to German afterwards) and the toast "Scores updated"
# appears in the window, then goes by itself (the window saved as
# e2e-rescore-toast.png). SIGTERM exits 0.
#   rescore_toast.sh <tarnwick> <history_fill> <accessible_names> <accessible_press> <window_shot> <picture dir>
set -euo pipefail
app=$1 fill=$2 names=$3 press=$4 shot=$5 pictures=$6
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
prefs=$TARNWICK_HOME/config/preferences.json
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
shows() { "$names" 2>/dev/null | grep -E $'\t'"$1"'$' >/dev/null; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
toast_gone() { ! shows 'Scores updated'; }

mkdir -p "$TARNWICK_HOME/config" "$pictures"
echo '{"hasCompletedOnboarding": true, "typingLanguages": ["en"]}' >"$prefs"
"$fill" recent 400 >/dev/null || fail "the recent words could not be stored"
german_before=$("$fill" check | sed -n 's/^german_matched //p')

"$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wait_for 30 has_window Tarnwick || fail "the window did not appear"
wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
xdotool windowactivate --sync "$(window_named Tarnwick)" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"
shows 'Scores updated' && fail "\"Scores updated\" shows before any re-score"

languages=$("$names" | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
[ -n "$languages" ] || fail "no typing-languages header"
"$press" "$languages" || fail "the typing-languages list could not be opened"
"$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
"$press" "German (de)" || fail "German is not offered"
added=$SECONDS
wait_for 10 grep -qE '"typingLanguages": *\[[^]]*"de"' "$prefs" || fail "German was not stored"
wait_for 60 shows 'Scores updated' || fail "no \"Scores updated\" toast after adding German"
echo "\"Scores updated\" shows $((SECONDS - added)) s after German was added"
"$shot" "$(window_named Tarnwick)" "$pictures/e2e-rescore-toast.png" >/dev/null || echo "note: no picture of the window"
wait_for 10 toast_gone || fail "the toast stays"
echo "the toast went by itself"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
german_after=$("$fill" check | sed -n 's/^german_matched //p')
[ "${german_after:-0}" -gt "${german_before:-0}" ] || fail "no German word was matched to German ($german_before, then $german_after)"
echo "the re-score matched $german_after German words (before: $german_before); SIGTERM exits 0"
