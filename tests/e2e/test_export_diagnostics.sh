#!/usr/bin/env bash
# Export Diagnostic Logs… in the tray menu writes a zip archive that unzip accepts.
source "$(dirname "$0")/lib.sh"

e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear"
sleep 0.5
e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
before="$(e2e_tarnix_visible_windows | sort)"
# From the bottom: Quit, About..., Export Diagnostic Logs…
e2e_key Up Up Up Return
new_window() { [ -n "$(comm -13 <(echo "$before") <(e2e_tarnix_visible_windows | sort))" ]; }
e2e_wait_for 10 new_window || e2e_fail "no save panel appeared"
sleep 1
archive="$E2E_DIR/support.zip"
e2e_key ctrl+a
e2e_run xdotool type --delay 20 "$archive"
e2e_key Return
e2e_wait_for 20 e2e_log_has '"diagnostic_export_completed"' || e2e_fail "the export did not complete"
sleep 0.5
e2e_key Return  # dismisses the success alert
[ -s "$archive" ] || e2e_fail "no archive at $archive"
e2e_run unzip -t "$archive" >"$E2E_DIR/unzip.out" 2>&1 || e2e_fail "unzip -t refuses the archive: $(tail -n 3 "$E2E_DIR/unzip.out")"
grep -q "manifest.json" "$E2E_DIR/unzip.out" || e2e_fail "the archive has no manifest"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
