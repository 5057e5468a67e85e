#!/usr/bin/env bash
# Export and import from the Settings tab of the real program over a stored
# history: the export asks for its passphrase twice and takes a path typed
# into the file dialog. Importing that file with a wrong passphrase (the
# sheet's Import clicked twice where it first stood: the error line moves it
# not), a copy cut inside its header, a copy cut in the middle and a copy with one byte flipped
# each shows its clear error in the passphrase sheet, as do a picture, an
# archive, a plain SQLite file, the program's own database, a link to
# /dev/zero, a file of zeros and a header nested 150,000 deep, which are no
# export; afterwards the database
# holds every word it held before, sound, and no safety copy was made. An
# export to a full disk says so in words; one killed in the middle leaves
# nothing once the program starts again; one while the data folder is full
# names the data folder.
# With SHOTS=folder, pictures of the sheet and the data card are kept there.
#   settings_transfer.sh <tarnwick> <history_fill> <capture_road> <accessible_names> <accessible_press> <window_shot>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 fill=$2 road=$3 names=$4 press=$5 shot=$6
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
passphrase="e2e export passphrase"
exported=$work/typing.tarnwick
mounted=
unmount_full() { [ -z "$mounted" ] || umount "$mounted"; }
at_exit unmount_full
# The stored words with their times, and the database's own check.
stored() { "$road" dump 2>/dev/null | awk '$1 == "word" { print $2, $NF } $1 == "integrity" { print }'; }

# Capture off: the paths typed into the file dialogs are not words to store.
preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
"$fill" fill 300 >/dev/null || fail "the history could not be stored"
stored >"$work/before.txt"
[ "$(grep -c '^final=' "$work/before.txt")" -eq 300 ] || { head "$work/before.txt"; fail "the history is not readable"; }
grep -qx 'integrity ok' "$work/before.txt" || fail "the stored history is not sound"

start_program
await_window
await_database
settings_by_key

# Export: the passphrase twice, then the path typed into the file dialog.
start_export() {  # path
    focus_window Tarnwick
    timeout 30 "$press" Export || fail "\"Export\" could not be pressed"
    passphrase_twice 'Set Export Passphrase' "$passphrase" export
    timeout 30 "$press" Export --in 'Set Export Passphrase' || fail "the sheet's \"Export\" could not be pressed"
    wait_for 10 has_window 'Export Typing Data' || fail "no file dialog for the export"
    focus_window 'Export Typing Data'
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
}
start_export "$exported"
wait_for 60 has_name Exported || fail "the export did not finish: $(tree | grep -iE 'export|error' | head)"
[ -s "$exported" ] || fail "no export file"
for word in $(grep -oE '^final=[a-z]{6,}' "$work/before.txt" | cut -d= -f2 | head -n 5); do
    grep -qaF "$word" "$exported" && fail "the export holds the word '$word' in the clear"
done
echo "export: passphrase twice, path typed, $(stat -c %s "$exported") bytes written"

# Each bad import: chosen in the file dialog, confirmed, its passphrase
# entered; the sheet shows the error and stays until cancelled.
head -c 12 "$exported" >"$work/cut.tarnwick"
head -c $(($(stat -c %s "$exported") / 2)) "$exported" >"$work/half.tarnwick"
cp "$exported" "$work/flipped.tarnwick"
size=$(stat -c %s "$exported")
offset=$((size - 40))
byte=$(od -An -tu1 -j "$offset" -N1 "$exported" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$work/flipped.tarnwick" bs=1 seek="$offset" conv=notrunc status=none
cmp -s "$exported" "$work/flipped.tarnwick" && fail "the byte was not flipped"

# The sheet's object of that role and name as the screen shows it: "x y w h".
sheet_object() {  # role name
    local sheet
    sheet=$(xdotool getwindowgeometry --shell "$(window_titled 'Enter Passphrase')" |
        awk -F= '$1 == "X" || $1 == "Y" || $1 == "WIDTH" || $1 == "HEIGHT" { printf "%s ", $2 }')
    tree --extents | awk -F'\t' -v sheet="$sheet" -v role="$1" -v name="$2" '
        BEGIN { split(sheet, s, " ") }
        $2 == role && $3 == name {
            split($4, b, " ")
            if (b[1] >= s[1] && b[2] >= s[2] && b[1] + b[3] <= s[1] + s[3] && b[2] + b[4] <= s[2] + s[4]) { print $4; exit }
        }'
}
sheet_import_button() { sheet_object 'push button' Import; }
# How often the program began an import, by its journal.
import_requests() { crumb_count 'database_backup_manager.import_started_for_file'; }

import_fails() {  # file passphrase expected-error [click]
    local file=$1 secret=$2 expected=$3 click=${4:-}
    focus_window Tarnwick
    timeout 30 "$press" Import || fail "\"Import\" could not be pressed"
    wait_for 10 has_window 'Import Typing Data' || fail "no file dialog for the import"
    focus_window 'Import Typing Data'
    xdotool key ctrl+a
    xdotool type --delay 10 "$file"
    xdotool key Return
    # xdotool matches titles as regular expressions.
    wait_for 10 has_window 'Replace current typing data\?' || fail "no replace confirmation for $file"
    timeout 30 "$press" Import --in 'Replace current typing data?' || fail "the confirmation's \"Import\" could not be pressed"
    wait_for 10 has_window 'Enter Passphrase' || fail "no import passphrase sheet"
    focus_window 'Enter Passphrase'
    xdotool type --delay 20 "$secret"
    if [ -n "$click" ]; then
        # Clicked where the button first stood, twice: the error line that
        # the first click brings moves nothing, so the second lands on the
        # button too and asks for the import again.
        local bx by bw bh before
        wait_for 10 prints_something sheet_import_button || fail "the sheet's Import button has no place on the screen"
        before=$(sheet_import_button)
        read -r bx by bw bh <<<"$before"
        xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
        wait_for 60 has_name "$expected" || fail "a click on Import did not show \"$expected\": $(tree | grep -iE 'passphrase|import' | head)"
        [ "$(sheet_import_button)" = "$before" ] || fail "the Import button moved from $before to $(sheet_import_button) when the error appeared"
        local asked
        asked=$(import_requests)
        xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
        wait_for 30 eval '[ "$(import_requests)" -gt "$asked" ]' ||
            fail "the second click at the button's first place did not reach it"
        wait_for 60 has_name "$expected" || fail "the second try did not show \"$expected\""
        echo "the error line moved no button: both clicks at $before reached Import"
    else
        timeout 30 "$press" Import --in 'Enter Passphrase' || fail "the sheet's \"Import\" could not be pressed"
        wait_for 60 has_name "$expected" || fail "\"$expected\" not shown for $file: $(tree | grep -iE 'passphrase|corrupt|import' | head)"
    fi
    has_window 'Enter Passphrase' || fail "the sheet closed on a failed import"
    if [ -n "${SHOTS:-}" ]; then
        mkdir -p "$SHOTS"
        local which=wrong
        [ "$secret" = "$passphrase" ] && which=right
        "$shot" 0 "$SHOTS/import-$(basename "$file" .tarnwick)-$which-passphrase.png" >/dev/null
    fi
    timeout 30 "$press" Cancel --in 'Enter Passphrase' || fail "the sheet's \"Cancel\" could not be pressed"
    wait_for 10 no_window 'Enter Passphrase' || fail "the sheet stayed open after Cancel"
    has_name Imported && fail "a failed import reported success"
    echo "import of $(basename "$file"): \"$expected\""
}
import_fails "$exported" "not the export passphrase" 'Incorrect passphrase\. Try again\.' click
import_fails "$work/cut.tarnwick" "$passphrase" 'The export file is incomplete or corrupted\.'
# The right passphrase opens the start of a file cut in the middle or
# changed: it is damaged, not the passphrase wrong.
import_fails "$work/half.tarnwick" "$passphrase" 'The export file is incomplete or corrupted\.'
import_fails "$work/flipped.tarnwick" "$passphrase" 'The export file is incomplete or corrupted\.'
import_fails "$work/half.tarnwick" "not the export passphrase" 'Incorrect passphrase\. Try again\.'

# An export to a full disk says so in words, naming the folder, and keeps nothing half-written there.
full=$work/full
mkdir -p "$full"
if mount -t tmpfs -o size=256k tmpfs "$full"; then
    mounted=$full
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
    start_export "$full/typing.tarnwick"
    wait_for 60 has_name "There is not enough free space in $full to export your typing history\\..*" \
        || fail "no words for the full disk: $(tree | grep -iE 'export|space|error|sqlite' | head)"
    tree | grep -iE 'sqlite|errno|error [0-9]' && fail "raw error text shown"
    if [ -n "${SHOTS:-}" ]; then  # the data card, where the message shows
        mkdir -p "$SHOTS"
        xdotool mousemove --window "$(window_titled Tarnwick)" 500 400 click --repeat 30 --delay 30 5
        sleep 0.5
        "$shot" 0 "$SHOTS/export-full-disk.png" >/dev/null
    fi
    [ -z "$(ls -A "$full" | grep -v '^filler$' || true)" ] || fail "a half-written export is left: $(ls -A "$full")"
    echo "export to a full disk: \"$(tree | grep -oE 'There is not enough free space.*' | head -n 1)\""
    umount "$full" && mounted=""
else
    echo "skipped: cannot mount a tmpfs"
fi

# Files that are no export at all say so, the program's own database among them.
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' >"$work/picture.png"
head -c 600 /dev/zero >>"$work/picture.png"
printf 'PK\003\004\024\0\0\0\010\0' >"$work/archive.zip"
head -c 600 /dev/zero >>"$work/archive.zip"
printf 'SQLite format 3\0' >"$work/plain.sqlite"
head -c 8176 /dev/zero >>"$work/plain.sqlite"
ln -s /dev/zero "$work/zero.tarnwick"
for file in "$work/picture.png" "$work/archive.zip" "$work/plain.sqlite" "$TARNWICK_HOME/data/tarnwick.sqlite" \
    "$work/zero.tarnwick"; do
    import_fails "$file" "$passphrase" 'This is not a valid Tarnwick export file\.'
done
# A file of zeros, and one whose header nests 150,000 deep: no export, or a damaged one.
head -c 4096 /dev/zero >"$work/zeros.tarnwick"
python3 -c 'import sys; h = b"{\"a\": " + b"[" * 150000 + b"]" * 150000 + b"}"
sys.stdout.buffer.write(len(h).to_bytes(4, "big") + h + bytes(64))' >"$work/nested.tarnwick"
# The first pictured without a compositor, the second with one.
import_fails "$work/zeros.tarnwick" "$passphrase" 'This file is not a Tarnwick export, or it is damaged\. Choose an export that Tarnwick made\.'
[ -z "${SHOTS:-}" ] || start_compositor
import_fails "$work/nested.tarnwick" "$passphrase" 'This file is not a Tarnwick export, or it is damaged\. Choose an export that Tarnwick made\.'
[ -z "${SHOTS:-}" ] || stop_compositor

stop_program

stored >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >/dev/null || {
    diff "$work/before.txt" "$work/after.txt" | head
    fail "the failed imports changed the stored words"
}
leftovers=$(find "$TARNWICK_HOME" \( -name 'import-safety' -o -name '*.pre-import*' \) 2>/dev/null)
[ -z "$leftovers" ] || fail "a failed import left a safety copy: $leftovers"
echo "every word still stored, the database sound, no safety copy"

# An export killed in the middle (a history of its own, large enough to take
# a while): the next launch removes its scratch image, its note and its
# half-written file.
use_home "$work/large"
preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
"$fill" fill 150000 >/dev/null || fail "the large history could not be stored"
start_program
await_window
await_database
settings_by_key
start_export "$work/big.tarnwick"
stop_half_written 60 "$app_pid" "$work/.big.tarnwick.*" || fail "the export was not caught writing"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
data=$TARNWICK_HOME/data
scratch() { { ls -A "$data"; ls -A "$work"; } | grep -E '\.sealed|^export-destination-|^\.big\.tarnwick\.' || true; }
[ -n "$(scratch)" ] || fail "the kill left nothing to clear"
echo "left by the kill: $(scratch | tr '\n' ' ')"
start_program
await_window
wait_for 30 crumbs_above database_ready "$e2e_opened_before" || fail "the database did not open after the kill"
[ -z "$(scratch)" ] || fail "the next launch left: $(scratch | tr '\n' ' ')"
[ ! -e "$work/big.tarnwick" ] || fail "a half-written export took the destination's name"
stop_program
contains "$("$road" dump 2>/dev/null)" -x 'integrity ok' || fail "the database is not sound after the kill"
echo "killed export: scratch image, note and half-written file gone at the next launch"

# An export while the data folder is full (a small file system of its own,
# filled once the program runs): the words name the data folder, where the
# export's scratch image and note go, not the roomy destination.
use_home "$work/tight"
mkdir -p "$TARNWICK_HOME/data"
if mount -t tmpfs -o size=48m tmpfs "$TARNWICK_HOME/data"; then
    mounted=$TARNWICK_HOME/data
    preferences '{"hasCompletedOnboarding": true, "captureEnabled": false}'
    start_program
    await_window
    await_database
    wait_for 30 startup_settled || true
    settings_by_key
    dd if=/dev/zero of="$mounted/filler" bs=4k 2>/dev/null || true
    start_export "$work/roomy.tarnwick"
    wait_for 60 has_name "There is not enough free space in $mounted to export your typing history\\..*" \
        || fail "the full data folder is not named: $(tree | grep -iE 'space|export|error' | head)"
    [ ! -e "$work/roomy.tarnwick" ] || fail "an export was written to the destination"
    echo "export with the data folder full: \"$(tree | grep -oE 'There is not enough free space.*' | head -n 1)\""
    rm -f "$mounted/filler"
    stop_program
    umount "$mounted" && mounted=""
else
    echo "skipped: cannot mount a tmpfs"
fi
