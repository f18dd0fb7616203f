#!/usr/bin/env bash
# The presentation pen on a desktop without a compositing manager, where a clear window shows
# black: Ctrl+2 keeps the desktop in view under the pen (as it was when the pen started) and a
# drag draws a red stroke over it. Two Escapes end the pen and leave the desktop as it was.
E2E_COMPOSITOR=0
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run convert -size 1280x800 xc:white -fill 'rgb(0,0,255)' -draw 'rectangle 900,550 1200,750' \
    -depth 8 "$E2E_DIR/desktop.ppm" || e2e_fail "cannot draw the desktop picture"
pen_set_desktop desktop || e2e_fail "cannot set the desktop background"
capture_start
WHITE="$PEN_WHITE" BLUE=0,0,255
# What the desktop shows at a few points: white on the left, the blue block at the bottom right.
DESKTOP_CHECKS=("pen_is 100 100 $WHITE" "pen_is 640 400 $WHITE" "pen_is 1000 650 $BLUE" "pen_is 1250 780 $WHITE")

pen_open hotkey
e2e_wait_for 10 pen_screen_shows "${DESKTOP_CHECKS[@]}" ||
    e2e_fail "the desktop is not in view under the pen: $(pen_rgb 640 400) at (640, 400), $(pen_rgb 1000 650) at (1000, 650)"
e2e_drag 200 500 600 500 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 500" "pen_is 400 540 $WHITE" "${DESKTOP_CHECKS[@]}" ||
    e2e_fail "no red stroke over the desktop: $(pen_rgb 400 500) at (400, 500), $(pen_rgb 400 540) at (400, 540)"

e2e_key Escape
sleep 0.3
e2e_key Escape
e2e_wait_for_log 10 '"teaching_pen_cancelled"' || e2e_fail "two Escapes did not end the pen"
e2e_wait_for 10 pen_overlays_are 0 || e2e_fail "the pen's overlay is still up"
e2e_wait_for 5 pen_screen_shows "pen_is 400 500 $WHITE" "${DESKTOP_CHECKS[@]}" ||
    e2e_fail "the stroke stayed on the desktop: $(pen_rgb 400 500) at (400, 500)"
e2e_pass
