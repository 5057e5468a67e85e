# Sourced by the end-to-end scripts that press the real program's keys: starts
# it on a data folder of its own, reads what its window shows through the
# accessibility tree and looks at the key hint badges' pixels. Needs $app and
# $names; teal_in needs $teal.

work=$(mktemp -d)
export TARNWICK_HOME=$work/home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
crumbs=$TARNWICK_HOME/state/Diagnostics/breadcrumbs.log
app_pid=
wid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    xdotool keyup ctrl 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$crumbs" 2>/dev/null || true; tail -20 "$work/app.err" 2>/dev/null || true; exit 1; }
# preferences [<json>]: onboarding done; by default past the baseline days too.
preferences() {
    local json=${1:-}
    [ -n "$json" ] || json='{"hasCompletedOnboarding": true, "baseline_cold_start_completed_at_ms": 1}'
    mkdir -p "$TARNWICK_HOME/config"
    printf '%s\n' "$json" >"$TARNWICK_HOME/config/preferences.json"
}

wait_for() {  # wait_for <seconds> <command...>
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# Never fails, so that a reader that stops early does not fail the pipe.
tree() { "$names" 2>/dev/null || true; }
showing() { "$names" --showing 2>/dev/null || true; }
shows() { showing | grep -qE $'\t'"$1"'$'; }
# The title of the shown tab: the toolbar's, the first of the seven titles on screen.
shown_tab() {
    showing | awk -F'\t' '$2 == "label" && $3 ~ /^(Dashboard|Insights|Keyboard|Words|Trends|Training|Settings)$/ { print $3; exit }'
}
tab_is() { [ "$(shown_tab)" = "$1" ]; }
# The text a drill's typing surface shows; empty while no drill is on screen.
drill_text() { showing | awk -F'\t' '$2 == "paragraph" { print $3; exit }'; }
drill_shown() { [ -n "$(drill_text)" ]; }
# "x y w h" on the screen of the first object with this role and name.
extents() { "$names" --extents 2>/dev/null | awk -F'\t' -v role="$1" -v name="$2" '$2 == role && $3 == name { print $4; exit }' || true; }
# The badge-teal pixels of a screen rectangle; a fifth argument keeps it as a picture.
teal_in() { "$teal" "$@" | awk '{ print $2 }'; }

launch() {
    "$app" >>"$work/app.out" 2>>"$work/app.err" & app_pid=$!
    wid=
    for _ in $(seq 1 300); do
        wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "the window did not appear"
    xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
    sleep 0.3
}
quit() {
    kill -TERM "$app_pid"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "SIGTERM exit status $status"
}
