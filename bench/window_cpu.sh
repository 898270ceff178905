#!/usr/bin/env bash
# The processor time misedit takes while the mouse moves without pause over
# its 960 x 720 window, on a private Xvfb server (no GPU: the OpenGL
# renderer runs on Mesa's llvmpipe). Prints the share of one core, as the
# process's user and system time over the wall time of the motion.
#
#   bench/window_cpu.sh [MISEDIT] [SECONDS] [fullscreen]
#
# MISEDIT defaults to build/editor/misedit, SECONDS to 10. With
# "fullscreen" the window is switched to full screen (Alt+Enter) first.
# Needs Xvfb and xdotool (tools/deps.sh installs them) and
# build/tools/demo_assets/demo_assets for the folder's files.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MISEDIT="$(realpath "${1:-$ROOT/build/editor/misedit}")"
SECONDS_OF_MOTION="${2:-10}"
MODE="${3:-window}"
DEMO="${DEMO_ASSETS:-$ROOT/build/tools/demo_assets/demo_assets}"

work="$(mktemp -d)"
xvfb_pid=""
editor_pid=""
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$DEMO" "$work" >/dev/null

# Xvfb writes the display number it picked to the file descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work" && exec "$MISEDIT" >/dev/null 2>&1) &
editor_pid=$!
window=""
for _ in $(seq 200); do
  window="$(xdotool search --onlyvisible --name ' - misedit$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "window_cpu: no misedit window appeared" >&2; exit 1; }
xdotool windowmove "$window" 0 0 windowsize "$window" 960 720
if [ "$MODE" = fullscreen ]; then xdotool windowfocus "$window" key alt+Return; fi
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$editor_pid/stat"; }

# One xdotool run per second: 100 moves along a zigzag over the picture.
moves() {
  local args=() i
  for i in $(seq 0 99); do
    args+=(mousemove $((100 + (i * 7) % 760)) $((100 + (i * 13) % 520)) sleep 0.01)
  done
  xdotool "${args[@]}"
}

start_ticks=$(ticks)
start_ns=$(date +%s%N)
for _ in $(seq "$SECONDS_OF_MOTION"); do moves; done
end_ns=$(date +%s%N)
end_ticks=$(ticks)

hz=$(getconf CLK_TCK)
awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) -v mode="$MODE" \
  'BEGIN { printf "misedit CPU while the mouse moves (%s, 960x720): %.1f %% of one core over %.1f s\n", mode, 100 * t / hz / (ns / 1e9), ns / 1e9 }'
