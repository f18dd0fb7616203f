#!/usr/bin/env bash
# Editing a pinned image: a lone Shift tap on a pin opens the selection overlay around it;
# dragging inside the overlay moves the pin and the overlay follows; Escape finishes editing
# with the pin still shown where it was moved; a second Shift tap closes the overlay. A
# rectangle drawn in the overlay stays in the pin when a Shift tap switches editing off.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

windows() { e2e_tarnix_window_count; }
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+"x"+"y}'
}

capture_set_background 1600 900
capture_start
capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+1
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "not one pinned window"
pin="$(e2e_tarnix_visible_windows)"

e2e_click 500 350
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 2 || e2e_fail "Shift did not open the editing overlay"
sleep 0.3
e2e_screenshot "$E2E_DIR/editing.png" || e2e_fail "no screenshot"
# The overlay does not dim: the pinned picture shows unchanged at its place.
e2e_run convert "$E2E_DIR/editing.png" -crop 400x300+300+200 +repage "$E2E_DIR/pin-content.png"
capture_expect_crop "$E2E_DIR/pin-content.png" 400 300 300 200

# (The pointer rests where the pin was clicked: a drag must start elsewhere, since a synced
# move to where the pointer already is waits for motion that never comes.)
e2e_drag 480 340 540 370
e2e_wait_for 5 sh -c "[ \"\$(xwininfo -id $pin | awk '/Absolute upper-left X/ {x=\$NF} /Absolute upper-left Y/ {y=\$NF} END {print x\"+\"y}')\" = 342+212 ]" ||
    e2e_fail "dragging in the overlay did not move the pin: $(geometry_of "$pin")"
[ "$(windows)" -eq 2 ] || e2e_fail "the overlay did not come back after the drag"

e2e_key Escape
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "Escape did not finish editing"
[ "$(geometry_of "$pin")" = "436x336+342+212" ] || e2e_fail "the pin moved when editing ended: $(geometry_of "$pin")"

e2e_click 560 380
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 2 || e2e_fail "Shift did not reopen the overlay"
sleep 0.3
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "a second Shift tap did not close the overlay"
xwininfo -id "$pin" | grep -q IsViewable || e2e_fail "the pin went away"

# The pinned picture now lies at (360, 230) ... (760, 530) of the screen.
e2e_click 560 380
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 2 || e2e_fail "Shift did not reopen the overlay"
sleep 0.3
e2e_key s
e2e_drag 420 280 600 420
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "a Shift tap after drawing did not close the overlay"
e2e_wait_for 5 pen_screen_shows "pen_red_at 510 281" "pen_red_at 510 419" ||
    e2e_fail "the rectangle drawn before the Shift tap is not in the pin"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
