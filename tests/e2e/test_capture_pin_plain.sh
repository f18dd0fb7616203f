#!/usr/bin/env bash
# A pin on a desktop without a compositing manager, where a window's clear pixels show black:
# the pinned window shows its image and leaves the desktop in view around it, where its glowing
# margin lies with a compositing manager; so too after a wheel zoom has resized it.
E2E_COMPOSITOR=0
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run convert -size 1280x800 xc:white -fill 'rgb(0,0,255)' -draw 'rectangle 400,300 600,400' \
    -depth 8 "$E2E_DIR/desktop.ppm" || e2e_fail "cannot draw the desktop picture"
pen_set_desktop desktop || e2e_fail "cannot set the desktop background"
capture_start
WHITE="$PEN_WHITE" BLUE=0,0,255

pin_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-pinned-image"' && echo "$id" && return 0
    done
    return 1
}
# The pin's window as "X Y W H" in root coordinates.
pin_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# pin_shows_desktop_around WINDOW: a screenshot shows the image's blue middle and, 9 px inside
# each edge of the window (the middle of the 18 px margin), the white desktop.
pin_shows_desktop_around() {
    local x y w h
    read -r x y w h <<<"$(pin_geometry "$1")"
    pen_screen_shows "pen_is $((x + w / 2)) $((y + h / 2)) $BLUE" \
        "pen_is $((x + 9)) $((y + h / 2)) $WHITE" "pen_is $((x + w - 10)) $((y + h / 2)) $WHITE" \
        "pen_is $((x + w / 2)) $((y + 9)) $WHITE" "pen_is $((x + w / 2)) $((y + h - 10)) $WHITE"
}
margin_colours() {
    local x y w h
    read -r x y w h <<<"$(pin_geometry "$1")"
    echo "left $(pen_rgb $((x + 9)) $((y + h / 2))), top $(pen_rgb $((x + w / 2)) $((y + 9)))"
}

capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+1
e2e_wait_for_log 5 '"pinned_capture_presented"' || e2e_fail "no pinned_capture_presented after Ctrl+1"
e2e_wait_for 5 pin_window || e2e_fail "no pinned window"
pin="$(pin_window)"
[ "$(pin_geometry "$pin")" = "282 182 436 336" ] || e2e_fail "the pin is at $(pin_geometry "$pin")"
e2e_wait_for 5 pin_shows_desktop_around "$pin" || e2e_fail "the pin's margin hides the desktop: $(margin_colours "$pin")"

# A wheel step over the pin zooms it about the pointer: a larger window, the same margin.
e2e_run xdotool mousemove --sync 500 350 click 4
grown() { [ "$(pin_geometry "$pin" | cut -d' ' -f3)" -gt 436 ]; }
e2e_wait_for 5 grown || e2e_fail "the wheel did not zoom the pin: $(pin_geometry "$pin")"
e2e_wait_for 5 pin_shows_desktop_around "$pin" ||
    e2e_fail "the zoomed pin's margin hides the desktop: $(margin_colours "$pin")"
e2e_pass
