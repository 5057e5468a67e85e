#!/usr/bin/env bash
# A backups/config.json that is not the backups' settings (its switch a word)
# in the real program: the Settings tab says which file is damaged in the
# program's words, a launch keeps it and the backup beside it as they are, and
# Auto-Backup turned on again with a passphrase writes it anew and clears the
# message. Pictures without and with a compositor
# (e2e-backup-settings-damaged*.png); SIGTERM exits 0.
#   backup_settings_damaged.sh <tarnwick> <accessible_names> <accessible_press> <window_shot> <picture dir>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 names=$2 press=$3 shot=$4 pictures=$5
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
passphrase="e2e backup passphrase"
backups=$TARNWICK_HOME/data/backups
config=$backups/config.json
message="The backup settings file $config is damaged. Turn automatic backups on again to write it anew."
damaged='{"autoBackupEnabled": "yes", "argon2_memory_kb": 65536, "argon2_iterations": 3, "argon2_parallelism": 1, "salt": "AAAAAAAAAAAAAAAAAAAAAA=="}'

mkdir -p "$pictures" "$backups"
chmod 700 "$backups"
preferences
printf '%s\n' "$damaged" >"$config"
printf 'an older backup\n' >"$backups/tarnwick-backup-old.tarnwick"

start_program
await_window
await_database
settings_by_key
wait_for 15 has_name "$(printf '%s' "$message" | sed 's/[.[\*^$/]/\\&/g')" ||
    fail "the tab does not name the damaged file: $(tree | grep -iE 'backup|json' | head)"
tree | grep -q 'json\.exception' && fail "the tab shows the parser's own words"
[ "$(cat "$config")" = "$damaged" ] || fail "the damaged file was changed: $(cat "$config")"
[ -f "$backups/tarnwick-backup-old.tarnwick" ] || fail "the older backup is gone"

wid=$(window_titled Tarnwick)
scroll_to label "$message" || fail "the message could not be scrolled into view"
sleep 0.3
"$shot" "$wid" "$pictures/e2e-backup-settings-damaged.png" >/dev/null || fail "no picture of the tab"
start_compositor
"$shot" "$wid" "$pictures/e2e-backup-settings-damaged-composited.png" >/dev/null ||
    fail "no composited picture of the tab"
stop_compositor

# On again: the passphrase twice, and the file is written anew.
backups_on "$passphrase" "$config"
wait_for 15 eval '! tree | grep -qF "is damaged"' || fail "the message stayed after the file was written anew"
[ -f "$backups/tarnwick-backup-old.tarnwick" ] || fail "the older backup is gone"
stop_program
echo "a damaged backup settings file is named, kept, and written anew by turning backups on; SIGTERM exits 0"
