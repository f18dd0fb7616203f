#!/usr/bin/env bash
# Ctrl+`, a drag, the rectangle tool by its key (S) and a drawn rectangle: Ctrl+C puts the
# region on the clipboard with the rectangle's red stroke along its edges and the desktop
# inside. A second capture draws the same rectangle, takes it back with Ctrl+Z and copies
# exactly the clean region.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
capture_start

# pixel FILE X Y: "R,G,B" of one pixel.
pixel() { e2e_run convert "$1" -alpha off -depth 8 -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
# is_stroke_red "R,G,B": the tool's red (245, 34, 45) within a little antialiasing.
is_stroke_red() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    [ "$r" -ge 225 ] && [ "$g" -le 60 ] && [ "$b" -le 70 ]
}

draw_rectangle() {
    capture_open_overlay
    e2e_drag 300 200 700 500
    e2e_key s
    e2e_drag 400 250 600 400
}

draw_rectangle
e2e_screenshot "$E2E_DIR/drawn.png"
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/annotated.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/annotated.png")"
[ "$size" = "400x300" ] || e2e_fail "the copied region is $size, not 400x300"
# The rectangle spans (100, 50) ... (300, 200) of the region, its stroke drawn just inside
# those edges: the edges are red, the desktop
# inside and outside it is untouched.
for point in "200 51" "101 120" "298 120" "200 198"; do
    set -- $point
    color="$(pixel "$E2E_DIR/annotated.png" "$1" "$2")"
    is_stroke_red "$color" || e2e_fail "no red stroke at ($1, $2) of the copy: $color"
done
e2e_run convert "$E2E_DIR/background.png" -crop 400x300+300+200 +repage "$E2E_DIR/expected.png"
for point in "200 120" "20 20" "380 280"; do
    set -- $point
    [ "$(pixel "$E2E_DIR/annotated.png" "$1" "$2")" = "$(pixel "$E2E_DIR/expected.png" "$1" "$2")" ] ||
        e2e_fail "the desktop at ($1, $2) of the copy is not the background"
done
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"

# Drawn and taken back: the copy is the clean region.
draw_rectangle
e2e_key ctrl+z
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/clean.png" || e2e_fail "no PNG on the clipboard after Ctrl+Z, Ctrl+C"
capture_expect_crop "$E2E_DIR/clean.png" 400 300 300 200
e2e_pass
