#!/usr/bin/env bash
# Makes the pictures of the help documents again from tarnix itself, on the private virtual
# desktop of the end-to-end tests: the tray menu and the help window, in Chinese and English.
#
#   scripts/help-screenshots.sh build/src/app/tarnix
#
# writes resources/Help/Images/{zh-Hans,en}/{tray-menu,help-window}.png. Run it when the menu
# or the help window changes, then rebuild (the pictures are compiled into the binary).
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/tests/e2e/lib.sh"
source "$ROOT/tests/help/help_e2e_lib.sh"

# shrink SOURCE DESTINATION: strips metadata and reduces the colours, so the pictures stay a
# few tens of kilobytes each.
shrink() { e2e_run convert "$1" -strip -colors 128 "PNG8:$2"; }

# shoot FOLDER LANG MENU_ITEM WINDOW_TITLE
shoot() {
    local folder="$ROOT/resources/Help/Images/$1" menu window
    mkdir -p "$folder"
    e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear"
    sleep 1
    menu="$(e2e_open_tray_menu)" || e2e_fail "no tray menu"
    e2e_run import -window "$menu" "$E2E_DIR/menu.png" || e2e_fail "cannot grab the menu"
    shrink "$E2E_DIR/menu.png" "$folder/tray-menu.png"
    e2e_key Escape
    window="$(help_open_from_menu "$2" "$3" "$4")" || e2e_fail "Help in the menu opened no window"
    e2e_run import -window "$window" "$E2E_DIR/help.png" || e2e_fail "cannot grab the help window"
    shrink "$E2E_DIR/help.png" "$folder/help-window.png"
    e2e_log "wrote $folder: $(ls -s "$folder" | tr '\n' ' ')"
}

e2e_start_tray
e2e_start_tarnix
shoot zh-Hans chi_sim 帮助 "Tarnix 帮助"
e2e_stop_tarnix 10 >/dev/null || e2e_fail "tarnix did not exit"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
e2e_start_tarnix
shoot en eng Help "Tarnix Help"
e2e_pass "pictures written below resources/Help/Images"
