#!/usr/bin/env bash
# A file-name template typed on the save page is stored when the window is closed straight
# after typing (Alt+F4, no Return, no Tab), when a capture comes and goes while it is being
# edited, and when tarnix quits with the window still open and the field still being edited.
source "$(dirname "$0")/lib.sh"

settings_window() { e2e_search_windows --all --onlyvisible --pid "$TARNIX_PID" --name "^Tarnix Settings$" | head -n 1; }
settings_window_shown() { [ -n "$(settings_window)" ]; }
settings_window_closed() { [ -z "$(settings_window)" ]; }
stored() { grep -qF "$1" <(e2e_read_defaults); }
click_in_window() { e2e_run xdotool mousemove $((WX + $1)) $((WY + $2)) sleep 0.1 click 1; }
# Opens the settings from the tray menu, goes to the save page and selects the template's text.
open_template_field() {
    e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
    e2e_key Down Down Down Down Down Return
    e2e_wait_for 5 settings_window_shown || e2e_fail "Settings in the menu opened no window"
    WIN="$(settings_window)"
    read -r WX WY < <(e2e_run xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
    click_in_window $((8 + 76 * 2 + 38)) 35
    sleep 0.4
    click_in_window 339 167
    e2e_key ctrl+a
}

# preview_shows ERE: the save page's preview, as tesseract reads it without spaces, matches.
preview_shows() {
    e2e_run import -window "$WIN" -crop 620x90+30+190 +repage "$E2E_DIR/preview.png" &&
        e2e_run convert "$E2E_DIR/preview.png" -resize 300% -colorspace Gray "$E2E_DIR/preview-big.png" || return 1
    OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$E2E_DIR/preview-big.png" stdout -l eng --psm 6 2>/dev/null |
        tr -d ' ' | grep -qE "$1"
}

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
sleep 0.5

open_template_field
e2e_run xdotool type --delay 30 'closed-{HHmmss}'
e2e_key alt+F4
e2e_wait_for 5 settings_window_closed || e2e_fail "Alt+F4 did not close the settings window"
e2e_wait_for 5 stored 'closed-{HHmmss}' || e2e_fail "the template typed before closing was not stored: $(e2e_read_defaults)"

# A capture started and ended while the field is being edited rebuilds the page (its shortcut
# controls are disabled during a capture): the typed text is kept and stored.
open_template_field
e2e_run xdotool type --delay 30 'capture-{HHmmss}'
e2e_key ctrl+grave
e2e_wait_for_log 10 '"region_capture_overlay_presented"' || e2e_fail "no capture overlay after Ctrl+\`"
e2e_wait_for 10 e2e_tarnix_visible_windows_exist
sleep 0.5
e2e_key Escape
e2e_wait_for_log 10 '"region_capture_cancelled"' || e2e_fail "Escape did not cancel the capture"
e2e_wait_for 5 stored 'capture-{HHmmss}' || e2e_fail "the template typed before a capture was lost: $(e2e_read_defaults)"
e2e_run xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
e2e_key alt+F4
e2e_wait_for 5 settings_window_closed || e2e_fail "Alt+F4 did not close the settings window"

open_template_field
e2e_run xdotool type --delay 30 'quit-{HHmmss}'
# The quit is a signal, not a key after the typed ones: it waits until tarnix has taken them all.
e2e_wait_for 10 preview_shows 'quit.?[0-9]{6}\.png' || e2e_fail "the preview does not show the typed template"
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
stored 'quit-{HHmmss}' || e2e_fail "the template typed before quitting was not stored: $(e2e_read_defaults)"
e2e_pass
