#!/usr/bin/env bash
# tarnix's windows over and round its overlays on a desktop without a compositing manager,
# where a window's clear pixels show black: the shortcut bubble of Ctrl+` shows the dimmed
# overlay round its corners; the overlay that edits a pin shows the desktop in its bands above
# and below the pin; the card of a recognition shows the desktop round its corners.
E2E_COMPOSITOR=0
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run convert -size 1280x800 xc:white -depth 8 "$E2E_DIR/desktop.ppm" || e2e_fail "cannot draw the desktop picture"
pen_set_desktop desktop || e2e_fail "cannot set the desktop background"
capture_start

# role_window ROLE: the shown tarnix window with that role.
role_window() {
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
# window_box ROLE: "X Y W H" of the shown window with that role.
window_box() {
    local id
    id="$(role_window "$1")" || return 1
    xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# corners_show X Y W H LOW HIGH: the last screenshot shows LOW...HIGH at the box's four corners.
corners_show() {
    rgb_within $(($1 + 1)) $(($2 + 1)) "$5" "$6" && rgb_within $(($1 + 1)) $(($2 + $4 - 2)) "$5" "$6" &&
        rgb_within $(($1 + $3 - 2)) $(($2 + 1)) "$5" "$6" && rgb_within $(($1 + $3 - 2)) $(($2 + $4 - 2)) "$5" "$6"
}
colours_at() {
    local p out=""
    for p in "$@"; do out+="($p) $(pen_rgb ${p% *} ${p#* }); "; done
    echo "$out"
}

# --- the bubble opened with the overlay ---------------------------------------------------
# The bubble lasts about 4 s from its first frame: it is checked as soon as the overlay shows.
e2e_key ctrl+grave
BOX=""
bubble_on_overlay() {
    local x y w h r
    BOX="$(window_box tarnix.shortcut-feedback)" || return 1
    read -r x y w h <<<"$BOX"
    e2e_screenshot "$PEN_SHOT" || return 1
    IFS=, read -r r _ <<<"$(pen_rgb 20 20)"
    [ "$r" -lt 230 ] || return 1 # the overlay's dimmed desktop
    rgb_within $((x + w / 4)) $((y + h / 2)) 0 60 && corners_show "$x" "$y" "$w" "$h" "$((r - 8))" "$((r + 8))"
}
bubble_corners() {
    local x y w h
    read -r x y w h <<<"$BOX"
    colours_at "20 20" "$((x + 1)) $((y + 1))" "$((x + 1)) $((y + h - 2))" "$((x + w - 2)) $((y + 1))" "$((x + w - 2)) $((y + h - 2))"
}
e2e_wait_for 10 bubble_on_overlay || e2e_fail "the bubble does not show the overlay round it: $BOX, $(bubble_corners)"
e2e_wait_for 10 e2e_log_has '_overlay_presented' || e2e_fail "no overlay after Ctrl+\`"

# --- editing a pin ------------------------------------------------------------------------
# A 400x300 pin at (300, 200): its editing overlay spans (100, 176) ... (700, 632).
e2e_drag 300 200 700 500
e2e_key ctrl+1
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "not one pinned window"
e2e_click 500 350
e2e_key shift
e2e_wait_for 5 e2e_tarnix_windows_are 2 || e2e_fail "Shift did not open the editing overlay"
bands=("110 180" "690 195" "110 620" "690 625")
bands_white() {
    e2e_screenshot "$PEN_SHOT" || return 1
    local p
    for p in "${bands[@]}"; do rgb_within ${p% *} ${p#* } 235 255 || return 1; done
}
e2e_wait_for 5 bands_white || e2e_fail "black round the pin being edited: $(colours_at "${bands[@]}")"
e2e_key Escape
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "Escape did not finish editing"
e2e_key Delete
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "Delete did not close the pin"

# --- the recognition card -----------------------------------------------------------------
e2e_key ctrl+3
e2e_wait_for 5 e2e_log_has '"text_recognition_overlay_presented"' || e2e_fail "no overlay after Ctrl+3"
sleep 0.3
e2e_drag 800 100 1000 200
e2e_wait_for 20 role_window tarnix.ocr-copy-success || e2e_fail "no recognition card"
card_corners_white() {
    local x y w h
    BOX="$(window_box tarnix.ocr-copy-success)" || return 1
    read -r x y w h <<<"$BOX"
    e2e_screenshot "$PEN_SHOT" || return 1
    # The card's light grey beside its contents (the desktop is whiter), then the corners.
    rgb_within $((x + 8)) $((y + h / 2)) 220 250 && corners_show "$x" "$y" "$w" "$h" 251 255
}
e2e_wait_for 3 card_corners_white || e2e_fail "black round the corners of the recognition card: $BOX"
e2e_pass
