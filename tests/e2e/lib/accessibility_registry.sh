# shellcheck shell=bash
# Sourced by end-to-end scripts. accessibility_registry: prints the process id
# of the accessibility bus's registry (which toolkits' bridges ask about every
# key), trying for up to 10 s; fails when there is none. Scripts stop it with
# SIGSTOP to play a registry starved on a loaded desktop.
accessibility_registry() {
    local bus pid=""
    for _ in $(seq 1 50); do
        bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            2>/dev/null | tr -d ' ' || true)
        [ -n "$bus" ] && pid=$(dbus-send --bus="$bus" --print-reply=literal --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry \
            2>/dev/null | awk '{print $2}' || true)
        [ -n "$pid" ] && { echo "$pid"; return 0; }
        sleep 0.2
    done
    return 1
}
