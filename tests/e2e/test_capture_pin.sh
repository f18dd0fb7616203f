#!/usr/bin/env bash
# Pinning: Ctrl+` , a drag and Ctrl+1 open a pinned window that shows the selection exactly
# over the captured area (checked after the desktop behind it changed); Escape in the pinned
# window hides it, the restore hot key Ctrl+1 brings it back, Ctrl+T turns Always on Top off
# and on, Ctrl+W closes it for good. The pin keeps its role and stays on every desktop (sticky)
# throughout.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

pinned_windows() { e2e_tarnix_visible_windows; }
# The pin's own window (the shortcut bubble of a hot key is a tarnix window too).
pin_shown() { xwininfo -id "$pin" 2>/dev/null | grep -q "IsViewable"; }
# The shown window with the pin's role; fails when there is none.
pin_by_role() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-pinned-image"' && echo "$id" && return 0
    done
    return 1
}
# pin_on_every_desktop WHEN: the window manager keeps the pin on every desktop: sticky, or on
# desktop 0xFFFFFFFF (all), which is how openbox, without the sticky state, records it.
pin_is_sticky() {
    e2e_run xprop -id "$pin" _NET_WM_STATE _NET_WM_DESKTOP 2>/dev/null |
        grep -Eq '_NET_WM_STATE_STICKY|_NET_WM_DESKTOP\(CARDINAL\) = 4294967295$'
}
pin_on_every_desktop() {
    e2e_wait_for 5 pin_is_sticky ||
        e2e_fail "the pin is not on every desktop $1: $(xprop -id "$pin" _NET_WM_STATE _NET_WM_DESKTOP | tr '\n' ' ')"
}

capture_set_background 2560 1440
capture_start
capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+1
e2e_wait_for_log 5 '"pinned_capture_presented"' || e2e_fail "no pinned_capture_presented after Ctrl+1"
e2e_wait_for 5 e2e_tarnix_windows_are 1 || e2e_fail "not one pinned window"
pin="$(pinned_windows)"
geometry="$(xwininfo -id "$pin" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+"x"+"y}')"
[ "$geometry" = "436x336+282+182" ] || e2e_fail "the pinned window is at $geometry, not 436x336+282+182"
[ "$(pin_by_role)" = "$pin" ] || e2e_fail "the pinned window has not the pin's role"
pin_on_every_desktop "once pinned"

# A different desktop behind the pin: what shows inside it is the pinned picture.
e2e_run convert "$E2E_DIR/background.png" -negate "$E2E_DIR/other.ppm"
"$E2E_SET_BACKGROUND" "$E2E_DIR/other.ppm"
sleep 0.5
e2e_screenshot "$E2E_DIR/pinned.png" || e2e_fail "no screenshot"
e2e_run convert "$E2E_DIR/pinned.png" -crop 400x300+300+200 +repage "$E2E_DIR/pin-content.png"
capture_expect_crop "$E2E_DIR/pin-content.png" 400 300 300 200

e2e_click 500 350
e2e_key Escape
e2e_wait_for 5 sh -c "! xwininfo -id $pin | grep -q IsViewable" || e2e_fail "Escape did not hide the pin"
e2e_key ctrl+1
e2e_wait_for 5 pin_shown || e2e_fail "Ctrl+1 did not bring the pin back"
pin_on_every_desktop "once brought back"

# Always on Top off and on again (Ctrl+T, which makes the native window anew): the pin keeps
# its role and its place on every desktop.
for turn in off on; do
    e2e_click 500 350
    e2e_key ctrl+t
    e2e_wait_for 5 sh -c "! xwininfo -id $pin 2>/dev/null | grep -q IsViewable" || e2e_fail "Always on Top $turn kept the native window"
    e2e_wait_for 5 pin_by_role >/dev/null || e2e_fail "with Always on Top $turn no shown window has the pin's role"
    pin="$(pin_by_role)"
    pin_on_every_desktop "with Always on Top $turn"
done

e2e_click 500 350
e2e_key ctrl+w
e2e_wait_for 5 sh -c "! xwininfo -id $pin | grep -q IsViewable" || e2e_fail "Ctrl+W did not close the pin"
e2e_key ctrl+1
sleep 0.5
pin_shown && e2e_fail "a closed pin came back"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
