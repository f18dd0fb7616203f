#!/usr/bin/env bash
# A hot key another client holds before tarnix starts fails to register on its own: the
# other hot keys still work.
source "$(dirname "$0")/lib.sh"

GRAVE=49 THREE=12 CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }

"$E2E_GRAB_KEY" $GRAVE $CONTROL 120 >"$E2E_DIR/holder.out" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 5 grep -q grabbed "$E2E_DIR/holder.out" || e2e_fail "the other client could not grab Ctrl+\`"

e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $THREE $CONTROL || e2e_fail "tarnix did not register Ctrl+3"
e2e_key ctrl+grave ctrl+3
e2e_wait_for_log 5 '"text_recognition_requested"' || e2e_fail "Ctrl+3 did not reach the recognition handler"
e2e_log_has '"region_capture_requested"' && e2e_fail "Ctrl+\` reached tarnix although another client holds it"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
