#!/usr/bin/env bash
# The folder of the temporary files of a scrolling capture ($XDG_CACHE_HOME/tarnix/tmp):
# unusable (XDG_CACHE_HOME a regular file), R shows an alert with the reason and the selection
# stays; on a full disk the capture pauses with a notice that names the folder, keeps its
# frames, and Return finishes it in the editor once space is freed (a small tmpfs: skipped
# where the test may not mount one). E2E_COMPOSITOR=0 runs it without the compositing manager;
# E2E_SHOTS=DIR keeps screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"

scroll_rows_page 400 "$E2E_DIR/rows.html"
capture_set_background 2560 1440
scroll_open_page "$E2E_DIR/rows.html" 1000 1380

# --- no folder for the temporary files ----------------------------------------------------
echo "not a folder" >"$E2E_DIR/cache-file"
XDG_CACHE_HOME="$E2E_DIR/cache-file" capture_start
capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for 10 e2e_tarnix_dialog_window || e2e_fail "no alert after R with an unusable cache"
alert="$(e2e_tarnix_dialog_window)"
sleep 0.5
e2e_run import -window root "$shots/cache-unusable.png"
text="$(e2e_window_text "$alert" eng | tr '\n' ' ')"
e2e_log "alert: $text"
# Read without spaces: the reading breaks long words and paths where the alert wraps them.
squeezed="${text// /}"
grep -q "ScrollCaptureCannotStart" <<<"$squeezed" || e2e_fail "the alert does not say the capture cannot start: $text"
grep -q "cache-file/tarnix/tmp" <<<"$squeezed" || e2e_fail "the alert does not name the folder: $text"
grep -qi "notadirectory" <<<"$squeezed" || e2e_fail "the alert does not give the reason: $text"
e2e_log_has '"scroll_session_started"' && e2e_fail "a capture started without its temporary folder"
e2e_key Return
dialog_closed() { ! e2e_tarnix_dialog_window >/dev/null; }
e2e_wait_for 10 dialog_closed || e2e_fail "Return did not close the alert"
e2e_wait_for 10 e2e_tarnix_visible_windows_exist || e2e_fail "the overlay did not come back after the alert"
# The overlay holds the keyboard again: Escape closes it.
e2e_key Escape
e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "Escape did not close the overlay after the alert"
e2e_stop_tarnix >/dev/null || e2e_fail "tarnix did not stop"

# --- a full disk under the temporary files ------------------------------------------------
cache="$E2E_DIR/cache"
mkdir -p "$cache"
mount -t tmpfs -o size=64m,mode=0700 tmpfs "$cache" 2>/dev/null || e2e_pass "cannot mount a small file system here: the full disk is skipped"
E2E_MOUNTS+=("$cache")
# Room for a few thousand pixel rows of the capture and nothing more.
e2e_run dd if=/dev/zero of="$cache/ballast" bs=1M count=54 status=none || e2e_fail "cannot fill the small file system"
XDG_CACHE_HOME="$cache" capture_start
capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
e2e_run xdotool mousemove --sync 500 700
for turn in $(seq 1 60); do
    e2e_log_has '"scroll_sampling_failed"' && break
    e2e_run xdotool click --repeat 5 --delay 30 5
    sleep 0.4
done
e2e_wait_for_log 10 '"scroll_sampling_failed"' || e2e_fail "the capture never filled the disk (stitched $(scroll_output_height))"
e2e_wait_for 10 scroll_window_with_role tarnix-scroll-capture-warning || e2e_fail "no notice on the full disk"
sleep 0.5
e2e_run import -window root "$shots/cache-full.png"
notice="$(e2e_window_text "$(scroll_window_with_role tarnix-scroll-capture-warning)" eng | tr '\n' ' ')"
e2e_log "notice: $notice"
grep -qi "temporaryfiles.*full" <<<"${notice// /}" || e2e_fail "the notice does not say the temporary files' disk is full: $notice"
grep -q "cache/tarnix/tmp" <<<"${notice// /}" || e2e_fail "the notice does not name the folder: $notice"
stitched="$(scroll_output_height)"
rm -f "$cache/ballast"
e2e_key Return
e2e_wait_for_log 30 '"scroll_session_finished"' || e2e_fail "Return did not finish the capture once space was freed"
e2e_wait_for 15 scroll_editor_open || e2e_fail "no long-image editor after Return"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass "paused at $stitched pixels on the full disk, finished once space was freed"
