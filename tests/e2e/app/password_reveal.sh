#!/usr/bin/env bash
# The real application (onboarding done) and password fields that show what
# they hold while they keep the focus, as every "show password" button does:
# a Qt field and a GTK 3 field that show their text once they hold five
# characters, and a sign-in page in Firefox and in Chromium whose field shows
# its text once it holds eight, or when its button is clicked with the mouse.
# Each round types a password through the change and words after it, in the
# same field; the Qt and GTK rounds also empty and hide the field with Return
# and type on in it. Then the focus goes to the user name field and a word is
# typed at once. Nothing typed into a field that was a password field is
# stored, whatever it shows (not in the words, not in the replays, nowhere in
# the database); every word typed after the focus left it is, whole.
#   password_reveal.sh <tarnwick> <capture_road> <privacy_window> <toolkit_window.py> <sign-in page>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 gtk=$4 page=$5
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }
rounds=6 browser_rounds=3

preferences

editor=$(open_window 'Tarnwick editor')
qt=$(open_window 'Tarnwick reveal' --reveal-after 5)
/usr/bin/python3 "$gtk" 3 'Tarnwick GTK reveal' tarnwick-gtk-reveal --reveal-after 5 >"$work/gtk.log" 2>&1 &
owned $!
wait_for 10 has_window 'Tarnwick GTK reveal' || { cat "$work/gtk.log"; fail "the GTK window did not appear"; }
gtk3=$(window_titled 'Tarnwick GTK reveal')

# Fresh profiles in the scratch folder: nothing of the user's is read.
mkdir -p "$work/firefox"
cat >"$work/firefox/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
PREFS
url="file://$page?reveal=8"
GNOME_ACCESSIBILITY=1 firefox-esr --no-remote -profile "$work/firefox" "$url" >"$work/firefox.log" 2>&1 &
owned $!
chromium --user-data-dir="$work/chromium" --no-first-run --no-default-browser-check --no-sandbox \
    --disable-gpu --force-renderer-accessibility "$url" >"$work/chromium.log" 2>&1 &
owned $!
wait_for 60 has_window 'Sign in — Mozilla Firefox' || fail "Firefox did not show the page"
wait_for 60 has_window 'Sign in - Chromium' || fail "Chromium did not show the page"
firefox=$(window_titled 'Sign in — Mozilla Firefox')
chromium=$(window_titled 'Sign in - Chromium')

start_program
await_capture_and_window
wait_for 30 startup_settled || true

# toolkit_rounds <window id> <first word>: the focus starts in the user name
# field; Tab into the password field, five characters, the change, the rest
# and two words at once; Return hides it again, a word; Shift+Tab back to the
# user name and a word at once.
toolkit_rounds() {
    local round
    bring "$1"
    for round in $(seq -w 1 $rounds); do
        xdotool key Tab
        sleep 0.5  # a person's pause
        xdotool type --delay 40 "zqxabqvjw$round zqxafter$round zqxmore$round "
        xdotool key Return
        xdotool type --delay 40 "zqxstill$round "
        xdotool key shift+Tab
        xdotool type --delay 40 "$2 "
        sleep 0.8
    done
}
toolkit_rounds "$qt" maple
toolkit_rounds "$gtk3" cedar

# page_rounds <window id> <first word>: the user name field has the focus
# (the page gives it), then as above; the page shows the field after eight characters in the first rounds,
# and in the others after five, when its button is clicked.
page_rounds() {
    local round width height
    bring "$1"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    width=$WIDTH height=$HEIGHT
    for round in $(seq -w 1 $((2 * browser_rounds))); do
        xdotool key Tab
        sleep 0.5  # a person's pause
        if [ "$round" -le $browser_rounds ]; then
            xdotool type --delay 40 "zqxabqvjw$round zqxafter$round zqxmore$round "
        else
            xdotool type --delay 40 "zqxab"
            sleep 0.3
            xdotool mousemove --window "$1" $((width / 2)) $((height - 60)) click 1
            sleep 0.5
            xdotool type --delay 40 "qvjw$round zqxafter$round zqxmore$round "
        fi
        xdotool key shift+Tab
        # A browser's tree can say the old field still has the focus for a
        # moment after the key that moved it; a person's pause outlasts that.
        sleep 0.5
        xdotool type --delay 40 "$2 "
        sleep 0.8
    done
}
page_rounds "$firefox" birch
page_rounds "$chromium" aspen

bring "$editor"
writes_from_here
xdotool type --delay 60 'closing line here '
wait_for 10 written || true

stored_listings
# The password's letters after the change ("qvjw") and the words after it.
nothing_stored_matches 'zqx|qvjw' "something typed into a field that was a password field"
for expected in maple:$rounds cedar:$rounds birch:$((2 * browser_rounds)) aspen:$((2 * browser_rounds)); do
    word=${expected%:*}
    count=$(grep -c "^word final=$word " "$work/words.txt" || true)
    [ "$count" -eq "${expected#*:}" ] || {
        awk '{ print $2 }' "$work/words.txt" | tr '\n' ' '
        echo
        fail "$count of ${expected#*:} words '$word' typed after the focus left a revealed field were stored whole"
    }
done
for word in closing line here; do
    grep -qE "^word final=$word " "$work/words.txt" || fail "word '$word' not stored"
done
echo "nothing typed into a revealed password field was stored ($rounds rounds in Qt, $rounds in GTK 3, $((2 * browser_rounds)) in Firefox and in Chromium, half of them revealed by a click); every word typed after the focus left it was, whole"
