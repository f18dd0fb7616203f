#!/usr/bin/env bash
# The X11 pieces of scrolling capture on a real desktop: the frame stream reads the application
# through the overlay's hole, with a compositing manager and without one; pointer and wheel
# pass through the overlay; scroll events of other windows are seen; Return, keypad Enter and
# Escape are taken from the application while the capture runs; the accessibility reader finds
# the scrollable page under a point in Chromium.
source "$(dirname "$0")/lib.sh"

probe="${E2E_SCROLL_PLATFORM_PROBE:?E2E_SCROLL_PLATFORM_PROBE names the scroll platform probe}"
run_probe() {
    local mode="$1"
    shift
    E2E_COMMAND_TIMEOUT=60 e2e_run "$probe" "$@" >"$E2E_DIR/probe-$mode.out" 2>&1 ||
        { cat "$E2E_DIR/probe-$mode.out" >&2; e2e_fail "$mode: $(grep -m1 -E 'Failure|FAILED' "$E2E_DIR/probe-$mode.out")"; }
}

run_probe composited --gtest_filter='-*Accessibility*'

# A long page in Chromium, with the accessibility bus switched on (the browser exposes its pages
# only then).
if command -v chromium >/dev/null 2>&1; then
    {
        echo '<!doctype html><html><head><title>Rows</title></head><body style="margin:0">'
        for i in $(seq 0 199); do echo "<div style=\"height:40px;background:hsl($((i * 7 % 360)),60%,80%)\">Row $i</div>"; done
        echo '</body></html>'
    } >"$E2E_DIR/rows.html"
    e2e_run dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
        e2e_fail "the accessibility bus could not be switched on"
    chromium --no-sandbox --force-renderer-accessibility --user-data-dir="$E2E_DIR/chromium" --no-first-run \
        --disable-gpu --window-position=0,0 --window-size=1000,800 "file://$E2E_DIR/rows.html" \
        >"$E2E_DIR/chromium.out" 2>&1 &
    E2E_PIDS+=($!)
    export E2E_CHROMIUM_PID=$!
    run_probe accessibility --gtest_filter='*Accessibility*'
    _e2e_stop_pid "$E2E_CHROMIUM_PID"
    unset E2E_CHROMIUM_PID
else
    e2e_log "chromium is missing: the accessibility check is skipped (run scripts/setup)"
fi

# Without a compositing manager: stop the one this test started.
for pid in "${E2E_PIDS[@]}"; do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = xcompmgr ] && kill "$pid"
done
sleep 0.5
run_probe uncomposited --gtest_filter='*FramesShowTheApplication*'
e2e_pass
