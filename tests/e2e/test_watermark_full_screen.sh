#!/usr/bin/env bash
# The watermark panel over a selection of the whole screen: it opens whole (430 x 388) inside
# the selection, clear of the main toolbar in the bottom-right corner, with English texts in
# the English interface; a watermark typed there shows in the copied image.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_start_in_english 2560 1440

# The panel's window, by its role; nothing while it is not mapped.
panel_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-watermark-panel"' && echo "$id"
    done
}
panel_shown() { [ -n "$(panel_window)" ]; }
panel_gone() { [ -z "$(panel_window)" ]; }

# From the top-left corner to the bottom-right pixel. The main toolbar then stands inside the
# selection's bottom-right corner, 8 px from both edges (x up to 2552, y 1404 to 1432); the
# watermark button's centre is 347 px left of the toolbar's right edge.
capture_open_overlay
e2e_drag 0 0 2559 1439
e2e_click 2205 1418
e2e_wait_for 10 panel_shown || e2e_fail "the watermark button opened no panel over a full-screen selection"
panel="$(panel_window)"
read -r px py pw ph < <(e2e_run xwininfo -id "$panel" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
        END {print x, y, w, h}')
[ "${pw}x${ph}" = 430x388 ] || e2e_fail "the panel is ${pw}x${ph}, not whole (430x388)"
[ "$px" -ge 0 ] && [ "$py" -ge 0 ] && [ $((px + pw)) -le 2560 ] && [ $((py + ph)) -le 1440 ] ||
    e2e_fail "the panel at ${px},${py} is off the screen"
[ $((py + ph)) -le 1404 ] || [ $((px + pw)) -le 1973 ] || e2e_fail "the panel at ${px},${py} covers the toolbar"

# English texts: the title strip and the Done button.
text="$(e2e_window_text "$panel" eng)"
grep -q "Watermark" <<<"$text" && grep -q "Done" <<<"$text" ||
    e2e_fail "the panel is not in English: $(tr '\n' ' ' <<<"$text")"

# The template editor is 402 x 80 at (14, 75) of the window, below the 28-pt title strip.
e2e_click $((px + 200)) $((py + 110))
e2e_run xdotool type --delay 60 "CONFIDENTIAL"
# Done: the 88 x 30 button at the bottom right of the form, 10 pt above its bottom edge.
e2e_click $((px + 372)) $((py + 363))
e2e_wait_for 5 panel_gone || e2e_fail "Done did not close the panel"
e2e_key ctrl+c
e2e_wait_for 10 e2e_clipboard_png "$E2E_DIR/copy.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/copy.png")"
[ "$size" = "2560x1440" ] || e2e_fail "the copied region is $size, not the whole screen"
e2e_run convert "$E2E_DIR/copy.png" -alpha off -depth 8 "$E2E_DIR/actual.png"
diff="$(capture_differing_pixels "$E2E_DIR/background.png" "$E2E_DIR/actual.png")"
[ "${diff:-0}" -gt 10000 ] || e2e_fail "the copy shows no watermark: $diff pixels differ from the desktop"
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
