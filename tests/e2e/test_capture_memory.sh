#!/usr/bin/env bash
# Resident memory after 20 captures ended by Escape, by copy and by save comes back within
# 10 MiB of the level before the first, within 10 s of the last (the memory of the last
# capture is given back a few seconds after it): no frozen desktop or overlay is kept per capture.
# The level is taken after one capture that goes through every path once (the selection's
# loupe, the size label, the toolbars and their fonts), whose memory has had its time to go
# back: what a first capture pages in for good (fonts, glyph caches, library code, 12 to 13 MiB)
# is not memory kept per capture, while a frozen desktop kept (14 MiB here) still fails.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
capture_start
resident_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$TARNIX_PID/status"; }
session_ended() { e2e_tarnix_windows_are 0; }
# The level before the first capture is taken once the launch's background work (the text
# recogniser's warm-up, the kept overlay window) is done: the resident size has stayed within
# 512 KiB for two seconds.
settle() {
    local settled=0 previous now
    previous="$(resident_kib)"
    for _ in $(seq 1 60); do
        sleep 0.5
        now="$(resident_kib)"
        if [ $((now - previous)) -le 512 ] && [ $((previous - now)) -le 512 ]; then
            settled=$((settled + 1))
            [ "$settled" -ge 4 ] && break
        else
            settled=0
        fi
        previous="$now"
    done
}
settle
e2e_log "idle after launch: $(($(resident_kib) / 1024)) MiB"
# One capture through every path, then its kept memory's time (6 s) and the level settled again.
capture_open_overlay
e2e_drag 300 200 700 500 5
e2e_run xdotool mousemove 520 380 mousemove 540 400
e2e_key ctrl+c
e2e_wait_for 10 session_ended || e2e_fail "the warm-up capture did not end"
sleep 8
settle
before="$(resident_kib)"
e2e_log "after the warm-up capture: $((before / 1024)) MiB"

for i in $(seq 1 20); do
    capture_open_overlay
    case $((i % 3)) in
        0) e2e_key Escape ;;
        1) e2e_drag 300 200 700 500 5 && e2e_key ctrl+c ;;
        2) e2e_drag 300 200 700 500 5 && e2e_key ctrl+s ;;
    esac
    e2e_wait_for 10 session_ended || e2e_fail "capture $i did not end"
    [ $((i % 5)) -eq 0 ] && e2e_log "after $i captures: $(($(resident_kib) / 1024)) MiB"
done
waited=0
after="$(resident_kib)"
while [ $(((after - before) / 1024)) -gt 10 ] && [ "$waited" -lt 20 ]; do
    sleep 0.5
    waited=$((waited + 1))
    after="$(resident_kib)"
done
growth=$(((after - before) / 1024))
echo "resident memory: before $((before / 1024)) MiB, after 20 captures $((after / 1024)) MiB (growth ${growth} MiB, $((waited / 2)) s after the last)"
[ "$growth" -le 10 ] || e2e_fail "resident memory grew by ${growth} MiB over 20 captures"
# The overlay's kept window (its backing store is shared memory with the X server, 14 MiB at this
# size) and the grab segment give their pages back a few seconds after the last capture: an
# idle process holds no screen-sized buffer of either.
shared_kib() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {shm = ($6 ~ /^\/(memfd:|SYSV)/)} /^Rss:/ && shm {s += $2} END {print s + 0}' \
        "/proc/$TARNIX_PID/smaps"
}
shared_released() { [ "$(shared_kib)" -le 1024 ]; }
e2e_wait_for 10 shared_released || e2e_fail "shared memory still resident after the captures: $(shared_kib) KiB"
e2e_pass "growth ${growth} MiB, idle level $((before / 1024)) MiB"
