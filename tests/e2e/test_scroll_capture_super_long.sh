#!/usr/bin/env bash
# A scrolling capture past 29,000 pixels: the super-long warning comes up, Return writes the PNG
# straight to the save folder behind the save-progress window, and that PNG holds every row the
# page scrolled through, in order, at the height stitched. E2E_NO_COMPOSITOR=1 runs it without
# the compositing manager; E2E_SHOTS=DIR keeps screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
source "$(dirname "$0")/scroll_super_long.sh"

# --- a super-long capture written as a PNG -------------------------------------------------
capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
scroll_to_super_long "first capture"
e2e_run import -window root "$shots/super-long-warning.png"
stitched="$(scroll_settled_output_height)"
e2e_key Return
e2e_wait_for 10 scroll_window_with_role tarnix-super-long-save-progress || e2e_log "the save-progress window was not seen"
e2e_wait_for_log 60 '"completion_mode":"direct_png"' || e2e_fail "Return did not write the PNG"
e2e_log_has '"scroll_session_finished"' || e2e_fail "the direct PNG did not finish: $(grep scroll_session "$E2E_LOG_FILE" | tail -n 3)"
long="$(ls "$saved"/*.png 2>/dev/null | head -n 1)"
[ -n "$long" ] || e2e_fail "no PNG in the save folder: $(ls -A "$saved")"
cp "$long" "$shots/super-long.png"
size="$(png_size "$long")"
e2e_log "super-long PNG: $size, stitched $stitched"
[ "$size" = "400x$stitched" ] || e2e_fail "the PNG is $size, the capture stitched 400x$stitched"
column_rows "$long" 250 >"$E2E_DIR/runs.txt"
span="$(rows_in_order "$E2E_DIR/runs.txt")" || e2e_fail "rows doubled, missing or out of order (see log)"
e2e_log "rows $span in order"
mv "$long" "$E2E_DIR/first.png"
[ -z "$(ls -A "$saved")" ] || e2e_fail "the save folder holds more: $(ls -A "$saved")"
e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "windows stayed after the PNG was written"
e2e_pass "PNG $size, rows $span"

