#!/usr/bin/env bash
# Quitting while one of tarnix's modal windows is open ends the process at once, the orderly
# way: SIGTERM with the save dialog up, SIGTERM and SIGHUP with the save-failure alert up.
# After each, a new start runs (the single-instance lock went with the process).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# capture_then_save: a selection saved with Ctrl+S; waits for the dialog that follows.
capture_then_save() {
    capture_open_overlay
    e2e_drag 300 200 700 500
    e2e_key ctrl+s
    e2e_wait_for 15 e2e_tarnix_dialog_window || e2e_fail "no dialog after Ctrl+S ($1)"
    sleep 0.3
}

# expect_quick_exit CASE: tarnix has ended within 3 s (1 s asked for, slack for a loaded machine).
expect_quick_exit() {
    e2e_wait_for 3 test -s "$E2E_DIR/tarnix.status" || {
        kill -KILL "$TARNIX_PID" 2>/dev/null
        e2e_fail "tarnix did not end within 3 s of the quit ($1)"
    }
    TARNIX_PID=""
}

capture_start

# The save dialog, SIGTERM.
unset TARNIX_SAVE_PANEL_DIRECTORY
capture_then_save "save dialog"
kill -TERM "$TARNIX_PID"
expect_quick_exit "SIGTERM over the save dialog"

# The save-failure alert (a folder that does not exist), SIGTERM.
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/missing-folder"
capture_start
capture_then_save "save-failure alert"
kill -TERM "$TARNIX_PID"
expect_quick_exit "SIGTERM over the save-failure alert"

# The save-failure alert, SIGHUP (the terminal that started tarnix closed).
capture_start
capture_then_save "save-failure alert, SIGHUP"
kill -HUP "$TARNIX_PID"
expect_quick_exit "SIGHUP over the save-failure alert"
[ "$(grep -c '"application_will_terminate"' "$E2E_LOG_FILE")" = "3" ] ||
    e2e_fail "not every quit recorded application_will_terminate"

capture_start
e2e_tarnix_running || e2e_fail "the start after the quits ended"
e2e_pass
