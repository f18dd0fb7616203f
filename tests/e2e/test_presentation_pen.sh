#!/usr/bin/env bash
# The presentation pen over the live desktop: Ctrl+2 opens it with the pen ready, a drag draws
# a red stroke that stays on screen while the desktop under it changes; Ctrl+` is refused
# while the pen is up; Ctrl+3 reads text over the pen, which stays on screen under the
# recognition overlay and afterwards takes the pointer again with its stroke kept. The first
# Escape puts the pen tool away, the second ends the pen; Ctrl+2 ends a pen opened with it.
# Each ending leaves the desktop without the strokes and no overlay window.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# Two desktops: a line of text on white, and the same with a blue block at the bottom right.
e2e_run convert -size 1280x800 xc:white -font DejaVu-Sans -pointsize 32 -fill black \
    -annotate +200+240 'Presentation pen 2026' -depth 8 "$E2E_DIR/plain.ppm" ||
    e2e_fail "cannot draw the text picture"
e2e_run convert "$E2E_DIR/plain.ppm" -fill 'rgb(0,0,255)' -draw 'rectangle 900,550 1200,750' \
    "$E2E_DIR/blue.ppm" || e2e_fail "cannot draw the second picture"
set_desktop() { "${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/$1.ppm"; }
set_desktop plain || e2e_fail "cannot set the desktop background"
capture_start

SHOT="$E2E_DIR/screen.png"
# rgb X Y: "R,G,B" of one pixel of the last screenshot.
rgb() { e2e_run convert "$SHOT" -depth 8 -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
# red_at X Y: a pixel of the pen's red (245, 34, 45) within 3 pixels above or below (X, Y).
red_at() {
    e2e_run convert "$SHOT" -crop "1x7+$1+$(($2 - 3))" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 >= 200 && $4 <= 90 && $5 <= 90 { found = 1 } END { exit !found }'
}
is() { [ "$(rgb "$1" "$2")" = "$3" ]; }
# screen_shows CHECK...: takes a screenshot and runs each check ("red_at 400 500", "is ...").
screen_shows() {
    e2e_screenshot "$SHOT" || return 1
    local check
    for check in "$@"; do eval "$check" || return 1; done
}
overlays() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-selection-overlay"' && echo "$id"
    done
}
overlays_are() { [ "$(overlays | grep -c .)" -eq "$1" ]; }
WHITE=255,255,255 BLUE=0,0,255

open_pen() {
    local before
    before="$(e2e_log_count '"teaching_pen_overlay_presented"')"
    e2e_key ctrl+2
    e2e_wait_for 10 sh -c "[ \$(grep -c '\"teaching_pen_overlay_presented\"' '$E2E_LOG_FILE') -gt $before ]" ||
        e2e_fail "no presentation pen after Ctrl+2"
    e2e_wait_for 10 overlays_are 1 || e2e_fail "the pen's overlay is not mapped"
    pen="$(overlays)"
    geometry="$(xwininfo -id "$pen" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+"x"+"y}')"
    [ "$geometry" = "1280x800+0+0" ] || e2e_fail "the pen covers $geometry, not the whole screen"
}

# --- drawing over the live desktop ---------------------------------------------------------
open_pen
e2e_drag 200 500 600 500 20
e2e_wait_for 5 screen_shows "red_at 400 500" "is 400 540 $WHITE" "is 1000 650 $WHITE" ||
    e2e_fail "no red stroke over the white desktop at (400, 500): $(rgb 400 500)"
cp "$SHOT" "$E2E_DIR/drawn.png"
# The pen's window is clear: a change of the desktop under it shows at once, the stroke stays.
set_desktop blue || e2e_fail "cannot change the desktop background"
e2e_wait_for 5 screen_shows "is 1000 650 $BLUE" "red_at 400 500" ||
    e2e_fail "the desktop under the pen is frozen: $(rgb 1000 650) at (1000, 650)"
cp "$SHOT" "$E2E_DIR/live.png"

# --- another capture while the pen is up ---------------------------------------------------
e2e_key ctrl+grave
e2e_wait_for_log 5 '"region_capture_ignored_busy"' || e2e_fail "Ctrl+\` over the pen was not refused as busy"
overlays_are 1 || e2e_fail "Ctrl+\` over the pen changed the overlays: $(overlays | tr '\n' ' ')"

e2e_key ctrl+3
e2e_wait_for_log 10 '"text_recognition_overlay_presented"' || e2e_fail "no recognition overlay over the pen"
e2e_wait_for 5 overlays_are 2 || e2e_fail "the pen is not on screen under the recognition overlay"
e2e_wait_for 5 screen_shows "red_at 400 500" || e2e_fail "the stroke is gone under the recognition overlay"
cp "$SHOT" "$E2E_DIR/recognising.png"
e2e_run xclip -selection clipboard -i /dev/null
e2e_drag 180 190 720 270
e2e_wait_for 30 e2e_log_has '"text_recognition_completed"' || e2e_fail "no text_recognition_completed"
text="$(e2e_clipboard_text | tr -d ' \n')"
[[ "$text" == *Presentationpen2026* ]] || e2e_fail "the clipboard holds '$text', not the text under the pen"
# The pen comes back: the same window, the stroke kept, and a drag draws again.
e2e_wait_for 5 overlays_are 1 || e2e_fail "the recognition overlay is still up"
[ "$(overlays)" = "$pen" ] || e2e_fail "the pen's window did not come back"
e2e_drag 200 620 600 620 20
e2e_wait_for 5 screen_shows "red_at 400 620" "red_at 400 500" ||
    e2e_fail "the pen does not draw after the recognition: $(rgb 400 620) at (400, 620)"
cp "$SHOT" "$E2E_DIR/back.png"
e2e_log_has '"teaching_pen_cancelled"' && e2e_fail "the pen was closed by the recognition"

# --- ending with Escape ----------------------------------------------------------------------
e2e_key Escape
sleep 0.3
overlays_are 1 || e2e_fail "the first Escape ended the pen instead of putting the pen tool away"
e2e_key Escape
e2e_wait_for_log 5 '"teaching_pen_cancelled"' || e2e_fail "the second Escape did not end the pen"
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "windows left after the pen: $(e2e_tarnix_visible_windows | tr '\n' ' ')"
e2e_wait_for 5 screen_shows "is 400 500 $WHITE" "is 400 620 $WHITE" "is 1000 650 $BLUE" ||
    e2e_fail "the strokes are still on the desktop: $(rgb 400 500) at (400, 500)"

# --- a new pen starts empty, and its hot key ends it -----------------------------------------
open_pen
screen_shows "is 400 500 $WHITE" || e2e_fail "the new pen shows the old stroke: $(rgb 400 500)"
e2e_drag 300 420 700 420 20
e2e_wait_for 5 screen_shows "red_at 500 420" || e2e_fail "no stroke in the second pen"
e2e_key ctrl+2
e2e_wait_for_log 5 '"teaching_pen_exit_requested"' || e2e_fail "Ctrl+2 did not reach the pen's toggle"
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the pen is still up after Ctrl+2"
e2e_wait_for 5 screen_shows "is 500 420 $WHITE" || e2e_fail "the stroke stayed after Ctrl+2: $(rgb 500 420)"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
