#!/usr/bin/env bash
# The main toolbar of the region overlay: it stands below the selection, right-aligned; a
# tooltip names a button with its key in the interface language; a tool button is remembered
# for the next capture (the tool preferences of the capture context are saved); the toolbar
# follows a drag of its grip; its copy button puts exactly the selection on the clipboard and
# closes the overlay. TARNIX_TOOLBAR_SHOTS=DIR keeps screenshots of the toolbar to look at.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

capture_start_in_english 1280 800

overlay_gone() {
    e2e_wait_for 5 e2e_tarnix_windows_are 0
}
keep_shot() {
    [ -n "${TARNIX_TOOLBAR_SHOTS:-}" ] && mkdir -p "$TARNIX_TOOLBAR_SHOTS" && cp "$1" "$TARNIX_TOOLBAR_SHOTS/"
    return 0
}
# The toolbar's light panel: brighter than anything of the dimmed desktop (at most 168).
is_panel_pixel() {
    local p
    p="$(e2e_pixel "$1" "$2" "$3")"
    [[ "$p" =~ srgb\(([0-9]+),([0-9]+),([0-9]+)\) ]] && [ "${BASH_REMATCH[1]}" -ge 200 ] &&
        [ "${BASH_REMATCH[2]}" -ge 200 ] && [ "${BASH_REMATCH[3]}" -ge 200 ]
}

# A selection from (300, 200) to (900, 600): the 579-pt toolbar lies below it, its right edge
# on the selection's, rows 608 to 636; the rectangle button's centre is (358, 622), the copy
# button's (858, 622), the left grip's (334, 622).
capture_open_overlay
e2e_drag 300 200 900 600
e2e_run xdotool mousemove --sync 360 624
sleep 0.4
e2e_screenshot "$E2E_DIR/toolbar.png"
keep_shot "$E2E_DIR/toolbar.png"
is_panel_pixel "$E2E_DIR/toolbar.png" 325 630 || e2e_fail "no toolbar panel below the selection: $(e2e_pixel "$E2E_DIR/toolbar.png" 325 630)"
is_panel_pixel "$E2E_DIR/toolbar.png" 895 630 || e2e_fail "the toolbar does not end at the selection's right edge"
is_panel_pixel "$E2E_DIR/toolbar.png" 310 630 && e2e_fail "the toolbar starts left of its place"
# The tooltip: a dark bubble above the hovered button, over the selection.
tip="$(e2e_pixel "$E2E_DIR/toolbar.png" 358 597)"
[[ "$tip" =~ srgb\(([0-9]+), ]] && [ "${BASH_REMATCH[1]}" -lt 60 ] || e2e_fail "no tooltip above the rectangle button: $tip"

# The rectangle button chooses the shape tool; the tool styles of the capture context are
# saved at once, for the next capture.
e2e_click 358 622
e2e_wait_for 5 grep -q 'annotation-tool-preferences.v1.capture' "$E2E_DEFAULTS_FILE" ||
    e2e_fail "the tool preferences were not saved: $(e2e_read_defaults)"
grep -q 'preferredShapeKind' "$E2E_DEFAULTS_FILE" || e2e_fail "the saved record lacks the shape kind"

# Dragging the left grip 200 px left moves the toolbar with it.
e2e_drag 334 622 134 622
sleep 0.3
e2e_screenshot "$E2E_DIR/dragged.png"
is_panel_pixel "$E2E_DIR/dragged.png" 125 630 || e2e_fail "the toolbar did not follow its grip"
is_panel_pixel "$E2E_DIR/dragged.png" 890 630 && e2e_fail "the toolbar is still at its old place"

# Its copy button (now 200 px further left) copies the selection and closes the overlay.
e2e_click 658 622
overlay_gone || e2e_fail "the overlay is still up after the copy button"
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "no PNG on the clipboard after the copy button"
capture_expect_crop "$E2E_DIR/copied.png" 600 400 300 200

# The next capture opens with the toolbar at its computed place again and the saved styles.
capture_open_overlay
e2e_drag 300 200 900 600
sleep 0.3
e2e_screenshot "$E2E_DIR/again.png"
is_panel_pixel "$E2E_DIR/again.png" 325 630 || e2e_fail "no toolbar in the next capture"
e2e_key Escape
overlay_gone || e2e_fail "the overlay is still up after Escape"
e2e_pass
