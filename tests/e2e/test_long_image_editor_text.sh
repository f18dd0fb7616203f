#!/usr/bin/env bash
# Typing capitals into a text in the long-image editor: Ctrl+Shift+1, the preview's open, T,
# a click, "Hello World" typed with Shift for the capitals. The overlay stays up and the words
# come out whole, on screen while they are edited and in the copied image afterwards; the
# Shift of a capital is not a Shift tap (which hides the overlay). E2E_SHOTS=DIR keeps the
# pictures there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

WORDS="Hello World"

# A plain white desktop, so that the recognised text is the annotation alone.
e2e_run convert -size 2560x1440 xc:white -depth 8 -type TrueColor "PPM:$E2E_DIR/background.ppm" || e2e_fail "cannot make the background"
"${E2E_SET_BACKGROUND:?}" "$E2E_DIR/background.ppm" || e2e_fail "cannot set the desktop background"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
capture_start

# text_read FILE: the words tesseract reads in the red ink of a picture (the text tool's
# colour), in lower case on one line. Only the ink's bounding box (with a margin) is enlarged
# and read: the whole copied screen three times over took longer than the command's time
# limit on a loaded machine.
text_read() {
    MAGICK_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run convert "$1" -fuzz 30% -fill white +opaque "rgb(245,34,45)" \
        -fill black -opaque "rgb(245,34,45)" -trim +repage -bordercolor white -border 20 -resize 300% "$E2E_DIR/ink.png" ||
        return 1
    OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$E2E_DIR/ink.png" stdout -l eng --psm 6 2>/dev/null |
        tr '[:upper:]' '[:lower:]' | tr -s '[:space:]' ' '
}
# The overlay: a mapped native child window of the editor's.
overlay_shown() {
    local id
    for id in $(e2e_run xwininfo -id "$editor" -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        e2e_run xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
    done
    return 1
}

capture_open_editor
sleep 0.5
e2e_wait_for 5 overlay_shown || e2e_fail "no overlay over the editor"

# The text tool, a click inside the overlay, and the words typed with their capitals.
e2e_click 600 300
e2e_key t
e2e_click 300 300
e2e_run xdotool type --delay 80 "$WORDS"
sleep 0.5
overlay_shown || e2e_fail "typing '$WORDS' hid the overlay"
words_on_screen() {
    e2e_screenshot "$E2E_DIR/editing.png" &&
        e2e_run convert "$E2E_DIR/editing.png" -crop 1000x400+150+150 +repage "$E2E_DIR/part.png" &&
        [[ "$(text_read "$E2E_DIR/part.png")" == *"hello world"* ]]
}
e2e_wait_for 15 words_on_screen || e2e_fail "the edited text reads '$(text_read "$E2E_DIR/part.png")', not '$WORDS'"

# Escape ends the text; Ctrl+C in the editor copies the complete image with the words in it.
e2e_key Escape
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/copied.png" || e2e_fail "Ctrl+C put nothing on the clipboard"
read_back="$(text_read "$E2E_DIR/copied.png")"
[[ "$read_back" == *"hello world"* ]] || e2e_fail "the copied image reads '$read_back', not '$WORDS'"
[ -z "${E2E_SHOTS:-}" ] || { mkdir -p "$E2E_SHOTS" && cp "$E2E_DIR/editing.png" "$E2E_DIR/copied.png" "$E2E_SHOTS/"; }
e2e_pass
