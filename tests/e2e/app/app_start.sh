# Sourced by end-to-end scripts that start the real program: waits until its
# capture is in place and its window is up. Needs TARNWICK_HOME and the
# script's own fail().

# A command that fails outside a check ends the script (set -e) without a
# word; this says which one it was.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" exited with $?"' ERR

# prints_something <command...>: true once the command prints anything. A
# wait loop is handed this, not "$(command)", which would expand only once.
prints_something() { [ -n "$("$@")" ]; }

# await_capture_and_window: the key source logs when it is in place; the window
# comes up once capture runs, so typing starts after it and it takes no focus
# from the test window mid-word.
await_capture_and_window() {
    local crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
    for _ in $(seq 1 600); do
        grep -q 'tap_created_successfully' "$crumbs" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'tap_created_successfully' "$crumbs" || fail "capture did not start"
    for _ in $(seq 1 300); do
        xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1 || fail "the window did not appear"
}
