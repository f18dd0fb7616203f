# Helpers of the capture tests, sourced after lib.sh.

GRAVE=49   # X key code of the ` key
CONTROL=4  # X modifier mask of Ctrl

# capture_set_background WIDTH HEIGHT: a known picture, $E2E_DIR/background.png, becomes the
# desktop background. Red runs down, green across and blue is a checkerboard, so that any
# offset of a cut-out shows. The picture takes a few seconds of one processor; on a machine
# loaded several times over it waited past the usual 15 s limit, so it has 60 s, on one thread
# (ImageMagick's threads only wait for each other on a busy machine).
capture_set_background() {
    local w="$1" h="$2"
    MAGICK_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run convert -size "${w}x${h}" gradient:white-black \
        \( -size "${h}x${w}" gradient:black-white -rotate 90 \) \
        \( -size "${w}x${h}" pattern:checkerboard -colorspace gray \) \
        -combine -depth 8 "$E2E_DIR/background.png" || e2e_fail "cannot make the background picture"
    MAGICK_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run convert "$E2E_DIR/background.png" "$E2E_DIR/background.ppm" || e2e_fail "cannot convert the background"
    "${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
        e2e_fail "cannot set the desktop background"
}

# capture_start: starts tarnix and waits until it holds Ctrl+`.
capture_start() {
    e2e_start_tarnix "$@"
    e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
    e2e_wait_for 15 sh -c "[ \"\$('$E2E_GRAB_KEY' $GRAVE $CONTROL)\" = refused ]" || e2e_fail "Ctrl+\` is not held by tarnix"
}

# capture_start_in_english W H: a fresh tarnix in English over the gradient desktop of W x H.
capture_start_in_english() {
    mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
    echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
    capture_set_background "$1" "$2"
    capture_start
}

# capture_open_overlay: Ctrl+` and waits for the overlay to be presented and mapped.
capture_open_overlay() {
    local before
    before="$(e2e_log_count '_overlay_presented')"
    e2e_key ctrl+grave
    e2e_wait_for 10 sh -c "[ \$(grep -c '_overlay_presented' '$E2E_LOG_FILE' 2>/dev/null) -gt $before ]" ||
        e2e_fail "no overlay after Ctrl+\`"
    e2e_wait_for 10 e2e_tarnix_visible_windows_exist || e2e_fail "the overlay is not mapped"
    sleep 0.2
}

e2e_log_count() {
    local n
    n="$(grep -c -- "$1" "$E2E_LOG_FILE" 2>/dev/null)"
    echo "${n:-0}"
}

# capture_differing_pixels A B: how many pixels differ between two pictures of one size.
capture_differing_pixels() {
    e2e_run compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1
}

# capture_expect_crop FILE W H X Y: FILE must be exactly the background's W x H part at X,Y.
capture_expect_crop() {
    local file="$1" w="$2" h="$3" x="$4" y="$5" size diff
    size="$(e2e_run identify -format '%wx%h' "$file")"
    [ "$size" = "${w}x${h}" ] || e2e_fail "$(basename "$file") is $size, expected ${w}x${h}"
    e2e_run convert "$E2E_DIR/background.png" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_DIR/expected.png"
    e2e_run convert "$file" -alpha off -depth 8 "$E2E_DIR/actual.png"
    diff="$(capture_differing_pixels "$E2E_DIR/expected.png" "$E2E_DIR/actual.png")"
    [ "$diff" = "0" ] || e2e_fail "$(basename "$file") differs from the background in $diff pixels"
}

# --- the presentation pen ------------------------------------------------------------------
# Checks read the last screenshot, $PEN_SHOT; pen_screen_shows takes a new one.

PEN_SHOT="$E2E_DIR/screen.png"
PEN_WHITE=255,255,255

# pen_set_desktop NAME: $E2E_DIR/NAME.ppm becomes the desktop background.
pen_set_desktop() { "${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/$1.ppm"; }

# pen_rgb X Y: "R,G,B" of one pixel.
pen_rgb() {
    e2e_run convert "$PEN_SHOT" -depth 8 \
        -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}

# pen_is X Y R,G,B: the pixel has exactly that colour.
pen_is() { [ "$(pen_rgb "$1" "$2")" = "$3" ]; }

# pen_red_at X Y: a pixel of the pen's red (245, 34, 45), antialiased, within 3 pixels above or
# below (X, Y).
pen_red_at() {
    e2e_run convert "$PEN_SHOT" -crop "1x7+$1+$(($2 - 3))" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $3 >= 200 && $4 <= 90 && $5 <= 90 { found = 1 } END { exit !found }'
}

# pen_white_area WxH+X+Y: that part is all white.
pen_white_area() { [ "$(e2e_run convert "$PEN_SHOT" -crop "$1" -format '%[fx:minima]' info:)" = 1 ]; }

# pen_screen_shows CHECK...: takes a screenshot and runs each check, e.g. "pen_red_at 400 500".
pen_screen_shows() {
    e2e_screenshot "$PEN_SHOT" || return 1
    local check
    for check in "$@"; do eval "$check" || return 1; done
}

# The viewable capture overlays of tarnix (the pen's, a recognition overlay), one id a line.
pen_overlays() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix-selection-overlay"' && echo "$id"
    done
}
pen_overlays_are() { [ "$(pen_overlays | grep -c .)" -eq "$1" ]; }

# pen_open hotkey|menu: opens the pen with Ctrl+2, or with Presentation Pen, the fourth command
# of the tray menu; waits until its overlay covers the whole screen and sets PEN_WINDOW.
pen_open() {
    local before geometry size
    before="$(e2e_log_count '"teaching_pen_overlay_presented"')"
    if [ "$1" = hotkey ]; then
        e2e_key ctrl+2
    else
        e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
        e2e_key Down Down Down Down Return
    fi
    e2e_wait_for 10 sh -c "[ \$(grep -c '\"teaching_pen_overlay_presented\"' '$E2E_LOG_FILE') -gt $before ]" ||
        e2e_fail "no presentation pen from the $1"
    e2e_wait_for 10 pen_overlays_are 1 || e2e_fail "the pen's overlay is not mapped"
    PEN_WINDOW="$(pen_overlays)"
    size="$(xwininfo -root | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+0+0"}')"
    geometry="$(xwininfo -id "$PEN_WINDOW" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w"x"h"+"x"+"y}')"
    [ "$geometry" = "$size" ] || e2e_fail "the pen covers $geometry, not the whole screen $size"
}

# The full-screen capture's preview (320 points wide) and the long-image editor's window, in
# either language.
capture_preview_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xwininfo -id "$id" 2>/dev/null | grep -q "Width: 320" && echo "$id" && return 0
    done
    return 1
}
capture_editor_window() {
    e2e_search_windows --onlyvisible --name 'Full Screen Capture Editor|全屏截图编辑' | head -n 1 || true
}
capture_editor_shown() { [ -n "$(capture_editor_window)" ]; }

# capture_open_editor: Ctrl+Shift+1, a click in the preview's middle, and the editor's window
# (in $editor) made 1200 x 700 points at (100, 100).
capture_open_editor() {
    local px py pw ph
    e2e_key ctrl+shift+1
    e2e_wait_for_log 15 '"full_screen_capture_completed"' || e2e_fail "no full-screen capture"
    e2e_wait_for 5 capture_preview_window || e2e_fail "no preview"
    e2e_run xdotool mousemove --sync 10 10
    read -r px py pw ph <<<"$(e2e_run xwininfo -id "$(capture_preview_window)" | awk '/Absolute upper-left X/ {x=$NF}
        /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')"
    e2e_click $((px + pw / 2)) $((py + ph / 2))
    e2e_wait_for 10 capture_editor_shown || e2e_fail "no editor window after the preview's open"
    editor="$(capture_editor_window)"
    e2e_run xdotool windowsize --sync "$editor" 1200 700
    e2e_run xdotool windowmove --sync "$editor" 100 100
}
