#!/usr/bin/env bash
# Hot key to the overlay visibly on screen: XTest key press to the first changed screen
# pixel, beside a bare get-image of the root in the same run. Prints the figures; fails only
# when the overlay does not show at all, or when tarnix paints its overlay whole more than once
# in a round (from its stage trace: the first frame is painted once).
#
# Measuring by hand (not used by ctest):
#   E2E_LATENCY_ROUNDS=N        rounds per block (default 5)
#   E2E_LATENCY_BASELINE=BINARY another tarnix measured in the same run, in alternating blocks
#   E2E_LATENCY_BLOCKS=N        blocks per binary (default 1)
#   E2E_LATENCY_COMPOSITOR=0    stops the compositing manager first
#   E2E_LATENCY_PAUSE=S         seconds between rounds (default 1; past 4 the shortcut bubble of
#                               the previous press is gone, as for a capture on its own)
#   E2E_LATENCY_TRACE=1         prints each round's stages (tarnix's TARNIX_LATENCY_TRACE
#                               lines, on in every e2e test) in ms after the key press
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

rounds="${E2E_LATENCY_ROUNDS:-5}"
blocks="${E2E_LATENCY_BLOCKS:-1}"
baseline="${E2E_LATENCY_BASELINE:-}"

if [ "${E2E_LATENCY_COMPOSITOR:-1}" = 0 ]; then
    for pid in "${E2E_PIDS[@]}"; do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = xcompmgr ] && _e2e_stop_pid "$pid"
    done
    e2e_log "compositing manager stopped"
fi

capture_set_background 2560 1440

# measure LABEL FILE: one block of rounds against the running tarnix; writes the probe's lines
# (and the stage trace) prefixed with LABEL to FILE.
measure() {
    local label="$1" file="$2" out
    out="$(E2E_COMMAND_TIMEOUT=120 e2e_run "${E2E_HOTKEY_LATENCY:?E2E_HOTKEY_LATENCY names the latency probe}" \
        "$rounds" "${E2E_LATENCY_PAUSE:-1}" 2>&1)" || e2e_fail "the overlay did not show ($label): $out"
    sed "s/^/$label /" <<<"$out" >"$file"
    # Each stage of tarnix's trace, in ms after the press of the round it follows.
    awk -v label="$label" '
        FNR == NR { if (match($0, /key at [0-9.]+/)) keys[n++] = substr($0, RSTART + 7, RLENGTH - 7); next }
        $1 == "tarnix-latency" {
            while (k + 1 < n && $3 >= keys[k + 1]) k++
            if (n > 0 && $3 >= keys[k]) printf "%s trace round %d %-26s %8.1f\n", label, k, $2, $3 - keys[k]
        }' <(echo "$out") "$E2E_DIR/tarnix.err" >>"$file"
}

# whole_paints FILE: the rounds of a block in which the overlay was painted whole more than once.
whole_paints() {
    awk '$2 == "trace" && $5 ~ /^paint_begin_.*SelectionOverlayView.*_2560x1440$/ { n[$4]++ }
        END { for (r in n) if (n[r] > 1) printf "round %d: %d times\n", r, n[r] }' "$1"
}

results="$E2E_DIR/latency.txt"
: >"$results"
for ((block = 0; block < blocks; block++)); do
    for bin in "$TARNIX_BIN" ${baseline:+"$baseline"}; do
        label="new"
        [ "$bin" != "$TARNIX_BIN" ] && label="baseline"
        saved="$TARNIX_BIN"
        TARNIX_BIN="$bin"
        capture_start
        TARNIX_BIN="$saved"
        measure "$label" "$E2E_DIR/block.txt"
        cat "$E2E_DIR/block.txt" >>"$results"
        if [ "${E2E_LATENCY_TRACE:-0}" = 1 ]; then cat "$E2E_DIR/block.txt"; else grep -v ' trace round ' "$E2E_DIR/block.txt"; fi
        e2e_stop_tarnix >/dev/null || e2e_fail "tarnix did not stop"
        if [ "$label" = new ]; then
            twice="$(whole_paints "$E2E_DIR/block.txt")"
            [ -z "$twice" ] || e2e_fail "the overlay was painted whole more than once: $twice"
        fi
    done
done
all="$(cat "$results")"

# Every round of each binary together: median and worst beside the median bare grab.
summary="$(awk '
    function field(name,   v) { match($0, name " [0-9.]+ ms"); v = substr($0, RSTART + length(name) + 1); return v + 0 }
    / round [0-9]+: hot key/ {
        label = $1; m = ++count[label]
        changed[label, m] = field("changed screen"); dim[label, m] = field("dimmed desktop"); grab[label, m] = field("get-image")
    }
    function stat(a, label, m, worst,   i, j, t, v) {
        for (i = 1; i <= m; i++) v[i] = a[label, i]
        for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return worst ? v[m] : v[int((m + 1) / 2)]
    }
    END {
        for (label in count) {
            m = count[label]
            printf "%s: %d rounds; hot key to changed screen median %.1f ms (worst %.1f), to dimmed desktop median %.1f ms (worst %.1f); bare root get-image median %.1f ms\n",
                label, m, stat(changed, label, m, 0), stat(changed, label, m, 1), stat(dim, label, m, 0), stat(dim, label, m, 1), stat(grab, label, m, 0)
        }
    }
' <<<"$all")"
echo "$summary"
e2e_pass "$(grep '^new' <<<"$summary")"
