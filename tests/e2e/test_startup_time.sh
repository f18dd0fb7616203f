#!/usr/bin/env bash
# Start-up time (process start to the hot keys registered and the tray icon shown; the
# hot keys are registered before the status item is built) and resident memory after
# start-up, as the median of several runs. Fails only when a start takes longer than 10 s.
source "$(dirname "$0")/lib.sh"

RUNS="${E2E_STARTUP_RUNS:-5}"
e2e_start_tray
sleep 0.5

times=()
rss=()
for run in $(seq 1 "$RUNS"); do
    start=$(date +%s%N)
    e2e_start_tarnix
    e2e_wait_for 10 e2e_tray_icon_shown || e2e_fail "run $run: no tray icon within 10 s"
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
    sleep 1
    rss+=("$(awk '/VmRSS/ {print $2}' "/proc/$TARNIX_PID/status")")
    status="$(e2e_stop_tarnix 10)" || e2e_fail "run $run: tarnix did not exit"
    [ "$status" = "0" ] || e2e_fail "run $run: exit status $status"
    e2e_wait_for 5 sh -c '! xwininfo -root -tree | grep -q "(\"tarnix\" \"tarnix\")"' || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
e2e_log "start-up ms: ${times[*]}; resident KiB: ${rss[*]}"
e2e_pass "start-up median $(median "${times[@]}") ms, resident memory median $(median "${rss[@]}") KiB after start-up ($RUNS runs)"
