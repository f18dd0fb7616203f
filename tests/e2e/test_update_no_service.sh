#!/usr/bin/env bash
# A build without an update service: "Check for Updates…" says so in an alert and tarnix makes
# no update request (no connection leaves it while it checks).
source "$(dirname "$0")/lib.sh"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
sleep 1
menu="$(e2e_open_tray_menu)" || e2e_fail "clicking the tray icon opened no menu"
# Capture, Full Screen Capture, Text / QR Code Recognition, Presentation Pen, Settings, Check for Updates.
e2e_key Down Down Down Down Down Down Return
e2e_wait_for 10 e2e_run xdotool search --name "^No Update Service$" ||
    e2e_fail "no \"No Update Service\" alert: $(xwininfo -root -tree | grep -i tarnix | head -5)"
alert="$(e2e_search_windows --name "^No Update Service$" | head -1)"
e2e_screenshot "$E2E_DIR/no_service.png"
connections="$(ss -tnp 2>/dev/null | grep "pid=$TARNIX_PID," || true)"
[ -z "$connections" ] || e2e_fail "tarnix opened connections without an update service: $connections"
e2e_key Return
e2e_wait_for 5 sh -c "! xwininfo -id $alert 2>/dev/null | grep -q IsViewable" || e2e_fail "the alert did not close"
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
e2e_pass
