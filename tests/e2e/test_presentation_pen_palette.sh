#!/usr/bin/env bash
# The presentation pen from the tray menu and its palette: Presentation Pen in the menu opens
# the pen; a right click shows the palette beside the pointer; its clear-all button wipes the
# strokes and keeps the pen; its copy button puts the whole desktop with the strokes, without
# the palette, on the clipboard and ends the pen, leaving no window of it behind.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# White with a blue block at the bottom right.
e2e_run convert -size 1280x800 xc:white -fill 'rgb(0,0,255)' -draw 'rectangle 900,550 1200,750' \
    -depth 8 "$E2E_DIR/desktop.ppm" || e2e_fail "cannot draw the desktop picture"
pen_set_desktop desktop || e2e_fail "cannot set the desktop background"
e2e_start_tray
capture_start
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
# tarnix's windows at rest (its tray icon), which the pen's end must come back to.
at_rest="$(e2e_tarnix_visible_windows | sort)"
back_at_rest() { [ "$(e2e_tarnix_visible_windows | sort)" = "$at_rest" ]; }
WHITE="$PEN_WHITE" BLUE=0,0,255
# A right click at (700, 300) puts the palette just below and to the right of it: 56 x 196
# points in two columns of 28-point cells, the tools, then copy and save, then magnifier and
# clear all.
PALETTE=56x196+706+306
COPY="720 460" CLEAR_ALL="748 488"
palette_shown() { ! pen_white_area $PALETTE; }

pen_open menu
e2e_drag 200 420 600 420 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 420" "pen_white_area $PALETTE" || e2e_fail "no stroke in the pen"
e2e_click 700 300 3
e2e_wait_for 5 pen_screen_shows palette_shown || e2e_fail "no palette after a right click"
e2e_click $CLEAR_ALL
e2e_wait_for 5 pen_screen_shows "pen_is 400 420 $WHITE" palette_shown ||
    e2e_fail "clear all left the stroke: $(pen_rgb 400 420)"
pen_overlays_are 1 || e2e_fail "clear all ended the pen"

# A press away from the palette sends it away and draws.
e2e_drag 200 440 600 440 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 440" "pen_white_area $PALETTE" ||
    e2e_fail "no stroke after clear all, or the palette stayed"
e2e_run xclip -selection clipboard -i /dev/null
e2e_click 700 300 3
e2e_wait_for 5 pen_screen_shows palette_shown || e2e_fail "no palette after the second right click"
e2e_click $COPY
e2e_wait_for_log 5 '"teaching_pen_copied"' || e2e_fail "the palette's copy button copied nothing"
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "no PNG on the clipboard after copy"
e2e_wait_for 5 back_at_rest || e2e_fail "the pen is still up after copying"
e2e_wait_for 5 pen_screen_shows "pen_is 400 440 $WHITE" || e2e_fail "the stroke stayed after copying"

# The copy: the whole desktop with the stroke drawn in, without the palette.
PEN_SHOT="$E2E_DIR/copied.png"
[ "$(e2e_run identify -format '%wx%h' "$PEN_SHOT")" = 1280x800 ] || e2e_fail "the copy is not the whole screen"
pen_red_at 400 440 || e2e_fail "the copy lacks the stroke: $(pen_rgb 400 440)"
pen_is 400 420 "$WHITE" || e2e_fail "the copy holds the cleared stroke: $(pen_rgb 400 420)"
pen_is 1000 650 "$BLUE" || e2e_fail "the copy is not the desktop: $(pen_rgb 1000 650)"
pen_white_area $PALETTE || e2e_fail "the copy shows the palette"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
