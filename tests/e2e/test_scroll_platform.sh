#!/usr/bin/env bash
# The X11 pieces of scrolling capture on a real desktop: the frame stream reads the application
# through the overlay's hole, with a compositing manager and without one; pointer and wheel
# pass through the overlay; scroll events of other windows are seen; Return, keypad Enter and
# Escape are taken from the application while the capture runs.
source "$(dirname "$0")/lib.sh"

probe="${E2E_SCROLL_PLATFORM_PROBE:?E2E_SCROLL_PLATFORM_PROBE names the scroll platform probe}"
run_probe() {
    local mode="$1"
    shift
    E2E_COMMAND_TIMEOUT=60 e2e_run "$probe" "$@" >"$E2E_DIR/probe-$mode.out" 2>&1 ||
        { cat "$E2E_DIR/probe-$mode.out" >&2; e2e_fail "$mode: $(grep -m1 -E 'Failure|FAILED' "$E2E_DIR/probe-$mode.out")"; }
}

run_probe composited

# Without a compositing manager: stop the one this test started.
for pid in "${E2E_PIDS[@]}"; do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = xcompmgr ] && kill "$pid"
done
sleep 0.5
run_probe uncomposited --gtest_filter='*FramesShowTheApplication*'
e2e_pass
