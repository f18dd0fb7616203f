#!/usr/bin/env bash
# Ctrl+Shift+1 takes a full-screen image and shows its preview, with rounded corners, 20 points
# in from the bottom-right corner; the preview's Copy puts the whole desktop on the clipboard, and the
# preview of the first capture is not part of the second image; a paste after tarnix quit
# does not hang.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# The preview among tarnix's windows (the hot key's shortcut bubble is one too): 320 wide.
preview_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        xwininfo -id "$id" | grep -q "Width: 320" && echo "$id" && return 0
    done
    return 1
}

capture_set_background 2560 1440
capture_start
e2e_key ctrl+shift+1
e2e_wait_for_log 5 '"full_screen_capture_completed"' || e2e_fail "no full_screen_capture_completed after Ctrl+Shift+1"
e2e_log_has '"full_screen_capture_completed","metadata":{"height":"1440","width":"2560"}' ||
    e2e_fail "the full-screen image is not 2560x1440"
e2e_wait_for 5 preview_window || e2e_fail "no preview"
sleep 0.3
preview="$(preview_window)"
geometry="$(xwininfo -id "$preview" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+"x"+"y}')"
[ "$geometry" = "320x180+2220+1240" ] || e2e_fail "the preview is at $geometry, not 320x180+2220+1240"
e2e_screenshot "$E2E_DIR/with-preview.png"
# Rounded corners (6 points) with the contents masked to them: each corner pixel of the preview
# shows the desktop behind it.
for corner in "2220 1240" "2539 1240" "2220 1419" "2539 1419"; do
    read -r cx cy <<<"$corner"
    shown="$(e2e_pixel "$E2E_DIR/with-preview.png" "$cx" "$cy")"
    desktop="$(e2e_pixel "$E2E_DIR/background.png" "$cx" "$cy")"
    [ "$shown" = "$desktop" ] || e2e_fail "the preview's corner at $cx,$cy shows $shown, not the desktop's $desktop"
done

# A second capture while the first preview is shown: the new image has the bare desktop
# where the old preview was.
e2e_key ctrl+shift+1
e2e_wait_for 5 sh -c "[ \$(grep -c full_screen_capture_completed '$E2E_LOG_FILE') -ge 2 ]" || e2e_fail "no second capture"
sleep 0.3
preview="$(preview_window)"
[ -n "$preview" ] || e2e_fail "no preview after the second capture"
# Copy from the preview's context menu: Show Toolbar, Pin Image, Copy Image ...
e2e_run xdotool mousemove --sync 2380 1330 click 3
sleep 0.5
e2e_key Down Down Down Return
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "Copy Image put nothing on the clipboard"
capture_expect_crop "$E2E_DIR/copied.png" 2560 1440 0 0

# Once tarnix has quit, a paste neither hangs nor finds stale data.
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not quit"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
started=$SECONDS
timeout 10 xclip -selection clipboard -t image/png -o >/dev/null 2>&1
[ $((SECONDS - started)) -lt 5 ] || e2e_fail "a clipboard request after tarnix quit hung"
e2e_pass
