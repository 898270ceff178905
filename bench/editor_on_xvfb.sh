# Sourced by the benches that time or measure the editor in a window:
# start_editor_on_xvfb writes the demo files (or noise for BLOCKS.BIN) into
# $WORK/editor, starts Xvfb on a free display and the editor there, and
# waits for its window. Sets XVFB_PID, EDITOR_PID, DISPLAY and `window`;
# the caller's cleanup kills the two and its `fail` reports.
# Needs WORK, MISEDIT and DEMO_ASSETS.
start_editor_on_xvfb() {
    mkdir "$WORK/editor"
    if [ -x "$DEMO_ASSETS" ]; then
        "$DEMO_ASSETS" "$WORK/editor" >/dev/null
    else
        head -c 512 /dev/urandom >"$WORK/editor/BLOCKS.BIN"
    fi
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start"
    export DISPLAY=:$(head -n 1 "$WORK/display")

    (cd "$WORK/editor" && exec "$MISEDIT" >/dev/null) &
    EDITOR_PID=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name ' - misedit$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the editor's window did not appear"
}
