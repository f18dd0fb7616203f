#!/usr/bin/env bash
# Ctrl+` reaches the capture handler and shows the shortcut bubble; another client cannot
# grab the combination while tarnix holds it and can once tarnix has quit on SIGTERM.
source "$(dirname "$0")/lib.sh"

GRAVE=49     # X key code of the ` key
CONTROL=4    # X modifier mask of Ctrl (the Command modifier)
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }

e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "Ctrl+\` is not held by tarnix after 15 s"

e2e_key ctrl+grave
e2e_wait_for_log 10 '"region_capture_requested"' || e2e_fail "Ctrl+\` did not reach the capture handler"
# The bubble sits 28 points in from the bottom-right corner, above the capture overlay that the
# same key opens: its white text is the only light content in that corner. It is painted a few
# frames after it is mapped, so the corner is read until it shows. Only the corner is read and
# written: a whole screen as PNG takes seconds on a loaded machine, as long as the bubble shows.
read -r width height < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
bubble_shown() {
    e2e_run import -window root -crop "300x58+$((width - 28 - 300))+$((height - 28 - 58))" +repage \
        "$E2E_DIR/bubble.png" || return 1
    brightest="$(e2e_run convert "$E2E_DIR/bubble.png" -colorspace Gray -format '%[fx:maxima]' info:)"
    awk -v b="$brightest" 'BEGIN { exit !(b > 0.8) }'
}
e2e_wait_for 15 bubble_shown || e2e_fail "no shortcut bubble in the bottom-right corner (brightest $brightest)"
e2e_tarnix_running || e2e_fail "tarnix ended"

status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
[ "$(e2e_grab_key $GRAVE $CONTROL)" = grabbed ] || e2e_fail "Ctrl+\` is still held after tarnix quit"
e2e_log_has '"application_started"' || e2e_fail "no application_started in the log"
e2e_log_has '"application_will_terminate"' || e2e_fail "no application_will_terminate in the log after SIGTERM"
e2e_pass
