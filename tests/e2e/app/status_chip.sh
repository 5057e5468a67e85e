#!/usr/bin/env bash
# Starts the real application with capture paused in its settings and reads
# the title bar's status chip through the accessibility tree: the capture
# coordinator posts the "Paused" chip to the program's chip centre and the
# main window's chip lane shows it.
set -euo pipefail
. "$(dirname "$0")/../lib/e2e.sh"
app=$1
names=$2
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
preferences '{"hasCompletedOnboarding": true, "captureIsPaused": true}'

start_program
wait_for 30 has_name Paused || fail "no \"Paused\" chip in the accessibility tree; names seen: $(tree | head -n 40)"
echo "the title bar shows the chip: $(tree | grep $'\tPaused$' | head -n 1)"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" || true
