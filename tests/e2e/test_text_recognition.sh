#!/usr/bin/env bash
# Text and QR-code recognition from the hot key: Ctrl+3, a drag over known Chinese and English
# text on the desktop, and the clipboard holds that text; a tall drag over lines of small
# monospaced text 20 px apart keeps them on lines of their own; a drag over a QR code copies
# exactly its payload; a drag over an empty area copies nothing and reports the empty result;
# a drag over a near-black terminal with a margin of the white desktop around it copies its
# lines and nothing of the margin or the terminal's edges.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

# The desktop: two lines of text on white, drawn with the CJK font, a QR code below them, four
# terminal-like lines at the upper right, a dark terminal of three lines along the bottom, the
# rest empty.
payload='https://example.org/tarnix?q=1'
e2e_run qrencode -s 6 -m 2 -o "$E2E_DIR/code.png" "$payload" || e2e_fail "cannot make the QR code"
e2e_run convert -size 1280x800 xc:white -font Noto-Sans-CJK-SC -pointsize 28 -fill black \
    -annotate +200+220 '截图已复制到剪贴板' -annotate +200+280 'Screenshot copied 2026' \
    -font DejaVu-Sans-Mono -pointsize 16 -annotate +780+80 'alpha bravo charlie' \
    -annotate +780+100 'delta echo foxtrot' -annotate +780+120 'golf hotel india' \
    -annotate +780+140 'juliet kilo lima' \
    "$E2E_DIR/code.png" -geometry +200+420 -composite \
    -fill '#0c0c0c' -draw 'rectangle 20,706 740,794' -fill '#e6e6e6' \
    -font Noto-Sans-Mono-CJK-SC -pointsize 16 -annotate +36+730 'the archive holds no entry with that name' \
    -annotate +36+754 '无法读取输入文件的内容' -annotate +36+778 'run the command again with the verbose flag' \
    -depth 8 "$E2E_DIR/background.ppm" || e2e_fail "cannot draw the text picture"
"${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
    e2e_fail "cannot set the desktop background"
capture_start

log_count_above() { [ "$(e2e_log_count "$1")" -gt "$2" ]; }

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

# 750 px high: the lines stand 2.7 % of its height apart.
before="$(e2e_log_count '"text_recognition_completed"')"
recognise 760 40 1260 790
e2e_wait_for 30 log_count_above '"text_recognition_completed"' "$before" ||
    e2e_fail "no text_recognition_completed for the dense lines"
dense="$(e2e_clipboard_text | tr -s ' ')"
e2e_log "clipboard: $dense"
[ "$dense" = $'alpha bravo charlie\ndelta echo foxtrot\ngolf hotel india\njuliet kilo lima' ] ||
    e2e_fail "the dense lines are not one to a line: $dense"

recognise 180 400 480 700
e2e_wait_for 30 e2e_log_has '"qr_code_recognition_completed"' || e2e_fail "no qr_code_recognition_completed"
[ "$(e2e_clipboard_text)" = "$payload" ] || e2e_fail "the clipboard holds $(e2e_clipboard_text), not the payload"

recognise 800 500 1100 700
e2e_wait_for 30 e2e_log_has '"text_recognition_empty_result"' || e2e_fail "no text_recognition_empty_result"

# The terminal with about 10 px of the white desktop around it: its three lines, no bars or
# stray marks from the margin or the terminal's edges.
before="$(e2e_log_count '"text_recognition_completed"')"
recognise 10 696 750 799
e2e_wait_for 30 log_count_above '"text_recognition_completed"' "$before" ||
    e2e_fail "no text_recognition_completed for the dark terminal"
terminal="$(e2e_clipboard_text | tr -s ' ')"
e2e_log "clipboard: $terminal"
[ "$terminal" = $'the archive holds no entry with that name\n无法读取输入文件的内容\nrun the command again with the verbose flag' ] ||
    e2e_fail "the dark terminal's lines are not read as they stand: $terminal"
e2e_pass
