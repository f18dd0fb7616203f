#!/usr/bin/env bash
# Start to hot keys registered, as the median and range of RUNS starts of each program given,
# started in turn (one of each per round) on a private desktop (tests/e2e/lib.sh: Xvfb,
# openbox, xcompmgr, a tray host), each start with a fresh HOME, pinned to one core.
#
#   bench/startup_time.sh CLOCK RUNS NAME=PROGRAM[@STAGE] ...
#
# CLOCK is bench_startup_clock (build/bench/): it notes the time right before the exec. A
# program's time is from there to its trace line "tarnix-latency STAGE <ms>" on stderr
# (hot_keys_registered unless STAGE is given; bench_startup_floor writes tray_icon_shown).
# STARTUP_CPU (default 5) is the core the programs run on.
#   e.g. bench/startup_time.sh build/bench/bench_startup_clock 15 now=build/src/app/tarnix \
#        main=/tmp/tarnix-main floor=build/bench/bench_startup_floor@tray_icon_shown
set -u
CLOCK="$(realpath "${1:?usage: $0 CLOCK RUNS NAME=PROGRAM[@STAGE] ...}")"
RUNS="${2:?runs}"
shift 2
SPECS=("$@")
[ "${#SPECS[@]}" -gt 0 ] || { echo "no program given" >&2; exit 2; }
first="${SPECS[0]#*=}"
first="${first%@*}"
set -- "$(realpath "$first")"
E2E_TIMEOUT=$((60 + RUNS * ${#SPECS[@]} * 10))
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_start_tray
sleep 0.5
CPU="${STARTUP_CPU:-5}"

declare -A times stage_times
# The program's own stages on the way, where it writes them (tarnix does): medians printed too.
STAGES=(main_entered instance_checked toolkit_ready launch_started controllers_started)
start_once() {  # NAME PROGRAM STAGE RUN
    local name="$1" program="$2" stage="$3" run="$4"
    local dir="$E2E_DIR/$name-$run"
    mkdir -p "$dir/home/.config" "$dir/home/.local/state" "$dir/home/.cache" "$dir/home/.local/share" "$dir/runtime"
    chmod 0700 "$dir/home" "$dir/runtime"
    HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_STATE_HOME="$dir/home/.local/state" \
        XDG_CACHE_HOME="$dir/home/.cache" XDG_DATA_HOME="$dir/home/.local/share" XDG_RUNTIME_DIR="$dir/runtime" \
        taskset -c "$CPU" "$CLOCK" "$program" >"$dir/out" 2>"$dir/err" &
    local pid=$!
    local i line=""
    for i in $(seq 1 1500); do
        line="$(grep -m1 "^tarnix-latency $stage " "$dir/err")" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -n "$line" ] || { echo "$name run $run: no '$stage' line; stderr:" >&2; tail -n 5 "$dir/err" >&2; return 1; }
    local exec_ms
    exec_ms="$(awk '/^tarnix-latency exec / {print $3; exit}' "$dir/err")"
    times[$name]+="$(awk -v a="$exec_ms" -v b="${line##* }" 'BEGIN {printf "%.0f", b - a}') "
    local s at
    for s in "${STAGES[@]}"; do
        at="$(awk -v s="$s" '$1 == "tarnix-latency" && $2 == s {print $3; exit}' "$dir/err")"
        [ -n "$at" ] && stage_times[$name:$s]+="$(awk -v a="$exec_ms" -v b="$at" 'BEGIN {printf "%.0f", b - a}') "
    done
    sleep 0.3  # the X server lets go of the last client's grabs
}

for run in $(seq 1 "$RUNS"); do
    for spec in "${SPECS[@]}"; do
        name="${spec%%=*}"
        rest="${spec#*=}"
        program="${rest%@*}"
        stage="hot_keys_registered"
        [ "$rest" != "$program" ] && stage="${rest##*@}"
        start_once "$name" "$(realpath "$program")" "$stage" "$run" || e2e_fail "$name did not start"
    done
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg), core $CPU, $RUNS starts each (ms, start to hot keys registered):"
for spec in "${SPECS[@]}"; do
    name="${spec%%=*}"
    printf '%s\n' ${times[$name]} | sort -n | awk -v n="$name" '{a[NR] = $1} END {
        printf "  %-8s median %5d  range %d-%d  (", n, a[int((NR + 1) / 2)], a[1], a[NR];
        for (i = 1; i <= NR; i++) printf "%s%d", (i > 1 ? " " : ""), a[i]; print ")" }'
    for s in "${STAGES[@]}"; do
        [ -n "${stage_times[$name:$s]:-}" ] || continue
        printf '%s\n' ${stage_times[$name:$s]} | sort -n | awk -v s="$s" '{a[NR] = $1} END {
            printf "           %-20s median %5d after the exec\n", s, a[int((NR + 1) / 2)] }'
    done
done
e2e_pass "measured"
