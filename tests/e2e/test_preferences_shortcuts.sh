#!/usr/bin/env bash
# On the shortcuts page, recording Ctrl+Alt+K for capture grabs that key on the X server and
# releases Ctrl+`; pressing the capture key while its recorder records starts no capture; a
# key another client holds is refused with its error and changes nothing. On the save page
# the preview follows the template as it is typed, and a refused template is not saved.
source "$(dirname "$0")/lib.sh"

GRAVE=49 K=45 J=44 ONE=10
CONTROL=4 SHIFT=1 ALT=8
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }
grabbable() { [ "$(e2e_grab_key "$@")" = grabbed ]; }
settings_window() { e2e_search_windows --all --onlyvisible --pid "$TARNIX_PID" --name "^Tarnix Settings$" | head -n 1; }
settings_window_shown() { [ -n "$(settings_window)" ]; }
capture_key_saved() { grep -qF '\"capture\":{\"keyCode\":40,\"modifiers\":2304}' <(e2e_read_defaults); }
# Clicks a point given in the settings window's client coordinates (without --sync, which
# waits forever when the pointer already rests there).
click_in_window() { e2e_run xdotool mousemove $((WX + $1)) $((WY + $2)) sleep 0.1 click 1; }
toolbar_item() { click_in_window $((8 + 76 * $1 + 38)) 35; sleep 0.4; }
recorder_row() { click_in_window 500 $((120 + 65 * $1)); sleep 0.3; }
# The text of the save page's preview panel.
preview_text() {
    e2e_run import -window "$WIN" -crop 620x90+30+190 +repage "$E2E_DIR/preview.png" &&
        e2e_run convert "$E2E_DIR/preview.png" -resize 300% -colorspace Gray "$E2E_DIR/preview-big.png" &&
        OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$E2E_DIR/preview-big.png" stdout -l eng --psm 6 2>/dev/null
}

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo '{"appSettings.v1": "{\"language\":\"english\"}"}' >"$E2E_DEFAULTS_FILE"
"$E2E_GRAB_KEY" $J $((CONTROL | ALT)) 120 >"$E2E_DIR/holder.out" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 5 grep -q grabbed "$E2E_DIR/holder.out" || e2e_fail "the other client could not grab Ctrl+Alt+J: $(cat "$E2E_DIR/holder.out")"

e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "Ctrl+\` is not held by tarnix"
sleep 0.5
e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
e2e_key Down Down Down Down Down Return
e2e_wait_for 5 settings_window_shown || e2e_fail "Settings in the menu opened no window"
WIN="$(settings_window)"
read -r WX WY < <(e2e_run xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
toolbar_item 1

recorder_row 0
e2e_key ctrl+alt+k
e2e_wait_for 5 refused $K $((CONTROL | ALT)) || e2e_fail "Ctrl+Alt+K is not grabbed after recording it for capture"
e2e_wait_for 5 grabbable $GRAVE $CONTROL || e2e_fail "Ctrl+\` is still held after capture moved to Ctrl+Alt+K"
# The settings are written right after the keys move, so on a busy machine a moment later.
e2e_wait_for 5 capture_key_saved || e2e_fail "the new capture key was not saved: $(e2e_read_defaults)"

# The capture key pressed while its own recorder records reaches the recorder only.
sleep 0.3
recorder_row 0
e2e_key ctrl+alt+k
sleep 0.5
e2e_log_has '"region_capture_requested"' && e2e_fail "recording the capture key started a capture"
e2e_wait_for 5 refused $K $((CONTROL | ALT)) || e2e_fail "Ctrl+Alt+K is no longer grabbed after recording it again"

# A key another client holds: the full-screen capture row keeps Ctrl+Shift+1.
before="$(e2e_tarnix_visible_windows | sort)"
recorder_row 1
e2e_key ctrl+alt+j
alert=""
for _ in $(seq 1 50); do
    alert="$(comm -13 <(echo "$before") <(e2e_tarnix_visible_windows | sort) | head -n 1)"
    [ -n "$alert" ] && break
    sleep 0.1
done
[ -n "$alert" ] || e2e_fail "recording a key another client holds showed no error"
sleep 0.3
text="$(e2e_window_text "$alert" eng)"
e2e_log "error alert as read: $(tr '\n' '|' <<<"$text")"
tr '\n' ' ' <<<"$text" | grep -qF "could not be registered" || e2e_fail "the alert lacks the registration error"
e2e_key Return
refused $ONE $((CONTROL | SHIFT)) || e2e_fail "Ctrl+Shift+1 is no longer held by tarnix after the refusal"
# J is virtual key 38.
grep -qF '\"keyCode\":38' <(e2e_read_defaults) && e2e_fail "the refused key was stored: $(e2e_read_defaults)"

# The template preview follows typing; a template with "/" is refused and not saved.
toolbar_item 2
click_in_window 339 167
e2e_key ctrl+a
# preview_shows ERE: the preview, as read with its spaces taken out (the reader splits words at
# punctuation now and then), matches the pattern; read again until it does, for a few seconds.
preview_shows() {
    text="$(preview_text)"
    tr -d ' ' <<<"$text" | grep -qE "$1"
}
e2e_run xdotool type --delay 30 'e2e-{HHmmss}'
e2e_wait_for 5 preview_shows 'e2e.?[0-9]{6}\.png'
e2e_log "preview as read: $(tr '\n' '|' <<<"$text")"
preview_shows 'e2e.?[0-9]{6}\.png' || e2e_fail "the preview does not show the typed template"
e2e_run xdotool type --delay 30 '/x'
e2e_wait_for 5 preview_shows 'filenametemplatecannotcontain'
e2e_log "preview as read: $(tr '\n' '|' <<<"$text")"
preview_shows 'filenametemplatecannotcontain' || e2e_fail "the preview shows no path separator error"
e2e_key Return
sleep 0.3
grep -qF 'e2e-' <(e2e_read_defaults) && e2e_fail "a refused template was saved: $(e2e_read_defaults)"
e2e_key BackSpace BackSpace Return
e2e_wait_for 5 grep -qF 'e2e-{HHmmss}' "$E2E_DEFAULTS_FILE" || e2e_fail "the valid template was not saved: $(e2e_read_defaults)"

status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
e2e_pass
