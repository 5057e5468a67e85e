#!/usr/bin/env bash
# The Settings tab in the real program: Ctrl+7 opens it; switching "Store
# Replay Data" off writes preferences.json; the sound-pack preview plays
# (into SDL's disk driver); "Add App..." excludes an
# application typed into its chooser; a typing language is searched for by
# keys typed as its picker opens and added, a learned word and two domains are
# typed in (the lists pictured open, with and without a compositor); Auto-Backup asks for a passphrase twice
# and enables backups; the next launch writes one, which the tab counts, into
# a folder only the user can open, and which opens with that passphrase. The
# tab is saved as e2e-settings-tab.png; SIGTERM exits 0.
#   settings_tab.sh <tarnwick> <accessible_names> <accessible_press> <window_shot> <picture dir> <backup_probe>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 press=$3 shot=$4 pictures=$5 probe=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
passphrase="e2e backup passphrase"
languages_header() { tree | grep -oE 'Typing Languages, [0-9]+ languages?' | head -n 1 || true; }
# The picker's options: its buttons named "Language (code)".
language_options() { tree | awk -F'\t' '$2 == "push button" && $3 ~ /^[A-Z][^(]* \([A-Za-z_-]+\)$/ { print $3 }'; }
only_german_offered() {
    local options
    options=$(language_options)
    contains "$options" '^German (de)$' && ! contains "$options" -v German
}

mkdir -p "$pictures"
preferences

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/sound.raw start_program
await_window
await_database
settings_by_key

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
wait_for 10 has_name 'Remove e2e-excluded-tool' || fail "the excluded application is not listed"

# A typing language from the installed dictionaries; a learned word, trimmed
# and lower-cased.
languages=$(languages_header)
[ -n "$languages" ] || fail "no typing-languages header"
"$press" "$languages" || fail "the typing-languages list could not be opened"
"$press" "Add Language..." || fail "\"Add Language...\" could not be pressed"
wait_for 10 has_window 'Add Typing Language' || fail "no typing-language picker"
# The search field has the keyboard as the sheet opens: keys typed at once filter the options.
focus_window 'Add Typing Language'
xdotool type --delay 40 "germ"
wait_for 10 only_german_offered || fail "typing into the picker did not search: $(language_options)"
"$press" "German (de)" || fail "German is not offered: $(tree | grep -E '\([a-z]{2,3}\)$' | head)"
wait_for 10 grep -qE '"typingLanguages": *\[[^]]*"de"' "$prefs" || fail "German was not stored"
wait_for 10 no_window 'Add Typing Language' || fail "the picker stayed open"
"$press" "New learned word" || true  # focuses the field
focus_window Tarnwick
xdotool type --delay 20 "  PyTorch "
xdotool key Return
wait_for 15 has_name 'Remove pytorch' || fail "the learned word is not listed: $(tree | grep -iE "learn|torch|word")"
grep -qi pytorch "$prefs" && fail "a learned word reached preferences.json"
# Two excluded domains, typed into their field.
for domain in bank.example.org mail.example.com; do
    "$press" "New excluded domain" || true  # focuses the field
    focus_window Tarnwick
    xdotool type --delay 20 "$domain"
    xdotool key Return
    wait_for 15 has_name "Remove $domain" || fail "the excluded domain $domain is not listed"
done

# Until a passphrase is set no backup can be written, so a new install shows
# the switch off and has no backup configuration; on asks for the passphrase twice.
config=$TARNWICK_HOME/data/backups/config.json
[ -e "$config" ] && fail "a new install has a backup configuration"
backups_on "$passphrase" "$config"
grep -q "$passphrase" "$prefs" "$config" && fail "the passphrase was written in the clear"
stop_program

# The next launch writes a backup; the tab shows it.
start_program
wait_for 30 has_window Tarnwick || fail "the window did not appear again"
settings_by_key again
wait_for 30 has_name '1 backups stored' || fail "the tab shows no backup: $(tree | grep -E 'backups stored|Last backup')"
has_name 'Last backup: No backups yet' && fail "the last backup's time is missing"
has_name 'Last backup: .+' || fail "no last-backup line"
backup=$("$probe" check "$passphrase") || fail "the backup does not open: $backup"
contains "$backup" '^backups=1 mode=700$' || fail "not one backup in a 0700 folder: $backup"
contains "$backup" '^importable schema=[1-9]' || fail "the backup is not an importable database: $backup"
has_name 'Remove e2e-excluded-tool' || fail "the excluded application is gone after a relaunch"
wait_for 15 has_name 'Learned Words, 1 word' || fail "the learned word is gone after a relaunch"

focus_window Tarnwick
sleep 0.5
"$shot" "$(window_titled Tarnwick)" "$pictures/e2e-settings-tab.png" >/dev/null || echo "note: no picture of the window"

# Pictures of what a newcomer sees further down: the Accessibility row's
# tooltip with the program's path and Copy Path, the typing languages with
# their drag handles above the learned words' row, and the sound rows dimmed
# while sounds are off (also under a compositor).
wid=$(window_titled Tarnwick)
where=$(extents label Accessibility)
[ -n "$where" ] && [ "$where" != none ] || fail "the Accessibility row's label has no place on the screen"
read -r x y w h <<<"$where"
xdotool mousemove $((x + w + 9)) $((y + h / 2))
wait_for 5 has_name 'Copy Path' || fail "the Accessibility row's tooltip offers no Copy Path"
sleep 0.3
screen_picture "$pictures/e2e-settings-copy-path.png"
xdotool mousemove 0 0
"$press" "$(languages_header)" || fail "the typing-languages list could not be opened again"
"$press" "Learned Words, 1 word" || fail "the learned words could not be opened"
scroll_to 'push button' 'Add Language...' || fail "the typing languages could not be scrolled into view"
sleep 0.5
picture "$wid" "$pictures/e2e-settings-languages.png"
# The excluded lists opened: the app's icon and name, the domains monospaced
# after their globe with a line between them (also under a compositor).
"$press" "Excluded Apps, 1 app" || fail "the excluded apps could not be opened"
"$press" "Excluded Domains, 2 domains" || fail "the excluded domains could not be opened"
scroll_to 'push button' 'Remove e2e-excluded-tool' || fail "the excluded lists could not be scrolled into view"
sleep 0.5
picture "$wid" "$pictures/e2e-settings-exclusions.png"
start_compositor
screen_picture "$pictures/e2e-settings-exclusions-composited.png"
stop_compositor
"$press" "Sound Enabled" || fail "the sound switch could not be pressed"
wait_for 10 grep -qE '"drillSoundMuted": *true' "$prefs" || fail "sounds were not switched off"
scroll_to slider Volume || fail "the volume row could not be scrolled into view"
sleep 0.5
picture "$wid" "$pictures/e2e-settings-sounds-off.png"
start_compositor
screen_picture "$pictures/e2e-settings-sounds-off-composited.png"
stop_compositor

stop_program
echo "the Settings tab writes a switch, excludes an application and turns backups on; SIGTERM exits 0"
