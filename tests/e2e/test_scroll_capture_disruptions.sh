#!/usr/bin/env bash
# A scrolling capture whose surroundings change under it ends the way a user expects, with what
# was stitched and nothing else:
# - the screen layout changes in the middle (the one monitor split into two, then back): the
#   capture goes on, and Return gives every row scrolled through, in order;
# - the captured window closes in the middle: the frames of the desktop left behind are not
#   stitched, and Return gives exactly the rows stitched before the close, in order.
# E2E_NO_COMPOSITOR=1 runs it without the compositing manager; E2E_SHOTS=DIR keeps screenshots.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"
scroll_without_compositor_if_asked

scroll_rows_page 300 "$E2E_DIR/rows.html"
capture_set_background 2560 1440
scroll_open_page "$E2E_DIR/rows.html" 1000 1000
capture_start

# scroll_steps N: N turns of 3 wheel clicks, each after the last one's frame was stitched.
scroll_steps() {
    local i height
    e2e_run xdotool mousemove --sync 450 550
    for i in $(seq 1 "$1"); do
        height="$(scroll_output_height)"
        e2e_run xdotool click --repeat 3 --delay 30 5
        scroll_wait_output_above "$height" 10 || e2e_fail "turn $i stitched nothing (at $height pixels)"
    done
}

# finish_and_save NAME: Return, then the long-image editor saves the image as $E2E_DIR/NAME.png.
finish_and_save() {
    local finished editor long
    finished="$(e2e_log_count '"scroll_session_finished"')"
    e2e_key Return
    e2e_wait_for 20 sh -c "[ \$(grep -c '\"scroll_session_finished\"' '$E2E_LOG_FILE') -gt $finished ]" ||
        e2e_fail "$1: Return did not finish the capture"
    e2e_wait_for 15 scroll_editor_open || e2e_fail "$1: no long-image editor after Return"
    editor="$(scroll_editor_window)" || e2e_fail "$1: the long-image editor went away after Return"
    e2e_run xdotool windowactivate --sync "$editor" >/dev/null 2>&1
    e2e_key ctrl+s
    e2e_wait_for 15 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "$1: the long image was not saved"
    long="$(ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png | head -n 1)"
    sleep 0.5
    mv "$long" "$E2E_DIR/$1.png"
    cp "$E2E_DIR/$1.png" "$shots/scroll-$1.png" 2>/dev/null
    scroll_close_editor "$editor" || e2e_fail "$1: the editor did not close"
}

# check_image NAME STITCHED: the saved image is 600 x STITCHED and holds whole rows in order.
check_image() {
    local size span
    size="$(png_size "$E2E_DIR/$1.png")"
    column_rows "$E2E_DIR/$1.png" 400 >"$E2E_DIR/$1.txt"
    span="$(rows_in_order "$E2E_DIR/$1.txt")" || e2e_fail "$1: rows doubled, missing or out of order (see log)"
    e2e_log "$1: $size, rows $span, stitched $2"
    [ "$size" = "600x$2" ] || e2e_fail "$1: the image is $size, the capture stitched 600x$2"
}

start_capture() {
    local started
    started="$(e2e_log_count '"scroll_session_started"')"
    capture_open_overlay
    e2e_drag 150 300 750 800
    sleep 0.3
    e2e_key r
    e2e_wait_for 10 sh -c "[ \$(grep -c '\"scroll_session_started\"' '$E2E_LOG_FILE') -gt $started ]" ||
        e2e_fail "no scrolling capture after R"
    scroll_wait_capturing
}

# --- the screen layout changes in the middle --------------------------------------------
start_capture
scroll_steps 2
e2e_run xrandr --setmonitor left 1280/338x1440/381+0+0 screen >/dev/null 2>&1 || e2e_fail "cannot define the left monitor"
e2e_run xrandr --setmonitor right 1280/338x1440/381+1280+0 none >/dev/null 2>&1 || e2e_fail "cannot define the right monitor"
[ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] || e2e_fail "not two monitors: $(xrandr --listmonitors)"
sleep 1
scroll_steps 2
e2e_run xrandr --delmonitor right >/dev/null 2>&1
e2e_run xrandr --delmonitor left >/dev/null 2>&1
sleep 1
scroll_steps 2
finish_and_save layout
# Measured after the finish, which waits for the frame in hand: a wheel step that the loaded
# page shows late is still stitched and saved.
check_image layout "$(scroll_output_height)"

# --- the captured window closes in the middle -------------------------------------------
start_capture
scroll_steps 2
e2e_run xdotool search --onlyvisible --name Rows windowclose >/dev/null 2>&1 || kill "$SCROLL_CHROMIUM_PID"
page_closed() {
    e2e_search_windows --onlyvisible --name Rows >/dev/null
    [ $? -eq 1 ]
}
e2e_wait_for 15 page_closed || e2e_fail "Chromium did not close"
# Frames are stitched one at a time in the order they were taken, so once a frame taken after
# the close was refused (the desktop left behind matches nothing), every frame of the page
# (the last wheel step's too, however late the loaded page showed it) has been stitched.
refused_after() {
    grep '"scroll_stitch_result"' "$E2E_LOG_FILE" | tail -n +$(($1 + 1)) | grep -q '"kind":"rejected"'
}
closed_at="$(e2e_log_count '"scroll_stitch_result"')"
e2e_wait_for 15 refused_after "$closed_at" ||
    e2e_fail "no frame taken after the close was refused: $(grep '"scroll_stitch_result"' "$E2E_LOG_FILE" | tail -n 3)"
stitched="$(scroll_output_height)"
# The desktop shows where the page was; the wheel turns over it.
e2e_run xdotool mousemove --sync 450 550 click --repeat 3 --delay 30 5
sleep 2
e2e_run import -window root "$shots/scroll-window-closed.png"
[ "$(scroll_output_height)" = "$stitched" ] || e2e_fail "the desktop behind the closed window was stitched: $(scroll_output_height) after $stitched"
finish_and_save closed
check_image closed "$stitched"
e2e_pass "layout change and closed window: the stitched rows, in order"
