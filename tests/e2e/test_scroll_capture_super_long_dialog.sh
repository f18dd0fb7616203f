#!/usr/bin/env bash
# A super-long scrolling capture finished through the save dialog. Escape in the dialog gives
# the capture back as it was (its keys, its frames; nothing cancelled, nothing crashed); Return
# in the dialog's file-name field saves once, a PNG of the full height; the saved PNG is then
# shown in the file manager (the reveal call on the session bus). E2E_COMPOSITOR=0 runs it
# without the compositing manager; E2E_SHOTS=DIR keeps screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
# No file manager answers on the test's bus: the fallback that opens the folder runs nothing.
export BROWSER=true
# The reveal call, as the bus sees it.
dbus-monitor --session "type='method_call',interface='org.freedesktop.FileManager1'" >"$E2E_DIR/bus.txt" 2>&1 &
E2E_PIDS+=($!)
SCROLL_SAVE_DIALOG=1
source "$(dirname "$0")/scroll_super_long.sh"

dialog_open() { e2e_tarnix_dialog_window >/dev/null; }
dialog_closed() { ! e2e_tarnix_dialog_window >/dev/null; }
keys_taken() { [ "$(grep -c '^tarnix-latency scroll_capture_keys_grabbed ' "$E2E_DIR/tarnix.err")" -ge "$1" ]; }

capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
scroll_to_super_long "capture"
stitched="$(scroll_settled_output_height)"
e2e_run import -window root "$shots/dialog-warning.png"
# The warning's rounded corners show the page beneath, never the black of clear pixels (which a
# desktop without a compositing manager shows): of its four corner points, at most one (a glyph
# of the page's text) may be black.
warning_corners_black() {
    local id x y w h n=0 p
    id="$(scroll_window_with_role tarnix-super-long-capture-warning)" || return 1
    read -r x y w h <<<"$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')"
    e2e_run import -window root "$shots/warning-corners.png" || return 1
    for p in "$((x + 1)) $((y + 1))" "$((x + w - 2)) $((y + 1))" "$((x + 1)) $((y + h - 2))" "$((x + w - 2)) $((y + h - 2))"; do
        set -- ${p% *} ${p#* }
        [ "$(e2e_run convert "$shots/warning-corners.png" -format "%[fx:int(255*max(p{$1,$2}.r,max(p{$1,$2}.g,p{$1,$2}.b)))]" info:)" = 0 ] &&
            n=$((n + 1))
    done
    echo "$n"
}
[ "$(warning_corners_black)" -le 1 ] || e2e_fail "black round the corners of the super-long warning ($shots/warning-corners.png)"

# --- Escape in the save dialog: the capture comes back ------------------------------------
grabs="$(grep -c '^tarnix-latency scroll_capture_keys_grabbed ' "$E2E_DIR/tarnix.err")"
e2e_key Return
e2e_wait_for 15 dialog_open || e2e_fail "no save dialog after Return"
sleep 0.5
e2e_run import -window root "$shots/dialog-open.png"
# The capture's keys are the dialog's now: another client can take Return.
[ "$(e2e_grab_key 36 0)" = grabbed ] || e2e_fail "the capture still holds Return over the save dialog"
e2e_key Escape
e2e_wait_for 10 dialog_closed || e2e_fail "Escape did not close the save dialog"
e2e_wait_for 10 keys_taken $((grabs + 1)) || e2e_fail "the capture did not take its keys back"
e2e_wait_for 10 scroll_window_with_role tarnix-scroll-capture-control || e2e_fail "the capture's panels did not come back"
sleep 0.5
e2e_run import -window root "$shots/dialog-cancelled.png"
e2e_tarnix_running || e2e_fail "tarnix ended after the dialog's Escape"
e2e_log_has '"scroll_session_cancelled"' && e2e_fail "Escape in the save dialog cancelled the capture"
[ "$(e2e_grab_key 36 0)" = refused ] || e2e_fail "Return is not held by the capture after the dialog"

# --- Return in the file-name field saves once ---------------------------------------------
e2e_key Return
e2e_wait_for 15 dialog_open || e2e_fail "no save dialog after the second Return"
sleep 0.5
e2e_key ctrl+a
e2e_run xdotool type --delay 20 "$saved/long.png"
e2e_key Return
e2e_wait_for 60 e2e_log_has '"completion_mode":"direct_png"' || e2e_fail "Return in the dialog did not write the PNG"
e2e_log_has '"scroll_session_finished"' || e2e_fail "the PNG did not finish: $(grep scroll_session "$E2E_LOG_FILE" | tail -n 3)"
e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "windows stayed after the PNG was written (a second dialog?)"
[ "$(e2e_log_count '"scroll_session_finished"')" = 1 ] || e2e_fail "more than one finish"
[ -f "$saved/long.png" ] || e2e_fail "no PNG where the dialog said: $(ls -A "$saved")"
size="$(png_size "$saved/long.png")"
[ "$size" = "400x$stitched" ] || e2e_fail "the PNG is $size, the capture stitched 400x$stitched"
column_rows "$saved/long.png" 250 >"$E2E_DIR/runs.txt"
span="$(rows_in_order "$E2E_DIR/runs.txt")" || e2e_fail "rows doubled, missing or out of order (see log)"
e2e_wait_for 10 grep -q "file://$saved/long.png" "$E2E_DIR/bus.txt" ||
    e2e_fail "the PNG was not shown in the file manager: $(cat "$E2E_DIR/bus.txt")"
grep -q 'member=ShowItems' "$E2E_DIR/bus.txt" || e2e_fail "no ShowItems call: $(cat "$E2E_DIR/bus.txt")"
e2e_tarnix_running || e2e_fail "tarnix ended after the save"
e2e_pass "PNG $size, rows $span"
