#!/usr/bin/env bash
# Automatic backups in the real program: with backups turned on, a launch
# writes one encrypted backup into a folder only the user can open; a second
# launch the same day writes none; the backup opens with the passphrase and
# holds a sound database.
set -euo pipefail
app=$1
probe=$2
home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export TARNWICK_HOME=$home
crumbs=$home/state/Diagnostics/breadcrumbs.log
backups=$home/data/backups
passphrase="e2e backup passphrase"

fail() { echo "FAIL: $*"; [ -f "$crumbs" ] && tail -n 20 "$crumbs"; exit 1; }

wait_for_exit() {  # pid -> exit status, or 124 after 20 s
    local waited=$1
    for _ in $(seq 1 200); do
        kill -0 "$waited" 2>/dev/null || { wait "$waited"; return $?; }
        sleep 0.1
    done
    kill -9 "$waited" 2>/dev/null
    return 124
}

backup_count() { find "$backups" -maxdepth 1 -name '*.tarnwick' 2>/dev/null | wc -l; }

# Starts the program, waits until the backup run has recorded its outcome in
# config.json (or 30 s), and quits it.
launch_once() {
    local opened
    opened=$(grep -c database_ready "$crumbs" 2>/dev/null || true)
    "$app" & pid=$!
    # This launch's own database open first: a loaded machine can take a
    # second to get the program to main(), and the outcome may be a past one.
    for _ in $(seq 1 300); do
        [ "$(grep -c database_ready "$crumbs" 2>/dev/null || true)" -gt "${opened:-0}" ] \
            && grep -q '"lastBackupDate"\|"lastError"' "$backups/config.json" 2>/dev/null \
            && [ "$(backup_count)" -ge 1 ] && break
        sleep 0.1
    done
    sleep 1  # a second run, had one been queued, would have written by now
    kill -TERM "$pid"
    local status=0
    wait_for_exit "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status on SIGTERM"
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
echo "$out" | grep -q '^backups=1 mode=700$' || fail "unexpected listing: $out"
echo "$out" | grep -q '^importable schema=[1-9]' || fail "the backup is not an importable database: $out"
"$probe" check "not the passphrase" >/dev/null 2>&1 && fail "a wrong passphrase opened the backup"
echo "the backup opens with the passphrase only"
