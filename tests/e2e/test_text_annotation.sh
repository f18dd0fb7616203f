#!/usr/bin/env bash
# The text tool end to end: Ctrl+` and a drag, T, a click in the selection, a typed word, then
# Ctrl+S: the word is in the saved PNG (read back with tesseract). In a second capture the
# word is typed, shown on screen while it is edited, and Ctrl+Z takes it away before saving.
# Typing a word with "s" and "t" in it also shows that tool keys do not fire while the text
# editor has the keyboard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

WORD="tesseract"

# A plain white desktop, so that the recognised text is the annotation alone.
e2e_run convert -size 2560x1440 xc:white -depth 8 -type TrueColor "PPM:$E2E_DIR/background.ppm" || e2e_fail "cannot make the background"
"${E2E_SET_BACKGROUND:?}" "$E2E_DIR/background.ppm" || e2e_fail "cannot set the desktop background"
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY"
capture_start

# text_read FILE: the words tesseract reads in the red ink of a picture (the text tool's
# colour; selection marks and the desktop drop out), in lower case on one line.
text_read() {
    e2e_run convert "$1" -fuzz 30% -fill white +opaque "rgb(245,34,45)" -fill black -opaque "rgb(245,34,45)" \
        -resize 300% "$E2E_DIR/ink.png" || return 1
    OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$E2E_DIR/ink.png" stdout -l eng --psm 6 2>/dev/null |
        tr '[:upper:]' '[:lower:]' | tr -s '[:space:]' ' '
}

# type_word: the text tool by its key, a click, and the word typed into the new text.
type_word() {
    e2e_drag 200 150 1300 650
    e2e_key t
    e2e_click 300 400
    # X delivers the keys in order after the click, so the word lands in the new text.
    e2e_run xdotool type --delay 60 "$WORD"
}

# word_on_screen: the word is drawn over the frozen desktop.
word_on_screen() {
    e2e_screenshot "$E2E_DIR/editing.png" &&
        e2e_run convert "$E2E_DIR/editing.png" -crop 1100x500+200+150 +repage "$E2E_DIR/selection.png" &&
        [[ "$(text_read "$E2E_DIR/selection.png")" == *"$WORD"* ]]
}

saved_file() { ls "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png 2>/dev/null | head -1; }

capture_open_overlay
type_word
e2e_key ctrl+s
e2e_wait_for 10 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "nothing saved after Ctrl+S"
saved="$(saved_file)"
read_back="$(text_read "$saved")"
[[ "$read_back" == *"$WORD"* ]] || e2e_fail "the saved picture reads '$read_back', not '$WORD'"
rm -f "$TARNIX_SAVE_PANEL_DIRECTORY"/*.png
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up"

capture_open_overlay
type_word
e2e_wait_for 15 word_on_screen || e2e_fail "the edited word is not on screen: '$(text_read "$E2E_DIR/selection.png")'"
e2e_key ctrl+z
e2e_key ctrl+s
e2e_wait_for 10 sh -c "ls '$TARNIX_SAVE_PANEL_DIRECTORY'/*.png" || e2e_fail "nothing saved after Ctrl+Z, Ctrl+S"
read_back="$(text_read "$(saved_file)")"
[[ "$read_back" != *"$WORD"* ]] || e2e_fail "Ctrl+Z left the word in the saved picture"
e2e_pass
