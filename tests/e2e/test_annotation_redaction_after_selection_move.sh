#!/usr/bin/env bash
# A redaction keeps covering what it covered when the selection moves and the history steps:
# an e-mail address on the desktop, Ctrl+`, a region, M and a mosaic stroke over the address,
# M again, a drag inside the region that moves it 200 px right, Ctrl+Z, Ctrl+Shift+Z, Ctrl+C.
# The copy is the moved region, and the address in it lies under the mosaic, as in the overlay.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_set_background 2560 1440
# The address in black over the gradient, from about (600, 389) to (970, 416).
e2e_run convert "$E2E_DIR/background.png" -font DejaVu-Sans-Mono -pointsize 28 -fill black \
    -annotate +600+410 'alice.chen@example.org' -depth 8 "$E2E_DIR/background.png" ||
    e2e_fail "cannot draw the address"
e2e_run convert "$E2E_DIR/background.png" "$E2E_DIR/background.ppm" || e2e_fail "cannot convert the background"
"$E2E_SET_BACKGROUND" "$E2E_DIR/background.ppm" || e2e_fail "cannot set the desktop background"
capture_start

# The band along the stroke, over the address: x 600-960, y 400-404 of the screen.
BAND_W=361 BAND_H=5 BAND_X=600 BAND_Y=400
# covered FILE X Y: in FILE the band, at X,Y there, differs from the desktop in at least 80% of
# its pixels (a mosaic cell is the mean of pixels that differ from each other); the address is
# readable where it does not.
covered() {
    local diff
    e2e_run convert "$1" -alpha off -depth 8 -crop "${BAND_W}x${BAND_H}+$2+$3" +repage "$E2E_DIR/band.png" || return 1
    e2e_run convert "$E2E_DIR/background.png" -crop "${BAND_W}x${BAND_H}+$BAND_X+$BAND_Y" +repage \
        "$E2E_DIR/band-desktop.png" || return 1
    diff="$(capture_differing_pixels "$E2E_DIR/band.png" "$E2E_DIR/band-desktop.png")"
    e2e_log "$(basename "$1"): $diff of $((BAND_W * BAND_H)) band pixels redacted"
    [ "${diff:-0}" -ge $((BAND_W * BAND_H * 8 / 10)) ]
}
overlay_covered() { e2e_screenshot "$E2E_DIR/$1.png" && covered "$E2E_DIR/$1.png" "$BAND_X" "$BAND_Y"; }

capture_open_overlay
e2e_drag 300 200 1000 600
e2e_key m
e2e_drag 590 402 980 402 12
e2e_run xdotool mousemove --sync 850 550
e2e_wait_for 10 overlay_covered stroke || e2e_fail "the overlay shows the address after the stroke"
e2e_key m
# The press lands inside the region, away from the stroke and the toolbars.
e2e_drag 700 520 900 520 10
e2e_run xdotool mousemove --sync 1050 550
e2e_wait_for 10 overlay_covered moved || e2e_fail "the overlay shows the address after the move"
e2e_key ctrl+z
e2e_key ctrl+shift+z
e2e_wait_for 10 overlay_covered redone || e2e_fail "the overlay shows the address after undo and redo"

e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copy.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"
# The copy is the region moved 200 px right: its top rows are the desktop's at (500, 200).
e2e_run convert "$E2E_DIR/copy.png" -crop 700x150+0+0 +repage "$E2E_DIR/copy-top.png"
capture_expect_crop "$E2E_DIR/copy-top.png" 700 150 500 200
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/copy.png")"
[ "$size" = 700x400 ] || e2e_fail "the copy is $size, expected 700x400"
covered "$E2E_DIR/copy.png" $((BAND_X - 500)) $((BAND_Y - 200)) ||
    e2e_fail "the address is readable in the copy after the move, undo and redo"
e2e_pass
