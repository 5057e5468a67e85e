#!/usr/bin/env bash
# The real application with its keypress sounds on the test desktop, which has
# no sound device: the saved sound pack is loaded at start-up, a saved pack
# that no longer exists gives way to the first shipped pack (stored), and the
# program quits cleanly with the engine present.
set -euo pipefail
app=$1
home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export TARNWICK_HOME=$home
crumbs=$home/state/Diagnostics/breadcrumbs.log
preferences=$home/config/preferences.json

fail() { echo "FAIL: $*"; [ -f "$crumbs" ] && tail -n 20 "$crumbs"; exit 1; }

wait_for_exit() {  # pid -> exit status, or 124 after 10 s
    local waited=$1
    for _ in $(seq 1 100); do
        kill -0 "$waited" 2>/dev/null || { wait "$waited"; return $?; }
        sleep 0.1
    done
    kill -9 "$waited" 2>/dev/null
    return 124
}

loaded=0  # pack loads seen so far
run_until_pack_loaded() {
    "$app" & pid=$!
    for _ in $(seq 1 300); do
        [ "$(grep -c 'keypresssoundengine_preloaded_pack' "$crumbs" 2>/dev/null)" -gt "$loaded" ] && break
        sleep 0.1
    done
    [ "$(grep -c 'keypresssoundengine_preloaded_pack' "$crumbs" 2>/dev/null)" -gt "$loaded" ] \
        || fail "no sound pack was loaded at start-up"
    loaded=$((loaded + 1))
    grep 'keypresssoundengine_preloaded_pack' "$crumbs" | tail -n 1
    kill -TERM "$pid"
    local status=0
    wait_for_exit "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status on SIGTERM with the sound engine present"
}

# A new user: nothing stored, our soft tactile pack with its key-release sounds.
run_until_pack_loaded
grep -q 'default_sound_count=5 up_sound_count=3 special_key_count=3 supports_key_up=1' "$crumbs" \
    || fail "the default pack's samples were not all loaded"
echo "new user: the default pack is loaded, quit cleanly"

# A saved pack that is gone: the first pack by brand and name takes its place.
grep -q '"selectedSoundPack":"tarnwick_soft_tactile"' "$preferences" || fail "the default pack was not stored: $(cat "$preferences")"
sed -i 's/"selectedSoundPack":"tarnwick_soft_tactile"/"selectedSoundPack":"gone_pack"/' "$preferences"
run_until_pack_loaded
grep -q '"selectedSoundPack":"tarnwick_crisp_linear"' "$preferences" \
    || fail "the vanished pack was not replaced by the first pack: $(cat "$preferences")"
echo "vanished pack: the first pack is loaded and stored, quit cleanly"
