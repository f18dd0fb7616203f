#!/usr/bin/env bash
# A recognition of a large noisy selection (minutes of Tesseract page analysis) neither keeps
# tarnix from quitting nor outlives its deadline: SIGTERM while it runs ends tarnix within
# seconds, and a new start runs.
E2E_SCREEN_GEOMETRY="2560x1440x24"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

e2e_run convert -size 2560x1440 xc:gray +noise Random -colorspace gray -depth 8 "$E2E_DIR/background.ppm" ||
    e2e_fail "cannot make the noise picture"
"${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
    e2e_fail "cannot set the desktop background"
capture_start

e2e_key ctrl+3
e2e_wait_for 5 e2e_log_has '"text_recognition_overlay_presented"' || e2e_fail "no overlay after Ctrl+3"
sleep 0.3
e2e_drag 20 20 2540 1420
e2e_wait_for 10 e2e_log_has '"text_recognition_started"' || e2e_fail "the recognition did not start"
sleep 2
# Still reading: the quit lands inside the recognition.
! e2e_log_has '"text_recognition_completed"' && ! e2e_log_has '"text_recognition_empty_result"' &&
    ! e2e_log_has '"text_recognition_failed"' || e2e_fail "the recognition ended before the quit"
kill -TERM "$TARNIX_PID"
e2e_wait_for 4 test -s "$E2E_DIR/tarnix.status" || {
    kill -KILL "$TARNIX_PID" 2>/dev/null
    e2e_fail "tarnix did not end within 4 s of SIGTERM during a recognition"
}
TARNIX_PID=""
e2e_log_has '"application_will_terminate"' || e2e_fail "no application_will_terminate in the log"
capture_start
e2e_tarnix_running || e2e_fail "the start after the quit ended"
e2e_pass
