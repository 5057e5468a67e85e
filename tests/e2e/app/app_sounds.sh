#!/usr/bin/env bash
# The real application with its keypress sounds on the test desktop, which has
# no sound device: the saved sound pack is loaded at start-up, a saved pack
# that no longer exists gives way to the first shipped pack (stored), and the
# program quits cleanly with the engine present.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1
failure_details() { tail -n 20 "$crumbs" 2>/dev/null || true; }

loaded=0  # pack loads seen so far
run_until_pack_loaded() {
    start_program
    wait_for 30 crumbs_above keypresssoundengine_preloaded_pack "$loaded" || fail "no sound pack was loaded at start-up"
    loaded=$((loaded + 1))
    grep 'keypresssoundengine_preloaded_pack' "$crumbs" | tail -n 1
    stop_program "SIGTERM with the sound engine present"
}

# A new user: nothing stored, our soft tactile pack with its key-release sounds.
run_until_pack_loaded
grep -q 'default_sound_count=5 up_sound_count=3 special_key_count=3 supports_key_up=1' "$crumbs" \
    || fail "the default pack's samples were not all loaded"
echo "new user: the default pack is loaded, quit cleanly"

# A saved pack that is gone: the first pack by brand and name takes its place.
grep -q '"selectedSoundPack":"tarnwick_soft_tactile"' "$prefs" || fail "the default pack was not stored: $(cat "$prefs")"
sed -i 's/"selectedSoundPack":"tarnwick_soft_tactile"/"selectedSoundPack":"gone_pack"/' "$prefs"
run_until_pack_loaded
grep -q '"selectedSoundPack":"tarnwick_crisp_linear"' "$prefs" \
    || fail "the vanished pack was not replaced by the first pack: $(cat "$prefs")"
echo "vanished pack: the first pack is loaded and stored, quit cleanly"
