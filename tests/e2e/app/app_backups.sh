#!/usr/bin/env bash
# Automatic backups in the real program: with backups turned on, a launch
# writes one encrypted backup into a folder only the user can open; a second
# launch the same day writes none; the backup opens with the passphrase and
# holds a sound database.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1
probe=$2
backups=$TARNWICK_HOME/data/backups
passphrase="e2e backup passphrase"
failure_details() { tail -n 20 "$crumbs" 2>/dev/null || true; }

backup_count() { find "$backups" -maxdepth 1 -name '*.tarnwick' 2>/dev/null | wc -l; }
# This launch's database is open (a loaded machine can take a second to get
# the program to main(), and the outcome may be a past one), the backup run
# has recorded its outcome in config.json and a backup is there.
backup_run_done() {
    crumbs_above database_ready "$e2e_opened_before" &&
        grep -q '"lastBackupDate"\|"lastError"' "$backups/config.json" 2>/dev/null && [ "$(backup_count)" -ge 1 ]
}

# Starts the program, waits until the backup run has recorded its outcome in
# config.json (or 30 s), and quits it.
launch_once() {
    start_program
    wait_for 30 backup_run_done || true
    sleep 1  # time for a second run, had one been queued, to write
    stop_program
}

"$probe" enable "$passphrase" || fail "backups could not be turned on"
[ "$(backup_count)" -eq 0 ] || fail "turning backups on made a backup"

launch_once
grep -q '"lastError"' "$backups/config.json" && fail "the run failed: $(cat "$backups/config.json")"
[ "$(backup_count)" -eq 1 ] || fail "expected one backup after the first launch, found $(backup_count)"
[ "$(stat -c %a "$backups")" = 700 ] || fail "the backups folder is $(stat -c %a "$backups"), not 700"
echo "first launch: one backup in a 0700 folder"

launch_once
[ "$(backup_count)" -eq 1 ] || fail "a second launch the same day made another backup ($(backup_count))"
echo "second launch: still one backup"

out=$("$probe" check "$passphrase") || fail "the backup does not open: $out"
echo "$out"
contains "$out" '^backups=1 mode=700$' || fail "unexpected listing: $out"
contains "$out" '^importable schema=[1-9]' || fail "the backup is not an importable database: $out"
"$probe" check "not the passphrase" >/dev/null 2>&1 && fail "a wrong passphrase opened the backup"
echo "the backup opens with the passphrase only"
