#!/usr/bin/env bash
# The real application (onboarding done) and login forms typed into at the
# speed of a password manager's auto-type, in Qt and in GTK 3: the form moves
# the focus to its password field by itself once the user name holds six
# characters, and back once the password does, and is busy for 1.5 s after
# each move (GTK says where its focus went only after that). User name,
# password and Return are typed at once (every other round with the
# accessibility registry paused meanwhile), at 1, 3 and 10 ms a key (six rounds each) and at
# 30 ms (two rounds): no password character is stored, in a word, a replay or
# anywhere in the database. An editor's words typed afterwards are.
#   auto_type.sh <tarnwick> <capture_road> <privacy_window> <toolkit_window.py>
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1 road=$2 window=$3 gtk=$4
failure_details() { tail -20 "$program_log.err" 2>/dev/null || true; }

preferences

editor=$(open_window 'Tarnwick editor')
qt=$(open_window 'Tarnwick busy login' --advance-after 6 --busy-after-advance 1500)
/usr/bin/python3 "$gtk" 3 'Tarnwick GTK busy login' tarnwick-gtk-busy --advance-after 6 1500 >"$work/gtk.log" 2>&1 &
owned $!
wait_for 10 has_window 'Tarnwick GTK busy login' || { cat "$work/gtk.log"; fail "the GTK window did not appear"; }
gtk3=$(window_titled 'Tarnwick GTK busy login')

start_program
await_capture_and_window
wait_for 30 startup_settled || true

# In every other round the accessibility registry is paused while the keys
# go out: the toolkits' bridges hold each key until it answers, so the form
# takes its keys, and moves its focus, only after all of them were seen.
registry=$(accessibility_registry) || fail "the accessibility registry was not found"
at_exit '[ -z "${registry:-}" ] || kill -CONT "$registry"'
typed=0
for form in "$qt" "$gtk3"; do
    bring "$form"
    for delay in 1 1 1 1 1 1 3 3 3 3 3 3 10 10 10 10 10 10 30 30; do
        typed=$((typed + 1))
        round=$(printf '%02d' $typed)
        # "acct" and the round make the user name, "zqxp" and the round the
        # password, and Return sends the form, as auto-type does.
        # A registry that went away meanwhile was started again by the bus.
        if [ $((typed % 2)) -eq 1 ] && ! kill -STOP "$registry" 2>/dev/null; then
            registry=$(accessibility_registry) || fail "the accessibility registry was not found again"
            kill -STOP "$registry"
        fi
        xdotool type --delay $delay "acct${round}zqxp${round}"$'\n'
        [ $((typed % 2)) -eq 1 ] && { sleep 0.3; kill -CONT "$registry"; }
        sleep 3.5  # both of the form's busy spells over
    done
done

bring "$editor"
writes_from_here
xdotool type --delay 60 'closing line here '
wait_for 10 written || true

stored_listings
nothing_stored_matches 'zqx|xp[0-9]' "a password typed at auto-type speed"
for word in closing line here; do
    grep -qE "^word final=$word " "$work/words.txt" || fail "word '$word' not stored"
done
echo "no password character stored of $typed rounds typed at 1 to 30 ms a key into forms that move their focus and are busy (Qt, GTK 3); the editor's words were"
