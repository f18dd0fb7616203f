#!/usr/bin/env bash
# A new user's first mosaic: a fresh home, a region, M and a drag inside it, with no click in
# the options toolbar. The drag redacts at every speed: the points along it differ from the
# desktop in the overlay and in the copy Ctrl+C puts on the clipboard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
capture_start

pixel() { e2e_run convert "$1" -alpha off -depth 8 -format "%[hex:p{$2,$3}]" info:; }
# redacted FILE X Y BX BY: the pixel at X,Y of FILE is not the background's at BX,BY.
redacted() { [ "$(pixel "$1" "$2" "$3")" != "$(pixel "$E2E_DIR/background.png" "$4" "$5")" ]; }

# overlay_redacted STEPS: a screenshot of the overlay, redacted along the drag's row.
overlay_redacted() {
    e2e_screenshot "$E2E_DIR/overlay-$1.png" || return 1
    local x
    for x in 420 600 780; do redacted "$E2E_DIR/overlay-$1.png" "$x" 400 "$x" 400 || return 1; done
}

# One drag per speed (steps of the move), each along its own row of the region.
for steps in 12 3 1; do
    capture_open_overlay
    e2e_drag 300 200 900 600
    e2e_key m
    e2e_drag 400 400 800 400 "$steps"
    e2e_run xdotool mousemove --sync 850 550
    # The frame that shows the finished stroke can come late on a busy machine: wait for it.
    e2e_wait_for 10 overlay_redacted "$steps" || true
    e2e_run xclip -selection clipboard -i /dev/null
    e2e_key ctrl+c
    e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copy-$steps.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
    e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"
    for x in 420 600 780; do
        redacted "$E2E_DIR/copy-$steps.png" $((x - 300)) 200 "$x" 400 ||
            e2e_fail "the copy is clear at ($x, 400) after a drag in $steps steps"
        redacted "$E2E_DIR/overlay-$steps.png" "$x" 400 "$x" 400 ||
            e2e_fail "the overlay is clear at ($x, 400) after a drag in $steps steps"
    done
done
e2e_pass
