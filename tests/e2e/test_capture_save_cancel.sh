#!/usr/bin/env bash
# Ctrl+`, a drag, a rectangle drawn, Ctrl+S and Escape in the save dialog: the overlay comes
# back as it was, and Ctrl+C then copies the region with the rectangle drawn on it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

unset TARNIX_SAVE_PANEL_DIRECTORY
capture_set_background 2560 1440
capture_start

# pixel FILE X Y: "R,G,B" of one pixel.
pixel() { e2e_run convert "$1" -alpha off -depth 8 -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
# is_stroke_red "R,G,B": the rectangle tool's red within a little antialiasing.
is_stroke_red() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    [ "$r" -ge 225 ] && [ "$g" -le 60 ] && [ "$b" -le 70 ]
}
# dialog_has_focus: the save dialog is up and is the window that has the keyboard.
dialog_has_focus() {
    local dialog
    dialog="$(e2e_tarnix_dialog_window)" || return 1
    [ "$(e2e_run xdotool getwindowfocus 2>/dev/null)" = "$((dialog))" ]
}
no_dialog() { ! e2e_tarnix_dialog_window; }

capture_open_overlay
e2e_drag 300 200 700 500
e2e_key s
e2e_drag 400 250 600 400
e2e_key ctrl+s
e2e_wait_for 15 e2e_tarnix_dialog_window || e2e_fail "no save dialog after Ctrl+S"
e2e_wait_for 10 dialog_has_focus || e2e_fail "the save dialog did not take the keyboard"
e2e_key Escape
e2e_wait_for_log 10 '"region_capture_returned_to_overlay"' || e2e_fail "Escape in the save dialog did not return to the overlay"
e2e_wait_for 10 no_dialog || e2e_fail "the save dialog is still up after Escape"
e2e_wait_for 10 e2e_tarnix_windows_are 1 || e2e_fail "the overlay is not back up after the cancelled dialog"
e2e_log_has '"capture_save_cancelled"' || e2e_fail "no capture_save_cancelled in the log"
! e2e_log_has '"region_capture_completed"' || e2e_fail "the capture completed although the dialog was cancelled"

e2e_key ctrl+c
e2e_wait_for 10 e2e_clipboard_png "$E2E_DIR/annotated.png" || e2e_fail "no PNG on the clipboard after the return and Ctrl+C"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/annotated.png")"
[ "$size" = "400x300" ] || e2e_fail "the copied region is $size, not 400x300"
for point in "200 51" "101 120" "298 120" "200 198"; do
    set -- $point
    color="$(pixel "$E2E_DIR/annotated.png" "$1" "$2")"
    is_stroke_red "$color" || e2e_fail "the rectangle is gone from the copy: ($1, $2) is $color"
done
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up after Ctrl+C"
e2e_log_has '"region_capture_completed"' || e2e_fail "no region_capture_completed after the copy"
e2e_pass
