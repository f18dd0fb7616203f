#!/usr/bin/env bash
# Text recognition over a picture without any text: Ctrl+3 and a drag over a colourful gradient
# desktop ends as "no text found" (the failure card and text_recognition_empty_result), and the
# clipboard keeps what it held.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# A desktop of soft colours across, with a radial gradient of two colours at the upper left.
MAGICK_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run convert -size 1280x800 xc: \
    -sparse-color bilinear '0,0 #ff5f6d 1279,0 #ffc371 0,799 #2193b0 1279,799 #6dd5ed' \
    \( -size 300x200 radial-gradient:'#ffd000-#6a00ff' \) -geometry +100+100 -composite \
    -depth 8 "$E2E_DIR/background.ppm" || e2e_fail "cannot draw the gradient desktop"
"${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
    e2e_fail "cannot set the desktop background"
capture_start

printf 'kept on the clipboard' | e2e_run xclip -selection clipboard -i ||
    e2e_fail "cannot put text on the clipboard"
e2e_wait_for 5 sh -c "[ \"\$(xclip -selection clipboard -o 2>/dev/null)\" = 'kept on the clipboard' ]" ||
    e2e_fail "the clipboard does not hold the text put there"

recognise() {
    local before
    before="$(e2e_log_count '_overlay_presented')"
    e2e_key ctrl+3
    e2e_wait_for 5 sh -c "[ \$(grep -c '_overlay_presented' '$E2E_LOG_FILE' 2>/dev/null) -gt $before ]" ||
        e2e_fail "no overlay after Ctrl+3"
    sleep 0.3
    e2e_drag "$@"
}

log_count_above() { [ "$(e2e_log_count "$1")" -gt "$2" ]; }

# The radial gradient, then the soft colours beside it: 300 x 200 each.
for area in "100 100 400 300" "700 400 1000 600"; do
    before="$(e2e_log_count '"text_recognition_empty_result"')"
    # shellcheck disable=SC2086
    recognise $area
    e2e_wait_for 30 log_count_above '"text_recognition_empty_result"' "$before" ||
        e2e_fail "no text_recognition_empty_result over the gradient at $area"
    e2e_log_has '"text_recognition_completed"' && e2e_fail "text was reported over the gradient at $area"
    [ "$(e2e_clipboard_text)" = 'kept on the clipboard' ] ||
        e2e_fail "the clipboard changed over the gradient at $area: $(e2e_clipboard_text)"
done
e2e_pass
