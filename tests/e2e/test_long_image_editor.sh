#!/usr/bin/env bash
# Ctrl+Shift+1, then the preview's open: the full-screen capture opens in the editor window
# with the overlay over its visible part. A rectangle drawn near the top, the view scrolled
# down with the wheel, a mosaic drawn near the bottom, Ctrl+C: the clipboard holds the whole
# desktop with both at their image positions; Ctrl+S writes the same picture; the menu's pin
# opens a pinned window; closing the editor gives its memory back.
# E2E_LANGUAGE=zhHans runs it in Chinese; E2E_SHOTS=DIR keeps the screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo "{\"appSettings.v1\": \"{\\\"language\\\":\\\"${E2E_LANGUAGE:-english}\\\"}\"}" >"$E2E_DEFAULTS_FILE"
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"

resident_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$TARNIX_PID/status"; }
pin_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-pinned-image"' && echo "$id" && return 0
    done
    return 1
}
pin_shown() { [ -n "$(pin_window)" ]; }
pin_gone() { ! pin_shown; }
e2e_click_window_centre() {
    local x y w h
    read_window_box "$1" x y w h
    e2e_click $((x + w / 2)) $((y + h / 2))
}
# Gone only when a search found no editor (not when every search was disturbed).
editor_gone() {
    e2e_search_windows --onlyvisible --name 'Full Screen Capture Editor|全屏截图编辑' >/dev/null
    [ $? -eq 1 ]
}
# The geometry of a window: X Y W H of its inside; 1 without a window. (Given no id, xwininfo
# would wait for a click on a window to describe.)
window_box() {
    [ -n "$1" ] || return 1
    e2e_run xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {if (h == "") exit 1; print x, y, w, h}'
}
# read_window_box ID X Y W H: sets the four variables to the window's box; ends the test when
# the window is gone.
read_window_box() {
    local box
    box="$(window_box "$1")" || e2e_fail "window '$1' is gone (wanted its position)"
    read -r "$2" "$3" "$4" "$5" <<<"$box"
}
# bbox A B: the box "W H X Y" of the pixels that differ between A and B (same size), inside CROP.
bbox() {
    e2e_run convert "$1" "$2" -alpha off -compose difference -composite -crop "$3" +repage \
        -separate -evaluate-sequence max -threshold 4% -format '%@' info: | tr 'x+' '  '
}

capture_set_background 2560 1440
capture_start

# open_from_preview: the preview's click opens the editor.
# open_from_preview click|menu: the preview's click, or the first item of its context menu.
open_from_preview() {
    e2e_wait_for 5 capture_preview_window || e2e_fail "no preview"
    sleep 0.3
    # (mousemove --sync waits for a move: the pointer may still be where the last click was)
    e2e_run xdotool mousemove --sync 10 10
    local preview
    preview="$(capture_preview_window)" || e2e_fail "the preview went away before its open ($1)"
    if [ "$1" = click ]; then
        e2e_click_window_centre "$preview"
    else
        read_window_box "$preview" px py pw ph
        e2e_click $((px + pw / 2)) $((py + ph / 2)) 3
        sleep 0.5
        e2e_key Down Return
    fi
    e2e_wait_for 10 capture_editor_shown || e2e_fail "no editor window after the preview's open ($1)"
    editor="$(capture_editor_window)"
    [ -n "$editor" ] || e2e_fail "the editor window went away after the preview's open ($1)"
}
# close_editor: Ctrl+W in the editor window.
close_editor() {
    e2e_run xdotool windowactivate --sync "$editor" >/dev/null 2>&1
    e2e_click $((ex + 600)) $((ey + 150))
    e2e_key ctrl+w
    e2e_wait_for 5 editor_gone || e2e_fail "the editor did not close"
}

# A first editor; a second full-screen capture while it is open works and leaves it open.
e2e_key ctrl+shift+1
e2e_wait_for_log 15 '"full_screen_capture_completed"' || e2e_fail "no full-screen capture"
sleep 0.5
open_from_preview click
e2e_key ctrl+shift+1
e2e_wait_for 15 sh -c "[ \$(grep -c full_screen_capture_completed '$E2E_LOG_FILE') -ge 2 ]" ||
    e2e_fail "no second capture while the editor is open"
capture_editor_shown || e2e_fail "the editor went with the second capture"
read_window_box "$editor" ex ey ew eh
close_editor
# The second picture (the first editor is in it), through the preview's Copy Image.
e2e_wait_for 5 capture_preview_window || e2e_fail "no preview of the second capture"
read_window_box "$(capture_preview_window)" px py pw ph
e2e_click $((px + pw / 2)) $((py + ph / 2)) 3
sleep 0.5
e2e_key Down Down Down Return
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/reference.png" || e2e_fail "the preview's Copy Image put nothing on the clipboard"
# The memory measured is the editor's: while tarnix owns the clipboard it holds the picture it
# serves there (after the editor's copy, the annotated one), so another client takes the
# clipboard before each measurement.
give_clipboard_away() { echo away | e2e_run xclip -selection clipboard -i; }
give_clipboard_away
sleep 1
baseline="$(resident_kib)"

open_from_preview menu
# A small window, so that the image scrolls: 1200 points wide, 300 high.
e2e_run xdotool windowsize --sync "$editor" 1200 300
e2e_run xdotool windowmove --sync "$editor" 100 100
sleep 0.5
read_window_box "$editor" ex ey ew eh
e2e_log "editor at $ex,$ey ${ew}x$eh"
e2e_screenshot "$shots/long-editor-${E2E_LANGUAGE:-english}.png"

# The overlay fills the viewport: a rectangle near its top-left.
e2e_click $((ex + 400)) $((ey + 150))
e2e_key s
e2e_drag $((ex + 100)) $((ey + 20)) $((ex + 300)) $((ey + 80))
sleep 0.3
# The wheel down to the end of the image, then a mosaic near the bottom.
e2e_run xdotool mousemove --sync $((ex + 600)) $((ey + 150))
for _ in 1 2 3 4 5 6 7 8 9 10; do e2e_run xdotool click 5; sleep 0.05; done
sleep 0.5
e2e_screenshot "$shots/long-editor-scrolled-${E2E_LANGUAGE:-english}.png"
e2e_key m
e2e_drag $((ex + 100)) $((ey + eh - 120)) $((ex + 400)) $((ey + eh - 60))
sleep 0.3
e2e_screenshot "$shots/long-editor-drawn-${E2E_LANGUAGE:-english}.png"
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "Ctrl+C put nothing on the clipboard"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/copied.png")"
[ "$size" = "2560x1440" ] || e2e_fail "the copy is $size, not the whole 2560x1440 desktop"

# Image positions: the view shows the 2560 pixels in about 1185 points (the window less its
# scroll bar), 2.16 pixels a point.
read -r rw rh rx ry <<<"$(bbox "$E2E_DIR/copied.png" "$E2E_DIR/reference.png" 2560x720+0+0)"
read -r mw mh mx my <<<"$(bbox "$E2E_DIR/copied.png" "$E2E_DIR/reference.png" 2560x720+0+720)"
e2e_log "rectangle ${rw}x$rh+$rx+$ry, mosaic ${mw}x$mh+$mx+$((my + 720))"
# The rectangle: 200 x 60 view points from (100, 20) of the top: about 2.1 image pixels per point.
[ -n "$rw" ] && [ "$rx" -ge 200 ] && [ "$rx" -le 240 ] && [ "$ry" -ge 30 ] && [ "$ry" -le 60 ] &&
    [ "$rw" -ge 400 ] && [ "$rw" -le 460 ] || e2e_fail "no rectangle near the image's top-left: ${rw}x$rh+$rx+$ry"
# The mosaic: 300 x 60 points from x 100, ending 60 points above the bottom of the image.
[ -n "$mw" ] && [ "$mx" -ge 180 ] && [ "$mx" -le 240 ] && [ $((my + 720 + mh)) -ge 1270 ] &&
    [ $((my + 720 + mh)) -le 1350 ] || e2e_fail "no mosaic near the image's bottom: ${mw}x$mh+$mx+$((my + 720))"

# The overlay went with the copy; Ctrl+S in the editor writes the same picture.
sleep 0.5
e2e_run xdotool windowactivate --sync "$editor" >/dev/null 2>&1
e2e_key ctrl+s
e2e_wait_for 10 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "nothing saved after Ctrl+S"
saved="$(ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png | head -n 1)"
e2e_run convert "$saved" -alpha off -depth 8 "$E2E_DIR/saved-rgb.png"
e2e_run convert "$E2E_DIR/copied.png" -alpha off -depth 8 "$E2E_DIR/copied-rgb.png"
[ "$(capture_differing_pixels "$E2E_DIR/saved-rgb.png" "$E2E_DIR/copied-rgb.png")" = "0" ] ||
    e2e_fail "the saved picture differs from the copy"

# The context menu's Pin Image (after Show Toolbar) opens a pinned window of the whole picture.
e2e_click $((ex + 600)) $((ey + 150)) 3
sleep 0.5
e2e_key Down Down Return
e2e_wait_for 5 pin_shown || e2e_fail "no pinned window after the menu's Pin Image"
# The pinned window is closed again (Ctrl+W in it), so that only the editor's memory is measured.
pin="$(pin_window)"
e2e_run xdotool windowactivate --sync "$pin" >/dev/null 2>&1
e2e_click_window_centre "$pin"
e2e_key ctrl+w
e2e_wait_for 5 pin_gone || e2e_fail "the pinned window did not close"

# Closing the editor gives its memory back, once the allocator has let go of the released
# pictures it keeps for a few seconds: within a few MiB of before it opened.
close_editor
give_clipboard_away
allowed_kib=$((4 * 1024))
memory_back() { [ $(($(resident_kib) - baseline)) -le "$allowed_kib" ]; }
e2e_wait_for 10 memory_back
after="$(resident_kib)"
e2e_log "resident memory: ${baseline} KiB before the editor opened, ${after} KiB after it closed"
[ $((after - baseline)) -le "$allowed_kib" ] || e2e_fail "closing the editor kept $(((after - baseline) / 1024)) MiB"
e2e_pass
