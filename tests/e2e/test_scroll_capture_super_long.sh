#!/usr/bin/env bash
# A scrolling capture past 29,000 pixels: the super-long warning comes up, Return writes the PNG
# straight to the save folder behind the save-progress window, and that PNG holds every row the
# page scrolled through, in order, at the height stitched. A second capture of the same length
# is cancelled from the save-progress window: no PNG and no part file stay behind.
# E2E_NO_COMPOSITOR=1 runs it without the compositing manager; E2E_SHOTS=DIR keeps screenshots.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
saved="$E2E_DIR/saved"
export TARNIX_SAVE_PANEL_DIRECTORY="$saved"
mkdir -p "$saved"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"
scroll_without_compositor_if_asked

# 800 rows of 40 pixels (32,000 in all), each its own colour; text across the whole row but in
# a clean stripe around x = 550, where the rows are read back.
scroll_rows_page 800 "$E2E_DIR/rows.html"
capture_set_background 2560 1440
scroll_open_page "$E2E_DIR/rows.html" 2540 1380
capture_start

# scroll_to_super_long LABEL: scrolls down in steps of 6 wheel clicks, each after the last one's
# frame was stitched, until the page ends; the stitched height must pass 29,000 pixels and the
# super-long warning must have come up.
scroll_to_super_long() {
    local height=0 previous=-1 still=0 step=0
    e2e_run xdotool mousemove --sync 300 700
    while [ "$still" -lt 2 ] && ! { [ "$still" -ge 1 ] && [ "$height" -gt 29000 ]; } && [ "$step" -lt 150 ]; do
        step=$((step + 1))
        e2e_run xdotool click --repeat 6 --delay 15 5
        if scroll_wait_output_above "$height" 4; then
            still=0
        else
            still=$((still + 1))
        fi
        previous="$height"
        height="$(scroll_output_height)"
    done
    e2e_log "$1: stitched $height pixels in $step steps"
    if [ "$height" -le 29000 ]; then
        e2e_run import -window root "$shots/super-long-stopped.png"
        e2e_run xwininfo -root -tree >&2
        e2e_fail "$1: the capture stopped at $height pixels (previous $previous)"
    fi
    e2e_wait_for 10 scroll_window_with_role tarnix-super-long-capture-warning ||
        e2e_fail "$1: no super-long warning past 29,000 pixels"
}

# --- a super-long capture written as a PNG -------------------------------------------------
capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_to_super_long "first capture"
e2e_run import -window root "$shots/super-long-warning.png"
stitched="$(scroll_output_height)"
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

# --- a second one, cancelled while its PNG is written ---------------------------------------
# Back to the top of the page for a wider capture of the same length.
e2e_run xdotool mousemove --sync 300 700
for attempt in 1 2 3 4 5 6; do
    scroll_page_drawn && break
    e2e_run xdotool click --repeat 60 --delay 10 4
    e2e_wait_for 3 scroll_page_drawn
done
scroll_page_drawn || { e2e_run import -window root "$shots/super-long-not-top.png"; e2e_fail "the page did not go back to its top"; }
sleep 1
capture_open_overlay
e2e_drag 20 100 1020 1300
sleep 0.3
e2e_key r
e2e_wait_for 10 sh -c "[ \$(grep -c '\"scroll_session_started\"' '$E2E_LOG_FILE') -ge 2 ]" ||
    e2e_fail "no second scrolling capture"
scroll_to_super_long "second capture"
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
e2e_pass "PNG $size, rows $span; cancel left no file"
