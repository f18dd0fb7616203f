#!/usr/bin/env bash
# Ctrl+` then a drag then Ctrl+S saves exactly the dragged pixels as a PNG named by the file
# name template; the overlay is gone afterwards. The save dialog cannot be driven reliably
# here, so its destination folder is set through TARNIX_SAVE_PANEL_DIRECTORY.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
capture_start

capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+s
e2e_wait_for 10 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "nothing saved after Ctrl+S"
saved="$(ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png)"
name="$(basename "$saved")"
[[ "$name" =~ ^tarnix_截图_[0-9]{8}_[0-9]{6}\.png$ ]] || e2e_fail "saved as '$name', not by the template"
capture_expect_crop "$saved" 400 300 300 200
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"
e2e_log_has '"capture_save_completed"' || e2e_fail "no capture_save_completed in the log"
e2e_pass
