#!/usr/bin/env bash
# The tray icon embeds in the tray host; its menu lists the commands in Chinese by default
# and in English when the defaults file says so at start; Quit in the menu ends tarnix with
# both lifecycle events in the log.
source "$(dirname "$0")/lib.sh"

e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
sleep 1

menu="$(e2e_open_tray_menu)" || e2e_fail "clicking the tray icon opened no menu"
text="$(e2e_window_text "$menu" chi_sim+eng | tr -d ' ')"
e2e_log "Chinese menu as read: $(tr '\n' '|' <<<"$text")"
for title in 全屏截图 文字/二维码识别 导出诊断日志 退出; do
    grep -qF "$title" <<<"$text" || e2e_fail "the Chinese menu lacks \"$title\""
done
e2e_key Escape
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
: >"$E2E_LOG_FILE"
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not come back"
sleep 1
menu="$(e2e_open_tray_menu)" || e2e_fail "clicking the tray icon opened no menu the second time: $(xwininfo -root -tree | grep -E "tarnix|trayer|panel")"
text="$(e2e_window_text "$menu" eng)"
e2e_log "English menu as read: $(tr '\n' '|' <<<"$text")"
for title in "Full Screen Capture" "Presentation Pen" "Export Diagnostic Logs" "Quit" "Ctrl+Shift+1"; do
    grep -qF "$title" <<<"$text" || e2e_fail "the English menu lacks \"$title\""
done

# Up from the top wraps to the last item, Quit.
e2e_key Up Return
e2e_wait_for 10 test -s "$E2E_DIR/tarnix.status" || e2e_fail "Quit in the menu did not end tarnix"
[ "$(cat "$E2E_DIR/tarnix.status")" = "0" ] || e2e_fail "tarnix exited with status $(cat "$E2E_DIR/tarnix.status")"
TARNIX_PID=""
e2e_log_has '"application_started"' || e2e_fail "no application_started in the log"
e2e_log_has '"application_will_terminate"' || e2e_fail "no application_will_terminate in the log after Quit"
e2e_pass
