#!/usr/bin/env bash
# Shortcuts typed while another application has the keyboard show in the bubble; plain
# typing never does.
source "$(dirname "$0")/lib.sh"

THREE=12 CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }
bubble_shown() {
    e2e_screenshot "$E2E_DIR/screen.png" || return 1
    local brightest
    brightest="$(e2e_run convert "$E2E_DIR/screen.png" -crop "300x58+$((WIDTH - 28 - 300))+$((HEIGHT - 28 - 58))" \
        -colorspace Gray -format '%[fx:maxima]' info:)"
    awk -v b="$brightest" 'BEGIN { exit !(b > 0.8) }'
}
read -r WIDTH HEIGHT < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

e2e_start_tarnix
# A probe taken while tarnix registers would make tarnix find its key taken.
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $THREE $CONTROL || e2e_fail "tarnix did not start its hot keys"
sleep 0.5

e2e_key a shift+b Return
sleep 1
bubble_shown && e2e_fail "plain typing showed the shortcut bubble"

e2e_key alt+k
e2e_wait_for 3 bubble_shown || e2e_fail "Alt+K typed elsewhere showed no bubble"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
