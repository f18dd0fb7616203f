#!/usr/bin/env bash
# The selection overlay from the hot key: a drag, a resize by the edge handle and a move, then
# Ctrl+C puts exactly the selected pixels on the clipboard and closes the overlay; a click on a
# window selects that window's frame exactly; Escape cancels, leaving the clipboard empty and
# no overlay behind. A drag to the bottom-right pixel takes the last row and column in; a
# rubber band under 8 px either way cancels the capture.
# A smaller desktop than the default keeps the picture comparisons quick.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 1280 800
capture_start

overlay_gone() {
    e2e_wait_for 5 e2e_tarnix_windows_are 0
}

# Escape first, while the clipboard is still empty.
capture_open_overlay
e2e_key Escape
overlay_gone || e2e_fail "the overlay is still up after Escape"
e2e_wait_for 5 grep -q '"region_capture_cancelled"' "$E2E_LOG_FILE" || e2e_fail "no region_capture_cancelled"
[ -z "$(e2e_clipboard_targets)" ] || e2e_fail "Escape left something on the clipboard"

# A drag, its right edge dragged 60 px further, the whole selection moved by (20, 30), then Ctrl+C.
capture_open_overlay
e2e_drag 301 203 841 611
e2e_drag 841 407 901 407
e2e_drag 500 400 520 430
e2e_key ctrl+c
overlay_gone || e2e_fail "the overlay is still up after Ctrl+C"
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
capture_expect_crop "$E2E_DIR/copied.png" 600 408 321 233

# A click on a window selects its whole frame, title bar and border included.
xmessage -geometry 400x260+700+400 -name tarnix-snap-target "snap target" &
E2E_PIDS+=($!)
e2e_wait_for 10 sh -c "xdotool search --onlyvisible --name tarnix-snap-target" || e2e_fail "no test window"
target="$(e2e_search_windows --onlyvisible --name tarnix-snap-target | head -n 1)"
e2e_wait_for 5 sh -c "xprop -id $target _NET_FRAME_EXTENTS | grep -q =" || e2e_fail "no frame extents"
sleep 0.3
read -r left right top bottom <<<"$(xprop -id "$target" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
info="$(e2e_run xwininfo -id "$target")"
X="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
Y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
WIDTH="$(sed -n 's/.*Width: *//p' <<<"$info")"
HEIGHT="$(sed -n 's/.*Height: *//p' <<<"$info")"
frame_x=$((X - left)) frame_y=$((Y - top))
frame_w=$((WIDTH + left + right)) frame_h=$((HEIGHT + top + bottom))
e2e_screenshot "$E2E_DIR/desktop.png"
capture_open_overlay
e2e_run xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
e2e_run xdotool mousemove --sync $((X + WIDTH / 2 + 2)) $((Y + HEIGHT / 2 + 1))
sleep 0.3
e2e_run xdotool click 1
e2e_key ctrl+c
overlay_gone || e2e_fail "the overlay is still up after the window copy"
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/window.png" || e2e_fail "no PNG of the window on the clipboard"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/window.png")"
[ "$size" = "${frame_w}x${frame_h}" ] || e2e_fail "the window copy is $size, the frame ${frame_w}x${frame_h}"
e2e_run convert "$E2E_DIR/desktop.png" -crop "${frame_w}x${frame_h}+${frame_x}+${frame_y}" +repage \
    -alpha off -depth 8 "$E2E_DIR/expected_window.png"
e2e_run convert "$E2E_DIR/window.png" -alpha off -depth 8 "$E2E_DIR/actual_window.png"
diff="$(capture_differing_pixels "$E2E_DIR/expected_window.png" "$E2E_DIR/actual_window.png")"
[ "$diff" = "0" ] || e2e_fail "the window copy differs from the desktop in $diff pixels"

# From the top-left corner to the bottom-right pixel: the whole screen, last row and column
# included. (The clipboard still holds the window: wait for the new picture.)
kill "${E2E_PIDS[-1]}" 2>/dev/null
e2e_wait_for 10 sh -c "! xdotool search --onlyvisible --name tarnix-snap-target" || e2e_fail "the test window stays"
clipboard_png_of_size() { e2e_clipboard_png "$1" && [ "$(identify -format '%wx%h' "$1")" = "$2" ]; }
capture_open_overlay
e2e_drag 0 0 1279 799
e2e_key ctrl+c
overlay_gone || e2e_fail "the overlay is still up after the whole-screen copy"
e2e_wait_for 5 clipboard_png_of_size "$E2E_DIR/whole.png" 1280x800 ||
    e2e_fail "no 1280x800 PNG after a drag to the last pixel: $(identify -format '%wx%h' "$E2E_DIR/whole.png")"
capture_expect_crop "$E2E_DIR/whole.png" 1280 800 0 0

# A band 5 px wide is no selection: the capture ends, cancelled.
cancelled="$(e2e_log_count '"region_capture_cancelled"')"
capture_open_overlay
e2e_drag 400 300 405 330
overlay_gone || e2e_fail "the overlay is still up after a 5 px wide rubber band"
e2e_wait_for 5 sh -c "[ \$(grep -c '\"region_capture_cancelled\"' '$E2E_LOG_FILE') -gt $cancelled ]" ||
    e2e_fail "no region_capture_cancelled after a 5 px wide rubber band"
e2e_pass
