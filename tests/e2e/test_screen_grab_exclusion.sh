#!/usr/bin/env bash
# Grabs that leave tarnix's own windows out really do, with a compositing manager (windows
# composed from their off-screen pixmaps) and without one (ours hidden, the screen grabbed);
# a window marked tarnixExcludedFromCapture is left out of every grab.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
background_at() { e2e_run convert "$E2E_DIR/background.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
desk_a="$(background_at 200 200)"
desk_b="$(background_at 500 200)"

check_grabs() {
    local mode="$1" out
    out="$(E2E_COMMAND_TIMEOUT=20 e2e_run "${E2E_GRAB_PROBE:?E2E_GRAB_PROBE names the grab probe}")" ||
        e2e_fail "$mode: the grab probe failed"
    mapfile -t colours <<<"$out"
    [ "${colours[0]}" = "255,0,255" ] || e2e_fail "$mode: own window missing from the including grab (${colours[0]})"
    [ "${colours[1]}" = "$desk_a" ] || e2e_fail "$mode: own window not left out (${colours[1]}, desktop $desk_a)"
    [ "${colours[2]}" = "$desk_b" ] || e2e_fail "$mode: the marked window was captured (${colours[2]}, desktop $desk_b)"
}

check_grabs "composited"

# Without a compositing manager: stop the one this test started.
for pid in "${E2E_PIDS[@]}"; do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = xcompmgr ] && kill "$pid"
done
# Gone: no compositing manager announced, or a search that finished without finding its window.
compositor_gone() {
    ! xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && return 0
    e2e_search_windows --name xcompmgr >/dev/null
    [ $? -eq 1 ]
}
e2e_wait_for 5 compositor_gone
sleep 0.5
check_grabs "uncomposited"
e2e_pass
