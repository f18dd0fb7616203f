#!/usr/bin/env bash
# A settings file that cannot be saved (here a link into a folder that is gone, which stops
# the superuser too) is told at launch, once, in the interface language, and tarnix runs on.
source "$(dirname "$0")/lib.sh"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
ln -s "$E2E_DIR/gone/tarnix.json" "$E2E_DEFAULTS_FILE"
e2e_start_tray
e2e_start_tarnix
e2e_wait_for 20 e2e_tarnix_dialog_window || e2e_fail "no alert at launch"
alert="$(e2e_tarnix_dialog_window)"
sleep 0.3
text="$(e2e_window_text "$alert" chi_sim | tr -d ' ')"
grep -qF "保存设置" <<<"$text" || e2e_fail "the alert does not say the settings cannot be saved: $(tr '\n' '|' <<<"$text")"
e2e_key Return
e2e_wait_for 5 sh -c "! xwininfo -id $alert 2>/dev/null | grep -q IsViewable" || e2e_fail "the alert did not close"
sleep 1
! e2e_tarnix_dialog_window >/dev/null || e2e_fail "a second alert followed the first"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
