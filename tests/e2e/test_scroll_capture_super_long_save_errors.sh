#!/usr/bin/env bash
# A super-long capture whose PNG cannot be saved because of a folder: the temporary files'
# folder replaced by a file after R, then (where the test may mount one) a read-only
# destination folder. Each time the notice names the folder and the reason instead of "Capture
# failed", the capture stays, and once the folder is usable again Return writes the whole PNG.
# E2E_NO_COMPOSITOR=1 runs it without the compositing manager; E2E_SHOTS=DIR keeps screenshots.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
source "$(dirname "$0")/scroll_super_long.sh"

# The notice's text without spaces: the reading breaks long words and paths where it wraps them.
notice_text() {
    local id text
    id="$(scroll_window_with_role tarnix-scroll-capture-warning)" || return 1
    text="$(e2e_window_text "$id" eng | tr '\n' ' ')"
    echo "${text// /}"
}
grabs() { grep -c '^tarnix-latency scroll_capture_keys_grabbed ' "$E2E_DIR/tarnix.err"; }
keys_taken() { [ "$(grabs)" -ge "$1" ]; }
# save_refused WORDS SHOT: Return, then the save fails, the capture takes its keys back and its
# notice says WORDS.
save_refused() {
    local before failures attempt
    before="$(grabs)"
    failures="$(e2e_log_count '"super_long_save_failed"')"
    e2e_key Return
    e2e_wait_for 30 sh -c "[ \$(grep -c '\"super_long_save_failed\"' '$E2E_LOG_FILE') -gt $failures ]" ||
        e2e_fail "the save did not fail: $(grep -o '"event":"[a-z_]*"' "$E2E_LOG_FILE" | tail -n 4 | tr '\n' ' ')"
    e2e_wait_for 10 keys_taken $((before + 1)) || e2e_fail "the capture did not take its keys back"
    e2e_log "failure: $(grep '"super_long_save_failed"' "$E2E_LOG_FILE" | tail -n 1 | grep -o '"metadata":.*')"
    for attempt in 1 2 3; do
        notice="$(notice_text)" && grep -qi -- "$1" <<<"$notice" && break
        sleep 1
    done
    e2e_run import -window root "$shots/$2.png"
    e2e_log "notice: $notice"
    grep -qi -- "$1" <<<"$notice" || e2e_fail "the notice does not say \"$1\": $notice"
    e2e_log_has '"scroll_session_cancelled"' && e2e_fail "the failed save ended the capture"
    [ -z "$(ls -A "$saved")" ] || e2e_fail "the failed save left files: $(ls -A "$saved")"
    e2e_tarnix_running || e2e_fail "tarnix ended"
}

capture_open_overlay
e2e_drag 300 100 700 1300
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
scroll_to_super_long "capture"
stitched="$(scroll_settled_output_height)"

# --- the temporary files' folder replaced by a file ---------------------------------------
temporary="$XDG_CACHE_HOME/tarnix/tmp"
mv "$temporary" "$E2E_DIR/tmp-moved"
echo "not a folder" >"$temporary"
save_refused "temporaryfiles" super-long-no-temporary-folder
grep -q "tarnix/tmp" <<<"$notice" || e2e_fail "the notice does not name the folder: $notice"
grep -qi "notafolder" <<<"$notice" || e2e_fail "the notice does not give the reason: $notice"
# Removed: the next save makes the folder again.
rm "$temporary"

# --- a read-only destination folder -------------------------------------------------------
if mount -t tmpfs -o ro,size=1m tmpfs "$saved" 2>/dev/null; then
    E2E_MOUNTS+=("$saved")
    save_refused "cannotwrite" super-long-read-only-folder
    grep -q "/saved" <<<"$notice" || e2e_fail "the notice does not name the folder: $notice"
    grep -qi "read-only" <<<"$notice" || e2e_fail "the notice does not give the reason: $notice"
    umount "$saved" || e2e_fail "cannot unmount the read-only folder"
else
    e2e_log "cannot mount a read-only file system here: the read-only folder is skipped"
fi

# --- usable again: the whole PNG ----------------------------------------------------------
e2e_key Return
e2e_wait_for_log 60 '"scroll_session_finished"' ||
    e2e_fail "Return did not write the PNG: $(grep -o '"event":"[a-z_]*"' "$E2E_LOG_FILE" | tail -n 4 | tr '\n' ' ')"
long="$(ls "$saved"/*.png 2>/dev/null | head -n 1)"
[ -n "$long" ] || e2e_fail "no PNG in the save folder: $(ls -A "$saved")"
size="$(png_size "$long")"
[ "$size" = "400x$stitched" ] || e2e_fail "the PNG is $size, the capture stitched 400x$stitched"
column_rows "$long" 250 >"$E2E_DIR/runs.txt"
span="$(rows_in_order "$E2E_DIR/runs.txt")" || e2e_fail "rows doubled, missing or out of order (see log)"
e2e_pass "the failed saves named their folders; PNG $size, rows $span"
