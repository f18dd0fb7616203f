#!/usr/bin/env bash
# The small rounded panels on a desktop without a compositing manager, where a window's clear
# pixels show black: the shortcut bubble of a hot key (Ctrl+1, with no hidden pin to bring back)
# and the preview of a full-screen capture (Ctrl+Shift+1) each show their body, and around their
# rounded corners (and the bubble's pointer) the white desktop stays in view. The bubble of a
# full-screen capture keeps clear of its preview.
E2E_COMPOSITOR=0
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run convert -size 1280x800 xc:white -depth 8 "$E2E_DIR/desktop.ppm" || e2e_fail "cannot draw the desktop picture"
pen_set_desktop desktop || e2e_fail "cannot set the desktop background"
capture_start

# panel_window ROLE: the shown tarnix window with that role.
panel_window() {
    local id
    for id in $(e2e_search_windows --onlyvisible --pid "$TARNIX_PID"); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\"" && echo "$id" && return 0
    done
    return 1
}
# rgb_within X Y LOW HIGH: each channel of the last screenshot's pixel lies in LOW...HIGH.
rgb_within() {
    local r g b
    IFS=, read -r r g b <<<"$(pen_rgb "$1" "$2")"
    for c in "$r" "$g" "$b"; do [ "$c" -ge "$3" ] && [ "$c" -le "$4" ] || return 1; done
}
# clean_corners ROLE BODY_LOW BODY_HIGH: a screenshot shows the panel's body in its middle (every
# channel within the bounds) and the white desktop (or nearly, under an antialiased edge) at its
# four corners.
clean_corners() {
    local id x y w h
    id="$(panel_window "$1")" || return 1
    read -r x y w h <<<"$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')"
    PANEL="$x $y $w $h"
    pen_screen_shows "rgb_within $((x + w / 2)) $((y + h / 2)) $2 $3" "rgb_within $((x + 1)) $((y + 1)) 235 255" \
        "rgb_within $((x + 1)) $((y + h - 2)) 235 255" "rgb_within $((x + w - 2)) $((y + 1)) 235 255" \
        "rgb_within $((x + w - 2)) $((y + h - 2)) 235 255"
}
corner_colours() {
    local x y w h
    read -r x y w h <<<"$PANEL"
    echo "top left $(pen_rgb $((x + 1)) $((y + 1))), middle $(pen_rgb $((x + w / 2)) $((y + h / 2)))"
}

# key, role, and the bounds of its body's channels: the bubble's near-black (a little
# translucent) and the preview's picture of the white desktop.
PANEL=""
while read -r key role low high; do
    e2e_key "$key"
    e2e_wait_for 5 panel_window "$role" || e2e_fail "$key showed no $role"
    e2e_wait_for 5 clean_corners "$role" "$low" "$high" || e2e_fail "black around the corners of $role: $(corner_colours)"
done <<'CASES'
ctrl+1 tarnix.shortcut-feedback 0 60
ctrl+shift+1 tarnix-full-screen-preview 230 255
CASES

# The bubble of a second full-screen capture keeps clear of the new preview.
box_of() {
    local id
    id="$(panel_window "$1")" || return 1
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
apart() {
    local ax ay aw ah bx by bw bh
    read -r ax ay aw ah <<<"$(box_of tarnix.shortcut-feedback)" || return 1
    read -r bx by bw bh <<<"$(box_of tarnix-full-screen-preview)" || return 1
    [ -n "$ax" ] && [ -n "$bx" ] || return 1
    [ $((ax + aw)) -le "$bx" ] || [ $((bx + bw)) -le "$ax" ] || [ $((ay + ah)) -le "$by" ] || [ $((by + bh)) -le "$ay" ]
}
e2e_key ctrl+shift+1
e2e_wait_for 5 apart || e2e_fail "the bubble covers the preview: $(box_of tarnix.shortcut-feedback) over $(box_of tarnix-full-screen-preview)"
e2e_pass
