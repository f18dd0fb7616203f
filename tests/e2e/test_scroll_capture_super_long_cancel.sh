#!/usr/bin/env bash
# A scrolling capture past 29,000 pixels, finished with Return and cancelled from the
# save-progress window while its PNG is written: the capture ends, and neither the PNG nor its
# part file stays behind. E2E_NO_COMPOSITOR=1 runs it without the compositing manager.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
source "$(dirname "$0")/scroll_super_long.sh"

capture_open_overlay
e2e_drag 20 100 1020 1300
sleep 0.3
e2e_key r
e2e_wait_for 10 sh -c "[ \$(grep -c '\"scroll_session_started\"' '$E2E_LOG_FILE') -ge 1 ]" ||
    e2e_fail "no scrolling capture after R"
scroll_wait_capturing
scroll_to_super_long "capture"
# The write must still run when the click comes: tarnix shares one processor with two busy
# loops from here on, so the PNG takes seconds instead of a fraction of one.
cpu="$(taskset -c -p "$TARNIX_PID" | sed 's/.*: *//; s/[,-].*//')"
e2e_run taskset -a -c -p "$cpu" "$TARNIX_PID" >/dev/null || e2e_fail "cannot pin tarnix to one processor"
for i in 1 2; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    E2E_PIDS+=($!)
done
cancelled_before="$(e2e_log_count '"scroll_session_cancelled"')"
e2e_key Return
e2e_wait_for 10 scroll_window_with_role tarnix-super-long-save-progress || e2e_fail "no save-progress window"
progress="$(scroll_window_with_role tarnix-super-long-save-progress)"
eval "$(xdotool getwindowgeometry --shell "$progress")"
# Its cancel button spans the window's width at its bottom: 34 points high, 22 above the edge.
e2e_run xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 39)) click 1
e2e_run import -window root "$shots/super-long-cancelling.png"
e2e_wait_for 30 sh -c "[ \$(grep -c '\"scroll_session_cancelled\"' '$E2E_LOG_FILE') -gt $cancelled_before ]" ||
    e2e_fail "the save-progress window's cancel did not cancel: $(grep scroll_session "$E2E_LOG_FILE" | tail -n 3)"
e2e_wait_for 10 sh -c "[ -z \"\$(ls -A '$saved')\" ]" || e2e_fail "the cancelled PNG left files: $(ls -A "$saved")"
e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "windows stayed after the cancel"
sleep 1
[ -z "$(ls -A "$saved")" ] || e2e_fail "files came back after the cancel: $(ls -A "$saved")"
e2e_pass "the cancel left no file"
