#!/usr/bin/env bash
# The magnifier tool (G) and the number tool (N) in the real overlay: a dragged lens shows the
# desktop enlarged inside its rectangle, a click with the number tool puts a badge there, and
# Ctrl+C copies the region with both while the rest of it stays the desktop. A second capture
# draws the lens, takes it back with Ctrl+Z and copies exactly the clean region.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
capture_start

# changed_pixels X Y W H: how many pixels of that part of the copy differ from the desktop.
changed_pixels() {
    e2e_run convert "$E2E_DIR/annotated.png" -alpha off -depth 8 -crop "$3x$4+$1+$2" +repage "$E2E_DIR/part.png"
    e2e_run convert "$E2E_DIR/expected.png" -crop "$3x$4+$1+$2" +repage "$E2E_DIR/part-expected.png"
    capture_differing_pixels "$E2E_DIR/part-expected.png" "$E2E_DIR/part.png"
}

draw_lens() {
    capture_open_overlay
    e2e_drag 300 200 700 500
    e2e_key g
    # The lens covers (50, 50) ... (170, 130) of the region.
    e2e_drag 350 250 470 330
}

draw_lens
e2e_key n
# The badge is centred on (300, 220) of the region.
e2e_click 600 420
e2e_screenshot "$E2E_DIR/drawn.png"
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/annotated.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/annotated.png")"
[ "$size" = "400x300" ] || e2e_fail "the copied region is $size, not 400x300"
e2e_run convert "$E2E_DIR/background.png" -crop 400x300+300+200 +repage "$E2E_DIR/expected.png"
lens="$(changed_pixels 60 60 100 60)"
[ "$lens" -gt 3000 ] || e2e_fail "the lens changed only $lens of 6000 pixels inside it"
badge="$(changed_pixels 290 210 20 20)"
[ "$badge" -gt 200 ] || e2e_fail "the badge changed only $badge of 400 pixels at its centre"
for part in "330 10 60 40" "10 200 150 90" "200 10 60 60"; do
    set -- $part
    [ "$(changed_pixels "$@")" = "0" ] || e2e_fail "the copy is not the desktop at $part"
done
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"

# Drawn and taken back: the copy is the clean region.
draw_lens
e2e_key ctrl+z
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/clean.png" || e2e_fail "no PNG on the clipboard after Ctrl+Z, Ctrl+C"
capture_expect_crop "$E2E_DIR/clean.png" 400 300 300 200
e2e_pass
