#!/usr/bin/env bash
# The watermark panel in the real overlay: its button opens the panel, text typed there reaches
# its template editor while tarnix runs on (plain letters once made the panel hand each key
# back and forth until the stack ran out), Done closes it, and Ctrl+C copies the region with
# the watermark over the desktop.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_start_in_english 1280 800

# The panel's window, by its role; nothing while it is not mapped.
panel_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-watermark-panel"' && echo "$id"
    done
}
panel_shown() { [ -n "$(panel_window)" ]; }
panel_gone() { [ -z "$(panel_window)" ]; }

# A selection from (100, 150) to (600, 550), with room on its right for the whole panel: the
# main toolbar lies below it, right-aligned, the watermark button's centre at (253, 572).
capture_open_overlay
e2e_drag 100 150 600 550
e2e_click 253 572
e2e_wait_for 10 panel_shown || e2e_fail "the watermark button opened no panel"
panel="$(panel_window)"
read -r px py < <(e2e_run xwininfo -id "$panel" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
# The template editor is 402 x 80 at (14, 75) of the window, below the 28-pt title strip.
e2e_click $((px + 200)) $((py + 110))
e2e_run convert "$E2E_DIR/background.png" -crop 480x380+110+160 +repage "$E2E_DIR/inside.png"
# The watermark shows inside the selection (away from its outline and handles) as it is typed.
watermark_shown() {
    e2e_screenshot "$E2E_DIR/screen.png" &&
        e2e_run convert "$E2E_DIR/screen.png" -crop 480x380+110+160 +repage -alpha off -depth 8 \
            "$E2E_DIR/shown.png" &&
        [ "$(capture_differing_pixels "$E2E_DIR/inside.png" "$E2E_DIR/shown.png")" -gt 1000 ]
}
e2e_run xdotool type --delay 60 "CONFIDENTIAL"
e2e_wait_for 10 watermark_shown || true
e2e_tarnix_running || e2e_fail "tarnix ended while text was typed into the watermark panel"
watermark_shown || e2e_fail "the typed watermark does not show over the selection"
panel_shown || e2e_fail "the panel closed while text was typed"
e2e_log_has '"region_capture_cancelled"' && e2e_fail "typing into the panel cancelled the capture"

# Done: the 88 x 30 button at the bottom right of the form, 10 pt above its bottom edge.
e2e_click $((px + 372)) $((py + 363))
e2e_wait_for 5 panel_gone || e2e_fail "Done did not close the panel"
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copy.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/copy.png")"
[ "$size" = "500x400" ] || e2e_fail "the copied region is $size, not 500x400"
e2e_run convert "$E2E_DIR/background.png" -crop 500x400+100+150 +repage "$E2E_DIR/expected.png"
e2e_run convert "$E2E_DIR/copy.png" -alpha off -depth 8 "$E2E_DIR/actual.png"
diff="$(capture_differing_pixels "$E2E_DIR/expected.png" "$E2E_DIR/actual.png")"
[ "${diff:-0}" -gt 1000 ] || e2e_fail "the copy shows no watermark: $diff pixels differ from the desktop"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
