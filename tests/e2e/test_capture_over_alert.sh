#!/usr/bin/env bash
# A capture started while one of tarnix's alerts is open takes the pointer and the keys: the
# drag selects and Ctrl+C copies exactly the dragged pixels.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
capture_set_background 2560 1440
e2e_start_tray
capture_start
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
sleep 1
e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
# Capture, Full Screen Capture, Text / QR Code Recognition, Presentation Pen, Settings, Check for Updates.
e2e_key Down Down Down Down Down Down Return
e2e_wait_for 10 e2e_run xdotool search --name "^No Update Service$" || e2e_fail "no \"No Update Service\" alert"
alert="$(e2e_search_windows --name "^No Update Service$" | head -1)"

overlay_beside_alert() { [ "$(e2e_tarnix_window_count)" -ge 2 ]; }
capture_open_overlay
e2e_wait_for 10 overlay_beside_alert || e2e_fail "the overlay is not mapped beside the alert"
sleep 0.3
e2e_drag 300 200 700 500
e2e_key ctrl+c
e2e_wait_for_log 10 '"region_capture_copied"' || e2e_fail "the capture over the alert copied nothing"
capture_png="$E2E_DIR/copied.png"
e2e_clipboard_png "$capture_png" || e2e_fail "no image on the clipboard"
capture_expect_crop "$capture_png" 400 300 300 200

# The alert is still there and answers again.
xwininfo -id "$alert" 2>/dev/null | grep -q IsViewable || e2e_fail "the alert went away"
e2e_run xdotool windowactivate --sync "$alert" 2>/dev/null || true
e2e_key Return
e2e_wait_for 5 sh -c "! xwininfo -id $alert 2>/dev/null | grep -q IsViewable" || e2e_fail "the alert did not close"
e2e_pass
