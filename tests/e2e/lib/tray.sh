# shellcheck shell=bash
# shellcheck disable=SC2034  # trayer_pid is read by the scripts
# Part of e2e.sh: a tray host (trayer) on the test desktop, the program's icon
# in it and the popup the icon opens.

# start_trayer: a tray host at the screen's top right; its process in trayer_pid.
start_trayer() {
    trayer --edge top --align right --widthtype pixel --width 120 --height 32 --SetDockType true \
        --transparent false >/dev/null 2>&1 &
    trayer_pid=$!
    owned "$trayer_pid"
    wait_for 10 has_panel || fail "trayer did not start"
}
has_panel() { xdotool search --name '^panel$' >/dev/null 2>&1; }
# The icon's window inside trayer's panel, once it is mapped there, as "x y width height".
tray_icon_geometry() {
    local panel icon geometry
    panel=$(xdotool search --name '^panel$' | head -n 1)
    read -r icon geometry < <(xwininfo -tree -id "$panel" | awk '/"Tarnwick": \("tarnwick"/ {
        split($(NF-1), size, /[x+]/); split($NF, at, "+"); print $1, at[2], at[3], size[1], size[2]; exit }') || return 0
    contains "$(xwininfo -id "$icon" 2>/dev/null)" 'Map State: IsViewable' && echo "$geometry"
    return 0
}
# click_tray_icon: a mouse click in the middle of the icon.
click_tray_icon() {
    local x y w h
    read -r x y w h < <(tray_icon_geometry) || fail "no tray icon"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
# The popup: the program's window 280 pixels wide; its id.
popup_id() {
    local id
    for id in $(xdotool search --onlyvisible --class '^tarnwick$' 2>/dev/null); do
        contains "$(xwininfo -id "$id")" 'Width: 280$' && { echo "$id"; return 0; }
    done
    return 1
}
popup_shown() { popup_id >/dev/null; }
