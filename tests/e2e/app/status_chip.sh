#!/usr/bin/env bash
# Starts the real application with capture paused in its settings and reads
# the title bar's status chip through the accessibility tree: the capture
# coordinator posts the "Paused" chip to the program's chip centre and the
# main window's chip lane shows it.
set -euo pipefail
app=$1
names=$2
home=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export TARNWICK_HOME=$home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$home/config"
cat > "$home/config/preferences.json" <<'JSON'
{"hasCompletedOnboarding": true, "captureIsPaused": true}
JSON

"$app" & pid=$!
for _ in $(seq 1 150); do
    if "$names" 2>/dev/null | grep -q $'\tPaused$'; then
        echo "the title bar shows the chip: $("$names" | grep $'\tPaused$' | head -n 1)"
        kill -TERM "$pid"
        wait "$pid" || true
        pid=
        exit 0
    fi
    sleep 0.2
done
echo "FAIL: no \"Paused\" chip in the accessibility tree; names seen:"
"$names" | head -n 40 || true
exit 1
