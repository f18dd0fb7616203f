#!/usr/bin/env bash
# The selection's refresh button, with a compositing manager (or without one when run by
# test_overlay_refresh_keys_plain.sh): the Ctrl+R meant for the captured application reaches
# that application, not the overlay, and the overlay keeps the keyboard afterwards (without a
# compositor the refresh hides and shows it, which loses the grab): Ctrl+C then copies the
# region and closes the overlay.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 1280 800
capture_start

# The captured application: an event tester that writes the keys it receives.
stdbuf -oL xev -geometry 300x200+880+60 >"$E2E_DIR/xev.out" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 10 sh -c "xdotool search --onlyvisible --name 'Event Tester'" || e2e_fail "no event tester"
# An application is known by its window's class, which the tester does not set itself.
e2e_run xdotool search --onlyvisible --name 'Event Tester' set_window --classname xev --class XEv
e2e_click 1030 160
sleep 0.3

capture_open_overlay
e2e_drag 300 300 900 700
e2e_run xdotool mousemove --sync 600 500
sleep 0.3
# The refresh button: the last of the measurement panel above the selection's top-left corner.
grabs="$(grep -c '^tarnix-latency grab_converted ' "$E2E_DIR/tarnix.err")"
e2e_click 492 279
e2e_wait_for 10 grep -q 'state 0x4, keycode [0-9]* (keysym 0x72, r)' "$E2E_DIR/xev.out" ||
    e2e_fail "Ctrl+R did not reach the application"
# The refresh ends with a new picture of the desktop, taken a moment after the Ctrl+R (on a
# loaded machine seconds later). Without a compositing manager the overlay is unmapped for it:
# a key pressed before the overlay has taken the keyboard again goes to the application.
refreshed() {
    [ "$(grep -c '^tarnix-latency grab_converted ' "$E2E_DIR/tarnix.err")" -gt "$grabs" ] || return 1
    [ "${E2E_COMPOSITOR:-1}" != 0 ] && return 0
    [ "$(grep -E '^tarnix-latency (grab_converted|keyboard_grabbed) ' "$E2E_DIR/tarnix.err" | tail -n 1 | cut -d' ' -f2)" = keyboard_grabbed ]
}
e2e_wait_for 20 refreshed || e2e_fail "the refresh did not end: $(grep -E 'grab_|keyboard_' "$E2E_DIR/tarnix.err" | tail -n 4)"
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "Ctrl+C after the refresh copied nothing"
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up after Ctrl+C"
e2e_pass
