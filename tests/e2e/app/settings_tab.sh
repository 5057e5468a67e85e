#!/usr/bin/env bash
# The Settings tab in the real program: Ctrl+7 opens it; switching "Store
# Replay Data" off writes preferences.json; the sound-pack preview plays
# (into SDL's disk driver); "Add App..." excludes an
# application typed into its chooser; a typing language is added from the
# installed dictionaries and a learned word typed in; Auto-Backup asks for a passphrase twice
# and enables backups; the next launch writes one, which the tab counts, into
# a folder only the user can open, and which opens with that passphrase. The
# tab is saved as e2e-settings-tab.png; SIGTERM exits 0.
#   settings_tab.sh <tarnwick> <accessible_names> <accessible_press> <window_shot> <picture dir> <backup_probe>
set -euo pipefail
app=$1 names=$2 press=$3 shot=$4 pictures=$5 probe=$6
work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
prefs=$TARNWICK_HOME/config/preferences.json
passphrase="e2e backup passphrase"
app_pid=
cleanup() {
    [ -n "${KEEP:-}" ] && cp -r "$work" /tmp/settings_e2e_keep
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    tail -20 "$crumbs" 2>/dev/null || true
    tail -20 "$work/app.err" 2>/dev/null || true
    exit 1
}
wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# grep reads the whole listing: an early exit would fail the pipe on SIGPIPE.
shows() { "$names" 2>/dev/null | grep -E $'\t'"$1"'$' >/dev/null; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
focus_window() {
    local wid
    wid=$(window_named "$1")
    [ -n "$wid" ] || fail "no window \"$1\""
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    sleep 0.3
}

mkdir -p "$TARNWICK_HOME/config" "$pictures"
echo '{"hasCompletedOnboarding": true}' >"$prefs"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw "$app" >"$work/app.out" 2>"$work/app.err" & app_pid=$!
wait_for 30 has_window Tarnwick || fail "the window did not appear"
wait_for 30 grep -qs database_ready "$crumbs" || fail "the database did not open"
focus_window Tarnwick
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab"

# A switch writes its setting at once.
"$press" "Store Replay Data" || fail "the replay switch could not be pressed"
wait_for 10 grep -qE '"replayPersistenceEnabled": *false' "$prefs" || fail "preferences.json keeps replay data on"

# The preview plays "thock test" in the chosen pack: the sound device opens.
[ -s "$work/sound.raw" ] && fail "the sound device was open before the preview"
"$press" "Preview Sound Pack" || fail "the preview could not be pressed"
wait_for 10 test -s "$work/sound.raw" || fail "the preview played nothing"

# An application typed into the chooser is excluded and listed.
"$press" "Add App..." || fail "\"Add App...\" could not be pressed"
wait_for 10 has_window 'Exclude an Application' || fail "no application chooser"
focus_window 'Exclude an Application'
xdotool type --delay 20 "e2e-excluded-tool"
"$press" "Exclude" || fail "\"Exclude\" could not be pressed"
wait_for 10 shows 'Remove e2e-excluded-tool' || fail "the excluded application is not listed"

# A typing language from the installed dictionaries; a learned word, trimmed
# and lower-cased.
languages=$("$names" | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true)
[ -n "$languages" ] || fail "no typing-languages header"
"$press" "$languages" || fail "the typing-languages list could not be opened"
"$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
"$press" "German (de)" || fail "German is not offered: $("$names" | grep -E '\([a-z]{2,3}\)$' | head)"
wait_for 10 grep -qE '"typingLanguages": *\[[^]]*"de"' "$prefs" || fail "German was not stored"
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Add Typing Language\$' >/dev/null 2>&1" \
    || fail "the picker stayed open"
"$press" "New learned word" || true  # focuses the field
focus_window Tarnwick
xdotool type --delay 20 "  PyTorch "
xdotool key Return
wait_for 15 shows 'Remove pytorch' || fail "the learned word is not listed: $("$names" | grep -iE "learn|torch|word")"
grep -qi pytorch "$prefs" && fail "a learned word reached preferences.json"

# Until a passphrase is set no backup can be written, so a new install shows
# the switch off and has no backup configuration; on asks for the passphrase twice.
config=$TARNWICK_HOME/data/backups/config.json
[ -e "$config" ] && fail "a new install has a backup configuration"
"$press" "Auto-Backup" || fail "the Auto-Backup switch could not be pressed"
wait_for 10 has_window 'Set Backup Passphrase' || fail "no backup passphrase sheet"
focus_window 'Set Backup Passphrase'
xdotool type --delay 20 "$passphrase"
xdotool key Tab
xdotool type --delay 20 "$passphrase"
"$press" "Enable Backup" || fail "\"Enable Backup\" could not be pressed"
wait_for 30 grep -qsE '"autoBackupEnabled": *true' "$config" || fail "backups were not enabled"
wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Set Backup Passphrase\$' >/dev/null 2>&1" \
    || fail "the passphrase sheet stayed open"
grep -q "$passphrase" "$prefs" "$config" && fail "the passphrase was written in the clear"
kill -TERM "$app_pid"
wait "$app_pid" || fail "SIGTERM exit status $?"
app_pid=

# The next launch writes a backup; the tab shows it.
"$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
wait_for 30 has_window Tarnwick || fail "the window did not appear again"
focus_window Tarnwick
xdotool key --clearmodifiers ctrl+7
wait_for 15 shows 'Export Typing Data\.\.\.' || fail "Ctrl+7 did not show the Settings tab again"
wait_for 30 shows '1 backups stored' || fail "the tab shows no backup: $("$names" | grep -E 'backups stored|Last backup')"
shows 'Last backup: No backups yet' && fail "the last backup's time is missing"
shows 'Last backup: .+' || fail "no last-backup line"
backup=$("$probe" check "$passphrase") || fail "the backup does not open: $backup"
echo "$backup" | grep -q '^backups=1 mode=700$' || fail "not one backup in a 0700 folder: $backup"
echo "$backup" | grep -q '^importable schema=[1-9]' || fail "the backup is not an importable database: $backup"
shows 'Remove e2e-excluded-tool' || fail "the excluded application is gone after a relaunch"
wait_for 15 shows 'Learned Words, 1 word' || fail "the learned word is gone after a relaunch"

focus_window Tarnwick
sleep 0.5
"$shot" "$(window_named Tarnwick)" "$pictures/e2e-settings-tab.png" >/dev/null || echo "note: no picture of the window"

# Pictures of what a newcomer sees further down: the Accessibility row's
# tooltip with the program's path and Copy Path, the typing languages with
# their drag handles above the learned words' row, and the sound rows dimmed
# while sounds are off (also under a compositor).
wid=$(window_named Tarnwick)
# The place of the first control of that role and name that is laid out.
extent_of() { "$names" --extents 2>/dev/null | awk -F'\t' -v role="$1" -v name="$2" '$2 == role && $3 == name && $4 != "0 0 0 0" && !found { print $4; found = 1 }'; }
# Scrolls the tab with the wheel until the control lies in the window's middle part.
scroll_to() {
    local role=$1 name=$2 where top bottom i
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    top=$((Y + 120)) bottom=$((Y + HEIGHT - 80))
    for ((i = 0; i < 60; i++)); do
        where=$(extent_of "$role" "$name")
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
root_shot() { "$shot" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$pictures/$1" >/dev/null || fail "no picture of the screen"; }
where=$(extent_of label Accessibility)
[ -n "$where" ] && [ "$where" != none ] || fail "the Accessibility row's label has no place on the screen"
read -r x y w h <<<"$where"
xdotool mousemove $((x + w + 9)) $((y + h / 2))
wait_for 5 shows 'Copy Path' || fail "the Accessibility row's tooltip offers no Copy Path"
sleep 0.3
root_shot e2e-settings-copy-path.png
xdotool mousemove 0 0
"$press" "$("$names" | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1)" || fail "the typing-languages list could not be opened again"
scroll_to 'push button' 'Add Language...' || fail "the typing languages could not be scrolled into view"
sleep 0.5
"$shot" "$wid" "$pictures/e2e-settings-languages.png" >/dev/null || fail "no picture of the window"
"$press" "Sound Enabled" || fail "the sound switch could not be pressed"
wait_for 10 grep -qE '"drillSoundMuted": *true' "$prefs" || fail "sounds were not switched off"
scroll_to slider Volume || fail "the volume row could not be scrolled into view"
sleep 0.5
"$shot" "$wid" "$pictures/e2e-settings-sounds-off.png" >/dev/null || fail "no picture of the window"
xcompmgr & compositor=$!
sleep 1
root_shot e2e-settings-sounds-off-composited.png
kill "$compositor" 2>/dev/null || true
wait "$compositor" 2>/dev/null || true

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
echo "the Settings tab writes a switch, excludes an application and turns backups on; SIGTERM exits 0"
