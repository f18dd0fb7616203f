#!/usr/bin/env bash
# Text and QR-code recognition from the hot key: Ctrl+3, a drag over known Chinese and English
# text on the desktop, and the clipboard holds that text; a drag over a QR code copies exactly
# its payload; a drag over an empty area copies nothing and reports the empty result.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# The desktop: two lines of text on white, drawn with the CJK font, a QR code below them, the
# rest empty.
payload='https://example.org/tarnix?q=1'
e2e_run qrencode -s 6 -m 2 -o "$E2E_DIR/code.png" "$payload" || e2e_fail "cannot make the QR code"
e2e_run convert -size 1280x800 xc:white -font Noto-Sans-CJK-SC -pointsize 28 -fill black \
    -annotate +200+220 '截图已复制到剪贴板' -annotate +200+280 'Screenshot copied 2026' \
    "$E2E_DIR/code.png" -geometry +200+420 -composite \
    -depth 8 "$E2E_DIR/background.ppm" || e2e_fail "cannot draw the text picture"
"${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
    e2e_fail "cannot set the desktop background"
capture_start

recognise() {
    local before
    before="$(e2e_log_count '_overlay_presented')"
    e2e_key ctrl+3
    e2e_wait_for 5 sh -c "[ \$(grep -c '_overlay_presented' '$E2E_LOG_FILE' 2>/dev/null) -gt $before ]" ||
        e2e_fail "no overlay after Ctrl+3"
    sleep 0.3
    e2e_drag "$@"
}

recognise 180 180 720 300
e2e_wait_for 30 e2e_log_has '"text_recognition_completed"' || e2e_fail "no text_recognition_completed"
text="$(e2e_clipboard_text | tr -d ' \n')"
e2e_log "clipboard: $text"
[[ "$text" == *截图已复制到剪贴板* ]] || e2e_fail "the Chinese line is not on the clipboard: $text"
[[ "$text" == *Screenshotcopied2026* ]] || e2e_fail "the English line is not on the clipboard: $text"

recognise 180 400 480 700
e2e_wait_for 30 e2e_log_has '"qr_code_recognition_completed"' || e2e_fail "no qr_code_recognition_completed"
[ "$(e2e_clipboard_text)" = "$payload" ] || e2e_fail "the clipboard holds $(e2e_clipboard_text), not the payload"

recognise 800 500 1100 700
e2e_wait_for 30 e2e_log_has '"text_recognition_empty_result"' || e2e_fail "no text_recognition_empty_result"
e2e_pass
