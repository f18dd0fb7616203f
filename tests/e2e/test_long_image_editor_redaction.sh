#!/usr/bin/env bash
# A mosaic drawn in the long-image editor, shown zoomed out: while the overlay edits, the mosaic
# looks as the finished image has it (its cells are lengths of the image, measured from the
# image's top edge), not as a mosaic of the shrunken slice. Ctrl+Shift+1, the preview's open, the
# window made narrower than the desktop (about half size) and scrolled, a mosaic drawn; the
# screen with the overlay is compared with the screen after Escape finished editing
# and the view shows the finished image. E2E_SHOTS=DIR keeps the pictures there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# Squares of random shades, 23 pixels wide, which no mosaic cell lines up with: neighbouring
# cells average to clearly different shades, so a cell in the wrong place shows.
MAGICK_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run convert -size 112x63 xc:gray +noise Random \
    -scale 2300% -crop 2560x1440+0+0 +repage -depth 8 -type TrueColor "PPM:$E2E_DIR/background.ppm" ||
    e2e_fail "cannot make the background"
"${E2E_SET_BACKGROUND:?}" "$E2E_DIR/background.ppm" || e2e_fail "cannot set the desktop background"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
capture_start

# The overlay: a native child window of the editor's beside the view's own (which fills the
# window).
overlay_shown() {
    [ "$(e2e_run xwininfo -id "$editor" -children 2>/dev/null | grep -c '^ *0x')" -ge 2 ]
}
overlay_gone() { ! overlay_shown; }
# The part of the screen compared: inside the mosaic, clear of its outline and handles.
AREA=360x150+320+370
# shot NAME: the screen's compared part, once two screenshots in a row agree (nothing is still
# being drawn).
shot() {
    e2e_screenshot "$E2E_DIR/$1-a.png" || return 1
    sleep 0.3
    e2e_screenshot "$E2E_DIR/$1.png" || return 1
    [ "$(e2e_run compare -metric AE "$E2E_DIR/$1-a.png" "$E2E_DIR/$1.png" null: 2>&1)" = 0 ]
}
crop() { e2e_run convert "$E2E_DIR/$1.png" -crop "$AREA" +repage "$E2E_DIR/$1-part.png"; }

# The editor about half the desktop's width: the image is shown at about 0.46.
capture_open_editor
sleep 0.5
e2e_wait_for 5 overlay_shown || e2e_fail "no overlay over the editor"
# A wheel notch down: the slice no longer starts at the image's top edge.
e2e_run xdotool mousemove --sync 600 400
e2e_run xdotool click 5
sleep 0.5

e2e_run xdotool mousemove --sync 1250 150
e2e_wait_for 10 shot before || e2e_fail "the screen did not settle after the scroll"

# The mosaic tool in its rectangle mode with its strongest cells (20, typed into the strength's
# number), a rectangle drawn, the pointer moved away. Where the options sit follows from the
# window's place and size above.
e2e_key m
sleep 0.3
e2e_click 911 713
e2e_click 1043 713
e2e_key BackSpace BackSpace 2 0 Return
sleep 0.3
e2e_drag 300 350 700 540
e2e_run xdotool mousemove --sync 1250 150
e2e_wait_for 10 shot editing || e2e_fail "the screen did not settle after the mosaic"

# Escape twice: the first ends the selection of the mosaic just drawn, the second finishes
# editing; the overlay goes and the view shows the finished image.
e2e_key Escape Escape
e2e_wait_for 10 overlay_gone || e2e_fail "Escape did not finish editing"
e2e_wait_for 10 shot finished || e2e_fail "the screen did not settle without the overlay"
crop before && crop editing && crop finished || e2e_fail "cannot cut the compared part"
[ -z "${E2E_SHOTS:-}" ] || { mkdir -p "$E2E_SHOTS" && cp "$E2E_DIR"/before*.png "$E2E_DIR"/editing*.png "$E2E_DIR"/finished*.png "$E2E_SHOTS/"; }
# The mosaic is there: a good part of the pixels differ from the desktop's squares ...
covered="$(e2e_run compare -metric AE -fuzz 10% "$E2E_DIR/before-part.png" "$E2E_DIR/editing-part.png" null: 2>&1)"
e2e_log "pixels the mosaic changed: $covered"
[ "${covered%%.*}" -ge 13500 ] 2>/dev/null || e2e_fail "no mosaic over the compared part ($covered pixels changed)"
# ... and looks the same while it is edited as in the finished image: pixels further apart than
# 10% in colour, of the 54000 compared. The two views scale the image each their own way, which
# shows along the cells' edges: about 3% of the pixels. A mosaic of the shrunken slice (cells
# from the slice's top edge) differs in about 9%.
differing="$(e2e_run compare -metric AE -fuzz 10% "$E2E_DIR/editing-part.png" "$E2E_DIR/finished-part.png" null: 2>&1)"
e2e_log "pixels differing between editing and finished: $differing"
[ "${differing%%.*}" -le 3300 ] 2>/dev/null ||
    e2e_fail "the mosaic being edited differs from the finished image in $differing of 54000 pixels"
e2e_pass
