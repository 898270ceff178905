#!/usr/bin/env bash
# misedit's resident memory and threads under Xvfb, where no GPU is: read
# from /proc/PID/status two seconds after its window appears. Targets: at
# most 40 MiB resident (VmRSS) and at most 4 threads. Also says whether
# OpenGL's software rasteriser is mapped into the process (it must not be:
# without a GPU the editor draws through the window's framebuffer).
#
# Usage: bench/misedit_memory.sh   (uses build/editor/misedit; needs Xvfb and
# xdotool)
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
MISEDIT=$ROOT/build/editor/misedit
DEMO_ASSETS=$ROOT/build/tools/demo_assets/demo_assets
for t in Xvfb xdotool; do
    command -v "$t" >/dev/null 2>&1 || { echo "misedit_memory.sh: $t is missing" >&2; exit 2; }
done
[ -x "$MISEDIT" ] || cmake --build build --target misedit -j >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt-memory.XXXXXX")
XVFB_PID=
EDITOR_PID=
cleanup() {
    if [ -n "$EDITOR_PID" ]; then kill "$EDITOR_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "misedit_memory.sh: $*" >&2
    exit 1
}
# shellcheck source=bench/editor_on_xvfb.sh
. "$ROOT/bench/editor_on_xvfb.sh"

start_editor_on_xvfb
sleep 2

rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$EDITOR_PID/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$EDITOR_PID/status")
if grep -qE 'swrast|llvmpipe|libLLVM|libgallium' "/proc/$EDITOR_PID/maps"; then gl=yes; else gl=no; fi
xdotool mousemove --window "$window" 100 100
xdotool key Escape 2>/dev/null || true
wait "$EDITOR_PID" || true
EDITOR_PID=

printf 'misedit under Xvfb: %d KiB resident (<= 40960 KiB: %s), %d threads (<= 4: %s), software GL loaded: %s\n' \
    "$rss" "$( [ "$rss" -le 40960 ] && echo met || echo MISSED)" \
    "$threads" "$( [ "$threads" -le 4 ] && echo met || echo MISSED)" "$gl"
