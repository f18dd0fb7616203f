#!/usr/bin/env bash
# Scrolling capture of a long page in Chromium: a region over the page, R, the wheel turned
# under the overlay, Return: the long image (saved from the editor with Ctrl+S) holds every row
# the page scrolled through, in order, none doubled or missing. Then Escape in the middle of a
# second capture gives the selection back. E2E_NO_COMPOSITOR=1 runs it without the compositing
# manager; E2E_SHOTS=DIR keeps screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"

scroll_without_compositor_if_asked

# Row i: 40 pixels of the colour (60 + 9 (i mod 20), 60 + 9 (i div 20), 200) with its number
# at the left and again inside the captured region; every row's colour is its own.
rows=300
{
    echo '<!doctype html><html><head><title>Rows</title><style>body{margin:0;font:20px sans-serif}'
    echo 'div{height:40px;line-height:40px;padding-left:8px}</style></head><body>'
    for i in $(seq 0 $((rows - 1))); do
        echo "<div style=\"background:rgb($((60 + 9 * (i % 20))),$((60 + 9 * (i / 20))),200)\">Row $i<span style=\"margin-left:$((180 + 7 * (i % 5)))px\">Row $i of the page</span></div>"
    done
    echo '</body></html>'
} >"$E2E_DIR/rows.html"

capture_set_background 2560 1440
# The capture starts from the frozen desktop: the page must be drawn before the overlay opens,
# or its first frame (a blank page) matches none of the rows scrolled into view.
scroll_open_page "$E2E_DIR/rows.html" 1000 1000
capture_start

# --- a capture scrolled to the end of its range, finished with Return ---------------------
capture_open_overlay
e2e_drag 150 300 750 800
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
e2e_run import -window root "$shots/scroll-capturing.png"
e2e_run xdotool mousemove --sync 450 550
for step in $(seq 1 12); do
    e2e_run xdotool click 5
    sleep 0.3
done
# Return once the preview has caught up with the page, as one who watches it would.
scroll_wait_output_above 1000 30
scroll_settled_output_height >/dev/null
e2e_run import -window root "$shots/scroll-scrolled.png"
e2e_key Return
e2e_wait_for_log 20 '"scroll_session_finished"' || e2e_fail "Return did not finish the capture"
e2e_wait_for 15 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '长截图编辑|Long Capture Editor' 2>/dev/null)\" ]" ||
    { xwininfo -root -tree | grep -i tarnix >&2; e2e_run import -window root "$shots/scroll-no-editor.png"; e2e_fail "no long-image editor after Return"; }
sleep 1
e2e_run import -window root "$shots/scroll-editor.png"
editor="$(e2e_search_windows --onlyvisible --name '长截图编辑|Long Capture Editor' | head -n 1)"
e2e_run xdotool windowactivate --sync "$editor" >/dev/null 2>&1
e2e_key ctrl+s
e2e_wait_for 15 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "the long image was not saved"
long="$(ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png | head -n 1)"
sleep 0.5
cp "$long" "$shots/scroll-long.png"
height="$(identify -format '%h' "$long")"
e2e_log "long image: $(identify -format '%wx%h' "$long")"
[ "$height" -gt 1000 ] || e2e_fail "the long image is only $height pixels tall"
column_rows "$long" 550 >"$E2E_DIR/runs.txt"
span="$(rows_in_order "$E2E_DIR/runs.txt")" || e2e_fail "rows doubled, missing or out of order (see log)"
e2e_log "rows $span in order"
scroll_close_editor "$editor" || e2e_fail "the editor did not close"

# --- another client holds Return as the capture starts; Escape gives the selection back ----
# (a hot-key program trying the same key): the capture runs without the keys, takes them as
# soon as that client lets go, and Escape then cancels it.
"${E2E_GRAB_KEY:?}" 36 0 600 >"$E2E_DIR/holder.out" 2>&1 &
holder=$!
E2E_PIDS+=($holder)
e2e_wait_for 10 grep -q grabbed "$E2E_DIR/holder.out" || e2e_fail "the other client could not take Return"
capture_open_overlay
e2e_drag 150 300 750 800
sleep 0.3
e2e_key r
e2e_wait_for 10 sh -c "[ \$(grep -c '\"scroll_session_started\"' '$E2E_LOG_FILE') -ge 2 ]" ||
    e2e_fail "no second scrolling capture"
# A stitched frame: the session samples, so its monitor started and found Return taken (the
# wheel is turned again until one is: a turn before the monitor started is not seen).
e2e_run xdotool mousemove --sync 450 550
for turn in $(seq 1 15); do
    e2e_run xdotool click 5
    scroll_wait_output_above 0 2 && break
done
scroll_output_above 0 || e2e_fail "the second capture stitched nothing"
scroll_keys_grabbed_at_least 2 && e2e_fail "tarnix took Return while another client held it"
kill "$holder"
wait "$holder" 2>/dev/null
scroll_wait_capturing
e2e_key Escape
e2e_wait_for_log 10 '"scroll_session_cancelled"' || e2e_fail "Escape did not cancel the capture"
# The overlay is shown again a moment after the session's end is logged (on a loaded machine
# about a second later).
e2e_wait_for 10 e2e_tarnix_visible_windows_exist || e2e_fail "the overlay did not come back after Escape"
sleep 0.5
e2e_run import -window root "$shots/scroll-cancelled.png"
e2e_key Escape
e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "the overlay stayed after a second Escape"
e2e_pass "rows $span"
