#!/usr/bin/env bash
# Window snapping leaves no ghosts: with the overlay up, the pointer moves from one window to
# another. Afterwards the area round the first window (where its highlight and toolbar were)
# is exactly the plain dimmed desktop, and the second window has its highlight and toolbar.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 1280 800
capture_start

open_window() {  # NAME GEOMETRY
    xmessage -geometry "$2" -name "$1" "$1" &
    E2E_PIDS+=($!)
    e2e_wait_for 10 sh -c "xdotool search --onlyvisible --name $1" || e2e_fail "no window $1"
}
open_window tarnix-hover-a 360x200+80+80
open_window tarnix-hover-b 360x180+800+430
sleep 0.5

capture_open_overlay
# Over the bare desktop: nothing is highlighted.
e2e_run xdotool mousemove --sync 640 40 mousemove --sync 642 41
sleep 0.6
e2e_screenshot "$E2E_DIR/plain.png"
# Over the first window, then the second.
e2e_run xdotool mousemove --sync 260 200 mousemove --sync 262 201
sleep 0.6
e2e_screenshot "$E2E_DIR/first.png"
e2e_run xdotool mousemove --sync 980 520 mousemove --sync 982 521
sleep 0.6
e2e_screenshot "$E2E_DIR/second.png"
e2e_key Escape

# Around the first window (its frame, its toolbar above or below it): the first hover showed
# something there, and after the move nothing of it remains.
around="600x520+0+0"
crop() { e2e_run convert "$1" -crop "$around" +repage -alpha off -depth 8 "$2"; }
crop "$E2E_DIR/plain.png" "$E2E_DIR/plain-around.png"
crop "$E2E_DIR/first.png" "$E2E_DIR/first-around.png"
crop "$E2E_DIR/second.png" "$E2E_DIR/second-around.png"
[ "$(capture_differing_pixels "$E2E_DIR/plain-around.png" "$E2E_DIR/first-around.png")" != 0 ] ||
    e2e_fail "hovering the first window showed nothing"
diff="$(capture_differing_pixels "$E2E_DIR/plain-around.png" "$E2E_DIR/second-around.png")"
[ "$diff" = 0 ] || e2e_fail "$diff pixels round the first window still differ from the dimmed desktop"
# The second window is highlighted (its middle is no longer the dimmed picture).
[ "$(e2e_pixel "$E2E_DIR/second.png" 980 520)" != "$(e2e_pixel "$E2E_DIR/plain.png" 980 520)" ] ||
    e2e_fail "the second window is not highlighted"
e2e_pass
