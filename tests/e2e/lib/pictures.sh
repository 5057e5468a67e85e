# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # $shot and $teal are the script's
# Part of e2e.sh: pictures of the screen with $shot (window_shot), taken once
# the screen is at rest, the badge-teal pixels with $teal (teal_pixels), and a
# compositor for the pictures that need one.

# teal_in <x> <y> <w> <h> [<file>]: the badge-teal pixels of a screen
# rectangle ($teal: teal_pixels); a fifth argument keeps it as a picture.
teal_in() { "$teal" "$@" | awk '{ print $2 }'; }

# picture <window id> <file>: a picture of the window (0: the whole screen).
picture() { "$shot" "$1" "$2" >/dev/null || fail "no picture of the window ($2)"; }
screen_picture() { "$shot" 0 "$1" >/dev/null || fail "no picture of the screen ($1)"; }

# still_picture <file> <command...>: the command, handed a file to write as its
# last argument (picture <window id>, screen_picture, a script's own), takes
# the same picture twice, 0.5 s apart: what the screen plays is over, however
# late a loaded machine runs it. The second is kept as <file> (none when the
# command failed). For wait_for.
still_picture() {
    local file=$1
    shift
    rm -f "$file"
    "$@" "$work/still.png" >/dev/null || return 1
    sleep 0.5
    "$@" "$file" >/dev/null || return 1
    cmp -s "$work/still.png" "$file"
}

# start_compositor [<xcompmgr options>]: a compositor runs once it holds the
# screen's compositing selection (its window "xcompmgr"); its first frame follows.
# shellcheck disable=SC2120
start_compositor() {
    xcompmgr "$@" >/dev/null 2>&1 &
    compositor=$!
    owned "$compositor"
    wait_for 10 compositing || fail "xcompmgr did not start"
    sleep 0.5  # its first frame
}
compositing() { contains "$(xwininfo -root -tree 2>/dev/null)" -F '"xcompmgr"'; }
stop_compositor() {
    kill "$compositor" 2>/dev/null || true
    wait "$compositor" 2>/dev/null || true
    wait_for 10 eval '! compositing' || fail "xcompmgr did not stop"
}
