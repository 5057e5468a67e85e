# shellcheck shell=bash
# Sourced by end-to-end scripts. activate_window <window id>: makes the window
# the desktop's active window (_NET_ACTIVE_WINDOW) and waits until it is. A
# window manager busy mapping a new window ignores the request, so it is asked
# again, for up to 10 s; only then is the keyboard focus set directly, as the
# last resort, and the call fails.
activate_window() {
    local wid=$1
    for _ in $(seq 1 40); do
        xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ] && return 0
        sleep 0.25
    done
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    return 1
}
