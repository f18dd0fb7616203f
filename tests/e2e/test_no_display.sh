#!/usr/bin/env bash
# Without a reachable X server, or with a screen number the server lacks, tarnix says in one line that it needs an X11 display and exits
# with status 1 (no abort); when the X server goes away under a running tarnix, it ends the
# orderly way and its last event reaches the log.
source "$(dirname "$0")/lib.sh"

check_refusal() {
    local what="$1" out="$E2E_DIR/nodisplay.out" status
    shift
    env "$@" "$TARNIX_BIN" >"$out" 2>&1
    status=$?
    [ "$status" = "1" ] || e2e_fail "$what: exit status $status: $(cat "$out")"
    [ "$(wc -l <"$out")" = "1" ] || e2e_fail "$what: more than one line: $(cat "$out")"
    grep -q "needs an X11 display" "$out" || e2e_fail "$what: no display message: $(cat "$out")"
}
check_refusal "DISPLAY unset" -u DISPLAY
check_refusal "unreachable display" DISPLAY=:59999
check_refusal "a screen the server lacks" DISPLAY="$DISPLAY.7"
[ ! -e "$E2E_LOG_FILE" ] || e2e_fail "a start without a display wrote a log"

e2e_start_tarnix
e2e_wait_for_log 15 '"application_started"' || e2e_fail "tarnix did not start"
sleep 1
xvfb=""
for pid in "${E2E_PIDS[@]}"; do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ] && xvfb="$pid"
done
[ -n "$xvfb" ] || e2e_fail "no Xvfb process found"
kill -KILL "$xvfb"
e2e_wait_for 10 test -s "$E2E_DIR/tarnix.status" || e2e_fail "tarnix did not end after the X server went away"
TARNIX_PID=""
e2e_log_has '"application_will_terminate"' || e2e_fail "no application_will_terminate in the log"
e2e_pass
