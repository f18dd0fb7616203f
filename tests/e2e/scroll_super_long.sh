# The setup of the super-long scrolling-capture tests, sourced after lib.sh, capture_support.sh
# and scroll_support.sh: a page of 800 rows (32,000 pixels) in Chromium, tarnix running, PNGs
# saved to $saved without a dialog (with the save dialog when SCROLL_SAVE_DIALOG=1).
command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
saved="$E2E_DIR/saved"
if [ "${SCROLL_SAVE_DIALOG:-0}" = 1 ]; then
    unset TARNIX_SAVE_PANEL_DIRECTORY
else
    export TARNIX_SAVE_PANEL_DIRECTORY="$saved"
fi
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

# scroll_to_super_long LABEL: turns the wheel 5 clicks (600 pixels) at a time until more than
# 29,000 pixels are stitched; before each turn the stitched picture must have caught up to
# within 240 pixels of the page's position, so no two frames read are ever further apart than
# 840 of the selection's 1,200 pixels. Then the super-long warning must be up.
scroll_to_super_long() {
    local clicks=0 height
    e2e_run xdotool mousemove --sync 300 700
    while [ "$(scroll_output_height)" -le 29200 ]; do
        [ "$clicks" -eq 0 ] || scroll_wait_output_above $((1200 + clicks * 120 - 240 - 1)) 10 || {
            height="$(scroll_output_height)"
            e2e_run import -window root "$shots/super-long-stopped.png"
            e2e_fail "$1: the capture stopped at $height pixels after $clicks clicks"
        }
        e2e_run xdotool click --repeat 5 --delay 30 5
        clicks=$((clicks + 5))
    done
    e2e_log "$1: stitched $(scroll_output_height) pixels in $clicks clicks"
    e2e_wait_for 10 scroll_window_with_role tarnix-super-long-capture-warning ||
        e2e_fail "$1: no super-long warning past 29,000 pixels"
}


# part_files: the hidden part files in the save folder.
part_files() { ls -A "$saved" | grep '\.part$'; }
busy=()
# slow_down LOOPS: tarnix shares one processor with LOOPS busy loops, so its PNG takes seconds
# and what the test does meanwhile lands while it is written; speed_up ends that.
slow_down() {
    local cpu i
    cpu="$(taskset -c -p "$TARNIX_PID" | sed 's/.*: *//; s/[,-].*//')"
    e2e_run taskset -a -c -p "$cpu" "$TARNIX_PID" >/dev/null || e2e_fail "cannot pin tarnix to one processor"
    for i in $(seq 1 "$1"); do
        taskset -c "$cpu" sh -c 'while :; do :; done' &
        busy+=($!)
        E2E_PIDS+=($!)
    done
}
speed_up() {
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    busy=()
    [ -z "$TARNIX_PID" ] || taskset -a -c -p "0-$(($(nproc) - 1))" "$TARNIX_PID" >/dev/null 2>&1 || true
}
# super_long_capture LABEL: a capture of the page from its top past 29,000 pixels.
super_long_capture() {
    capture_open_overlay
    e2e_drag 20 100 1020 1300
    sleep 0.3
    e2e_key r
    e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "$1: no scrolling capture after R"
    scroll_wait_capturing
    scroll_to_super_long "$1"
}
