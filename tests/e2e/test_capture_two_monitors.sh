#!/usr/bin/env bash
# Two monitors side by side (one X screen split into two RandR monitors): a selection across
# the seam is saved whole and exact, a drag into the left monitor's bottom-right corner takes
# its last row and column in, and the full-screen preview goes to the monitor under the
# pointer.
E2E_SCREEN_GEOMETRY=3840x1080x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null 2>&1 ||
    e2e_fail "cannot define the left monitor"
e2e_run xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null 2>&1 ||
    e2e_fail "cannot define the right monitor"
[ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] || e2e_fail "not two monitors: $(xrandr --listmonitors)"

capture_set_background 3840 1080
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
capture_start

capture_open_overlay
e2e_drag 1800 400 2100 600
e2e_key ctrl+s
e2e_wait_for 10 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "nothing saved after Ctrl+S"
capture_expect_crop "$(ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png)" 300 200 1800 400
e2e_log_has '"region_capture_desktop_snapshot_ready","metadata":{"height":"1080","width":"3840"}' ||
    e2e_fail "the frozen desktop does not cover both monitors"

capture_open_overlay
e2e_drag 1700 900 1919 1079
e2e_key ctrl+c
e2e_wait_for 10 e2e_clipboard_png "$E2E_DIR/corner.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
capture_expect_crop "$E2E_DIR/corner.png" 220 180 1700 900

preview_x() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        xwininfo -id "$id" | awk '/Width: 320/ {found=1} /Absolute upper-left X/ {x=$NF} END {if (found) print x}'
    done | head -n 1
}
e2e_run xdotool mousemove --sync 500 500
e2e_key ctrl+shift+1
e2e_wait_for 5 e2e_tarnix_visible_windows_exist || e2e_fail "no preview"
preview_shown() { [ -n "$(preview_x)" ]; }
e2e_wait_for 5 preview_shown || e2e_fail "no preview window"
x="$(preview_x)"
[ "$x" = "1580" ] || e2e_fail "the preview is at x=$x, not in the left monitor's corner (1580)"
e2e_pass
