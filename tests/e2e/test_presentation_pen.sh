#!/usr/bin/env bash
# The presentation pen over the live desktop: Ctrl+2 opens it with the pen ready and a drag
# draws a red stroke, which stays on screen while the desktop under it changes. Ctrl+` and
# Ctrl+Shift+1 are refused while the pen is up; Ctrl+3 reads text over the pen, which stays on
# screen under the recognition overlay and afterwards takes the pointer again with its stroke
# kept. The first Escape puts the pen tool away, the second ends the pen; a new pen starts
# without the old strokes, and Ctrl+2 ends it. Each ending leaves the desktop without the
# strokes and no tarnix window.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# Two desktops: a line of text on white, and the same with a blue block at the bottom right.
e2e_run convert -size 1280x800 xc:white -font DejaVu-Sans -pointsize 32 -fill black \
    -annotate +200+240 'Presentation pen 2026' -depth 8 "$E2E_DIR/plain.ppm" ||
    e2e_fail "cannot draw the text picture"
e2e_run convert "$E2E_DIR/plain.ppm" -fill 'rgb(0,0,255)' -draw 'rectangle 900,550 1200,750' \
    "$E2E_DIR/blue.ppm" || e2e_fail "cannot draw the second picture"
pen_set_desktop plain || e2e_fail "cannot set the desktop background"
capture_start
WHITE="$PEN_WHITE" BLUE=0,0,255

# --- drawing over the live desktop ---------------------------------------------------------
pen_open hotkey
e2e_drag 200 500 600 500 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 500" "pen_is 400 540 $WHITE" "pen_is 1000 650 $WHITE" ||
    e2e_fail "no red stroke over the white desktop at (400, 500): $(pen_rgb 400 500)"
# The pen's window is clear: a change of the desktop under it shows, the stroke stays. Under
# load the compositing manager now and then misses a change of the root's background, so the
# change is made again until it shows (for up to 20 s: a CI run beside a parallel build missed
# it for over 5 s); a frozen copy in the pen's window would hide it every time.
desktop_changed() { pen_set_desktop blue && pen_screen_shows "pen_is 1000 650 $BLUE" "pen_red_at 400 500"; }
e2e_wait_for 20 desktop_changed || e2e_fail "the desktop under the pen is frozen: $(pen_rgb 1000 650) at (1000, 650)"

# --- other captures while the pen is up ----------------------------------------------------
e2e_key ctrl+grave ctrl+shift+1
e2e_wait_for_log 5 '"region_capture_ignored_busy"' || e2e_fail "Ctrl+\` over the pen was not refused as busy"
e2e_wait_for_log 5 '"full_screen_capture_ignored_busy"' || e2e_fail "Ctrl+Shift+1 over the pen was not refused as busy"
pen_overlays_are 1 || e2e_fail "a refused capture changed the overlays: $(pen_overlays | tr '\n' ' ')"

e2e_key ctrl+3
e2e_wait_for_log 10 '"text_recognition_overlay_presented"' || e2e_fail "no recognition overlay over the pen"
e2e_wait_for 5 pen_overlays_are 2 || e2e_fail "the pen is not on screen under the recognition overlay"
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 500" || e2e_fail "the stroke is gone under the recognition overlay"
e2e_run xclip -selection clipboard -i /dev/null
e2e_drag 180 190 720 270
e2e_wait_for 30 e2e_log_has '"text_recognition_completed"' || e2e_fail "no text_recognition_completed"
text="$(e2e_clipboard_text | tr -d ' \n')"
[[ "$text" == *Presentationpen2026* ]] || e2e_fail "the clipboard holds '$text', not the text under the pen"
# The pen comes back: the same window, the stroke kept, and a drag draws again.
pen_alone() { [ "$(pen_overlays)" = "$PEN_WINDOW" ]; }
e2e_wait_for 5 pen_alone || e2e_fail "not the pen alone after the recognition: $(pen_overlays | tr '\n' ' ')"
e2e_drag 200 620 600 620 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 620" "pen_red_at 400 500" ||
    e2e_fail "the pen does not draw after the recognition: $(pen_rgb 400 620) at (400, 620)"
e2e_log_has '"teaching_pen_cancelled"' && e2e_fail "the pen was closed by the recognition"

# --- ending with Escape ----------------------------------------------------------------------
e2e_key Escape
sleep 0.3
pen_overlays_are 1 || e2e_fail "the first Escape ended the pen instead of putting the pen tool away"
e2e_key Escape
e2e_wait_for_log 5 '"teaching_pen_cancelled"' || e2e_fail "the second Escape did not end the pen"
e2e_wait_for 5 e2e_tarnix_windows_are 0 ||
    e2e_fail "windows left after the pen: $(e2e_tarnix_visible_windows | tr '\n' ' ')"
e2e_wait_for 5 pen_screen_shows "pen_is 400 500 $WHITE" "pen_is 400 620 $WHITE" "pen_is 1000 650 $BLUE" ||
    e2e_fail "the strokes are still on the desktop: $(pen_rgb 400 500) at (400, 500)"

# --- a new pen starts empty, and its hot key ends it -----------------------------------------
pen_open hotkey
pen_screen_shows "pen_is 400 500 $WHITE" || e2e_fail "the new pen shows the old stroke: $(pen_rgb 400 500)"
e2e_drag 200 420 600 420 8
e2e_wait_for 5 pen_screen_shows "pen_red_at 400 420" || e2e_fail "no stroke in the second pen"
e2e_key ctrl+2
e2e_wait_for_log 5 '"teaching_pen_exit_requested"' || e2e_fail "Ctrl+2 did not reach the pen's toggle"
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the pen is still up after Ctrl+2"
e2e_wait_for 5 pen_screen_shows "pen_is 400 420 $WHITE" || e2e_fail "the stroke stayed after Ctrl+2: $(pen_rgb 400 420)"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
