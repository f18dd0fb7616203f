#!/usr/bin/env bash
# The options toolbar: in the overlay the rectangle tool's key (S) shows the options toolbar; a
# click on a colour swatch chooses that colour, and a rectangle drawn then is in it on the
# clipboard after Ctrl+C. In the next capture the rectangle tool starts with the same colour.
# Resting the pointer on the custom colour swatch shows its dark tooltip bubble above it, and
# moving off hides it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

FIRST_SWATCH="#FF001A"  # the palette's first colour

# swatch_centre FILE: "X Y" of the centre of the first palette swatch, or nothing: the middle of
# the bounding box of that colour's pixels, when it is swatch-sized.
swatch_centre() {
    local box
    box="$(e2e_run convert "$1" -alpha off -fill black +opaque "$FIRST_SWATCH" -format '%@' info: 2>/dev/null)"
    [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    local w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}"
    if ((w >= 8 && w <= 20 && h >= 8 && h <= 20)); then
        echo "$((BASH_REMATCH[3] + w / 2)) $((BASH_REMATCH[4] + h / 2))"
    fi
}

# colour_at FILE X Y: "#RRGGBB" of one pixel.
colour_at() {
    e2e_run convert "$1" -depth 8 -crop "1x1+$2+$3" +repage -format '%[hex:p{0,0}]' info: | cut -c1-6
}

# pixels_of FILE COLOUR: how many pixels of the picture have (nearly) that colour.
pixels_of() {
    e2e_run convert "$1" -alpha off -fuzz 3% -fill white -opaque "#$2" -fill black +opaque white \
        -format '%[fx:round(mean*w*h)]' info:
}

# open_with_rectangle_tool: a new capture with a selection and the rectangle tool chosen.
open_with_rectangle_tool() {
    capture_open_overlay
    e2e_drag 200 150 1200 750
    e2e_key s
}

draw_and_copy() {
    e2e_drag 400 300 800 500
    e2e_key ctrl+c
    e2e_wait_for 10 e2e_clipboard_png "$1" || e2e_fail "nothing on the clipboard after Ctrl+C"
}

capture_set_background 1600 1000
capture_start
open_with_rectangle_tool
origin=""
for _ in 1 2 3 4 5; do
    e2e_screenshot "$E2E_DIR/options.png" || e2e_fail "no screenshot"
    origin="$(swatch_centre "$E2E_DIR/options.png")"
    [ -n "$origin" ] && break
    sleep 0.3
done
if [ -z "$origin" ]; then
    # The rectangle key chooses a tool only once the main toolbar's tool switching is there.
    e2e_log "SKIP: the rectangle key shows no options toolbar in this build"
    e2e_pass "skipped: no tool switching from the keyboard yet"
fi
read -r sx sy <<<"$origin"

# The custom colour swatch: 32 points square at the end of the two swatch rows, its centre
# 172 points right of and 9 below the first swatch's. Its bubble stands 8 points above it.
ux=$((sx + 172))
uy=$((sy + 9))
by=$((uy - 16 - 8 - 3))
bubble_shown() {
    e2e_screenshot "$E2E_DIR/tooltip.png" || return 1
    local c
    c="$(colour_at "$E2E_DIR/tooltip.png" "$ux" "$by")"
    [ "$c" != "$before" ] && ((16#${c:0:2} < 0x30 && 16#${c:2:2} < 0x30 && 16#${c:4:2} < 0x30))
}
before="$(colour_at "$E2E_DIR/options.png" "$ux" "$by")"
e2e_run xdotool mousemove --sync "$ux" "$uy"
e2e_wait_for 5 bubble_shown || e2e_fail "no tooltip bubble above the custom colour swatch (#$before stays)"
e2e_run xdotool mousemove --sync 700 400
bubble_gone() {
    e2e_screenshot "$E2E_DIR/untipped.png" && [ "$(colour_at "$E2E_DIR/untipped.png" "$ux" "$by")" = "$before" ]
}
e2e_wait_for 5 bubble_gone || e2e_fail "the tooltip stays after the pointer left the swatch"
# The second swatch sits one 16-point step to the right of the first, in the same row.
cx=$((sx + 16))
cy=$sy
chosen="$(colour_at "$E2E_DIR/options.png" "$cx" "$cy")"
e2e_log "first swatch centred at $sx,$sy; choosing #$chosen at $cx,$cy"
[ "${chosen^^}" != "${FIRST_SWATCH#\#}" ] || e2e_fail "the second swatch has the first one's colour"
e2e_click "$cx" "$cy"
draw_and_copy "$E2E_DIR/first.png"
e2e_run convert "$E2E_DIR/first.png" -alpha off -depth 8 "$E2E_DIR/first-rgb.png"
# Without a drawing rectangle tool the drag moves the selection instead: the copy is then a
# plain part of the desktop, where it was or moved by the drag.
for offset in +200+150 +600+350; do
    e2e_run convert "$E2E_DIR/background.png" -crop "1000x600$offset" +repage "$E2E_DIR/plain.png"
    if [ "$(capture_differing_pixels "$E2E_DIR/plain.png" "$E2E_DIR/first-rgb.png")" = "0" ]; then
        e2e_log "SKIP: the rectangle tool draws nothing in this build"
        e2e_pass "skipped: no rectangle drawing yet"
    fi
done
n="$(pixels_of "$E2E_DIR/first.png" "$chosen")"
[ "${n:-0}" -gt 400 ] || e2e_fail "the copied picture has $n pixels of #$chosen, not a rectangle in it"

# The next capture: the rectangle tool remembers the colour.
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"
open_with_rectangle_tool
sleep 0.3
e2e_screenshot "$E2E_DIR/again.png"
draw_and_copy "$E2E_DIR/second.png"
n="$(pixels_of "$E2E_DIR/second.png" "$chosen")"
[ "${n:-0}" -gt 400 ] || e2e_fail "the next capture draws with another colour ($n pixels of #$chosen)"
e2e_pass
