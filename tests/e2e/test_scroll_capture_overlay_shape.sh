#!/usr/bin/env bash
# While a scrolling capture runs the overlay shows only its frame, size label and toolbar: the
# live desktop is seen everywhere else, not veiled (with a compositing manager) nor black
# (without one). A selection wider than the page is aligned narrower, which moves the toolbar:
# it is still drawn whole under the panel that takes its clicks. E2E_COMPOSITOR=0 runs it
# without the compositing manager; E2E_SHOTS=DIR keeps screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"
scroll_rows_page 400 "$E2E_DIR/rows.html"
capture_set_background 2560 1440
scroll_open_page "$E2E_DIR/rows.html" 1000 1380
capture_start

capture_open_overlay
# Past the page's right edge: the capture aligns the selection to the page.
e2e_drag 300 100 1500 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
e2e_wait_for 10 scroll_window_with_role tarnix-scroll-capture-control || e2e_fail "no control panel"
sleep 1
shot="$shots/overlay-shape-${E2E_COMPOSITOR:-1}.png"
e2e_run import -window root "$shot"

# The desktop beside the page, away from the selection and the panels: the background itself.
for point in "2000 300" "2400 1000" "1600 1400"; do
    set -- $point
    seen="$(e2e_pixel "$shot" "$1" "$2")"
    want="$(e2e_pixel "$E2E_DIR/background.png" "$1" "$2")"
    [ "$seen" = "$want" ] || e2e_fail "the desktop at $1,$2 shows $seen instead of $want during the capture"
done

# The toolbar under the control panel: its light panel, not the page or black.
panel="$(scroll_window_with_role tarnix-scroll-capture-control)"
eval "$(xdotool getwindowgeometry --shell "$panel")"
light="$(e2e_run convert "$shot" -crop "$((WIDTH - 8))x$((HEIGHT - 8))+$((X + 4))+$((Y + 4))" +repage \
    -colorspace Gray -threshold 80% -format '%[fx:mean]' info:)"
e2e_log "toolbar at ${WIDTH}x${HEIGHT}+$X+$Y, light share $light"
awk -v l="$light" 'BEGIN { exit !(l > 0.6) }' || e2e_fail "the toolbar is not drawn whole (light share $light), see $shot"
e2e_pass "desktop shown, toolbar whole"
