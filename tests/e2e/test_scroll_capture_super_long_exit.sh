#!/usr/bin/env bash
# A super-long capture, tarnix sent SIGTERM (a logout) while its PNG is written: tarnix
# finishes the PNG before it exits, complete and in place, with no part file left.
# E2E_NO_COMPOSITOR=1 runs it without the compositing manager; E2E_SHOTS=DIR keeps screenshots.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
source "$(dirname "$0")/scroll_super_long.sh"

super_long_capture "terminated capture"
stitched="$(scroll_settled_output_height)"
slow_down 8
e2e_key Return
writing() { [ "$(part_files | grep -c .)" = 1 ]; }
e2e_wait_for 20 writing || e2e_fail "no part file while the PNG is written: $(ls -A "$saved")"
kill -TERM "$TARNIX_PID"
e2e_wait_for_log 10 '"super_long_save_exit_waiting"' ||
    e2e_fail "the exit did not wait for the PNG: status $(cat "$E2E_DIR/tarnix.status" 2>/dev/null), files $(ls -A "$saved"), log $(grep -o '"event":"[a-z_]*"' "$E2E_LOG_FILE" | tail -n 6 | tr '\n' ' ')"
speed_up
e2e_wait_for 30 test -s "$E2E_DIR/tarnix.status" || e2e_fail "tarnix did not exit after SIGTERM"
status="$(cat "$E2E_DIR/tarnix.status")"
TARNIX_PID=""
[ "$status" = 0 ] || e2e_fail "tarnix exited with $status"
e2e_log_has '"super_long_save_exit_deadline_passed"' && e2e_fail "the PNG was not finished within the grace"
[ -z "$(part_files)" ] || e2e_fail "part files stayed: $(ls -A "$saved")"
png="$(ls "$saved"/*.png 2>/dev/null | head -n 1)"
[ -n "$png" ] || e2e_fail "the PNG was not written before the exit: $(ls -A "$saved")"
size="$(png_size "$png")"
[ "$size" = "1000x$stitched" ] || e2e_fail "the PNG is $size, the capture stitched 1000x$stitched"
column_rows "$png" 530 >"$E2E_DIR/runs.txt"
span="$(rows_in_order "$E2E_DIR/runs.txt")" || e2e_fail "rows doubled, missing or out of order (see log)"
e2e_pass "PNG $size, rows $span, written before the exit"
