#!/usr/bin/env bash
# tarnix starts, stays up without a window of its own, and exits 0 on SIGTERM.
source "$(dirname "$0")/lib.sh"

before="$(e2e_viewable_top_levels)"
e2e_start_tarnix
sleep 2
e2e_tarnix_running || e2e_fail "tarnix exited during its first 2 seconds (status $(cat "$E2E_DIR/tarnix.status" 2>/dev/null))"

windows="$(e2e_tarnix_visible_windows)"
[ -z "$windows" ] || e2e_fail "tarnix shows a window of its own: $(for w in $windows; do xwininfo -id "$w" | sed -n 's/^xwininfo: //p'; done)"
# The same seen from the root window, for a window without a process id on it.
new_windows="$(comm -13 <(echo "$before") <(e2e_viewable_top_levels))"
[ -z "$new_windows" ] || e2e_fail "a new top-level window appeared: $(for w in $new_windows; do xwininfo -id "$w" | sed -n 's/^xwininfo: //p'; done)"

status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit within 10 s of SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status after SIGTERM"
e2e_pass
