#!/usr/bin/env bash
# Help in the tray menu opens the help window at the capture chapter; its sidebar lists the
# chapters of the shipped document, and clicking one shows that chapter. In English it opens
# with the English document.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../help/help_e2e_lib.sh"

SOURCE_DIR="${TARNIX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"

# The sidebar titles of a shipped document, one a line.
navigation_titles() { sed -n 's/^ *"navigationTitle": "\(.*\)",$/\1/p' "$SOURCE_DIR/resources/Help/$1.json"; }

# content_shows WINDOW LANG TEXT: the top of the content area (the chapter's title and
# introduction) reads TEXT (spaces ignored).
# A window just opened on a loaded machine may not have its size or its text yet: read again
# for a few seconds before giving up.
content_shows() {
    local content attempt
    for attempt in 1 2 3 4 5 6; do
        content="$(help_ocr_lines "$1" "$2" 790x130+190+0)"
        grep -qF "${3// /}" <<<"$content" && return 0
        sleep 1
    done
    e2e_log "content as read: $(cut -d' ' -f3- <<<"$content" | tr '\n' '|')"
    return 1
}

# check_help LANG DOCUMENT MENU_ITEM WINDOW_TITLE CAPTURE_TITLE OTHER_CHAPTER OTHER_TEXT
check_help() {
    local lang="$1" document="$2" item="$3" title="$4" captureTitle="$5" other="$6" otherText="$7"
    local point window sidebar chapter found=0 total=0
    window="$(help_open_from_menu "$lang" "$item" "$title")" ||
        e2e_fail "\"$item\" in the tray menu opened no window titled \"$title\""
    e2e_screenshot "$E2E_DIR/help-$lang.png"
    content_shows "$window" "$lang" "$captureTitle" || e2e_fail "the help did not open at \"$captureTitle\""
    sidebar="$(help_ocr_lines "$window" "$lang" 190x700+0+0)"
    e2e_log "sidebar as read ($lang): $(cut -d' ' -f3- <<<"$sidebar" | tr '\n' '|')"
    # Tesseract misreads a character now and then: all but one title must be read exactly.
    while read -r chapter; do
        total=$((total + 1))
        if grep -qF "${chapter// /}" <<<"$sidebar"; then found=$((found + 1)); else e2e_log "not read: $chapter"; fi
    done < <(navigation_titles "$document")
    [ "$total" -ge 5 ] || e2e_fail "the $document document has only $total chapters"
    [ "$found" -ge $((total - 1)) ] || e2e_fail "the sidebar shows only $found of the $total chapters"
    point="$(help_line_center "$sidebar" "$other")" || e2e_fail "cannot find \"$other\" in the sidebar"
    e2e_click $point
    # Each reading takes a moment: a few tries are enough for the window to repaint.
    for _ in 1 2 3; do content_shows "$window" "$lang" "$otherText" && return 0; done
    e2e_fail "clicking \"$other\" did not show its chapter"
}

e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
sleep 1
check_help chi_sim zh-Hans 帮助 "Tarnix 帮助" 区域截图 文字与二维码识别 文字与二维码识别
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not come back"
sleep 1
# In English the window opens from "Help..." with the English document.
window="$(help_open_from_menu eng Help "Tarnix Help")" || e2e_fail "Help... in the menu opened no window titled \"Tarnix Help\""
content_shows "$window" eng "Region capture" || e2e_fail "the English help did not open at \"Region capture\""
e2e_pass
