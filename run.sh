#!/usr/bin/env bash
# Builds the tool set and starts the mission editor in demo/, on our demo
# block set and missions (written there only when missing, so missions saved
# in demo/ are kept).
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it shows the
# editor at work instead: a short session on a virtual display (Xvfb), driven
# with real input events, in a copy of the demo files (demo/session/), and a
# screenshot in demo/misedit.png. Ends with the editor's exit code.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target misedit demo_assets >/dev/null

mkdir -p demo
build/tools/demo_assets/demo_assets demo >/dev/null
editor="$PWD/build/editor/misedit"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd demo
  exec "$editor"
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are not set): running a short session on a virtual display."

session=demo/session
mkdir -p "$session"
cp demo/BLOCKS.BIN demo/MISSION.MLX "$session/"

xvfb_log=$(mktemp)
xvfb_pid=""
editor_pid=""
cleanup() {
  if [ -n "$editor_pid" ] && kill -0 "$editor_pid" 2>/dev/null; then kill "$editor_pid"; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -f "$xvfb_log"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes clients.
exec {xvfb_out}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$xvfb_log")
xvfb_pid=$!
if ! read -r -t 20 -u "$xvfb_out" display_number; then
  echo "Xvfb did not start:" >&2
  cat "$xvfb_log" >&2
  exit 1
fi
export DISPLAY=":$display_number"

(cd "$session" && exec "$editor") &
editor_pid=$!

window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name ' - misedit$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
if [ -z "$window" ]; then
  echo "The editor's window did not appear." >&2
  exit 1
fi
sleep 0.3
xdotool windowfocus --sync "$window"

# The window is 960 x 720 on this screen: canvas pixel (x, y) is shown
# around window pixel (3x + 1, (2y + 1) * 720 / 400).
click() {  # canvas x, canvas y, button
  xdotool mousemove --window "$window" $((3 * $1 + 1)) $(((2 * $2 + 1) * 720 / 400)) click "$3"
  sleep 0.1
}
keys() {
  xdotool key --delay 40 "$@"
  sleep 0.1
}

click 172 188 1                          # pick the bomb on the block row
click 28 124 1; click 60 124 1           # two bombs in the air
click 236 188 1                          # pick the star
click 44 76 1                            # a star above them
click 76 180 3                           # empty a cell of the floor
keys w b plus plus plus r p              # wider, bombs on, countdown 3, single 5, speed 2
keys z                                   # save
xdotool mousemove --window "$window" 300 400
sleep 0.5
import -silent -window "$window" -depth 8 demo/misedit.png
keys Escape

status=0
wait "$editor_pid" || status=$?
editor_pid=""
echo "Screenshot: $PWD/demo/misedit.png"
echo "The session's saved missions: $PWD/$session/MISSION.MLX"
exit "$status"
