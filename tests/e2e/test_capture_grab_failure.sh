#!/usr/bin/env bash
# On a 16-bit display the screen cannot be grabbed: a capture and a full-screen capture each
# tell the user so in an alert in the interface language instead of opening an overlay over
# nothing, the clipboard keeps what it had, and the next request is not refused as busy.
E2E_SCREEN_GEOMETRY="1280x800x16"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# expect_alert WHAT TEXT LANG: an alert that reads TEXT, closed with Return afterwards (the
# text is read by Tesseract, which reads the first character of "截图失败" poorly).
expect_alert() {
    local alert text
    e2e_wait_for 10 e2e_tarnix_dialog_window || e2e_fail "$1: no alert"
    alert="$(e2e_tarnix_dialog_window)"
    sleep 0.3
    text="$(e2e_window_text "$alert" "$3" | tr -d ' ')"
    grep -qF "$2" <<<"$text" || e2e_fail "$1: the alert does not read \"$2\": $(tr '\n' '|' <<<"$text")"
    e2e_key Return
    e2e_wait_for 5 sh -c "! xwininfo -id $alert 2>/dev/null | grep -q IsViewable" || e2e_fail "$1: the alert did not close"
}

echo -n "kept" | e2e_run xclip -selection clipboard
capture_start

e2e_key ctrl+grave
e2e_wait_for_log 10 '"region_capture_failed"' || e2e_fail "no region_capture_failed after Ctrl+\`"
expect_alert "capture" "图失败" chi_sim
e2e_tarnix_windows_are 0 || e2e_fail "a window of the capture stayed up"
e2e_key ctrl+c
[ "$(e2e_clipboard_text)" = "kept" ] || e2e_fail "the clipboard lost its content"

e2e_key ctrl+shift+1
e2e_wait_for_log 10 '"full_screen_capture_failed"' || e2e_fail "no full_screen_capture_failed"
expect_alert "full-screen capture" "图失败" chi_sim

# The session ended each time: the next request is taken, in the language set since.
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
capture_start
e2e_key ctrl+grave
e2e_wait_for_log 10 '"region_capture_failed"' || e2e_fail "no second region_capture_failed"
expect_alert "capture in English" "CaptureFailed" eng
! e2e_log_has '_ignored_busy' || e2e_fail "a request was refused as busy"
e2e_pass
