#!/usr/bin/env bash
# Hot key to the overlay visibly on screen: XTest key press to the first changed screen
# pixel, beside a bare get-image of the root in the same run. Prints the figures; fails only
# when the overlay does not show at all.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
capture_start
out="$(E2E_COMMAND_TIMEOUT=60 e2e_run "${E2E_HOTKEY_LATENCY:?E2E_HOTKEY_LATENCY names the latency probe}" 5)" ||
    e2e_fail "the overlay did not show: $out"
echo "$out"
e2e_pass "$(tail -n 1 <<<"$out")"
