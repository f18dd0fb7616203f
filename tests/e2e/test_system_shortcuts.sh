#!/usr/bin/env bash
# Shortcuts typed while another application has the keyboard show in the bubble; plain
# typing never does, also after a capture during which tarnix held the keyboard while the
# modifiers of its hot key were let go.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

THREE=12 CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }
bubble_shown() {
    e2e_screenshot "$E2E_DIR/screen.png" || return 1
    local brightest
    brightest="$(e2e_run convert "$E2E_DIR/screen.png" -crop "300x58+$((WIDTH - 28 - 300))+$((HEIGHT - 28 - 58))" \
        -colorspace Gray -format '%[fx:maxima]' info:)"
    awk -v b="$brightest" 'BEGIN { exit !(b > 0.8) }'
}
read -r WIDTH HEIGHT < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

e2e_start_tarnix
# A probe taken while tarnix registers would make tarnix find its key taken.
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $THREE $CONTROL || e2e_fail "tarnix did not start its hot keys"
sleep 0.5

e2e_key a shift+b Return
sleep 1
bubble_shown && e2e_fail "plain typing showed the shortcut bubble"

e2e_key alt+k
e2e_wait_for 3 bubble_shown || e2e_fail "Alt+K typed elsewhere showed no bubble"

# capture_then_type HOT-KEY KEYS...: the capture hot key, Escape, and once the overlay and
# every bubble are gone, the plain keys, which must show nothing.
no_bubble() { ! bubble_shown; }
capture_then_type() {
    local hot_key="$1" before key
    shift
    before="$(e2e_log_count '_overlay_presented')"
    e2e_key "$hot_key"
    e2e_wait_for 10 sh -c "[ \$(grep -c '_overlay_presented' '$E2E_LOG_FILE' 2>/dev/null) -gt $before ]" ||
        e2e_fail "no overlay after $hot_key"
    e2e_wait_for 10 e2e_tarnix_visible_windows_exist || e2e_fail "the overlay of $hot_key is not mapped"
    e2e_key Escape
    e2e_wait_for 10 e2e_tarnix_windows_are 0 || e2e_fail "the overlay of $hot_key did not close"
    e2e_wait_for 10 no_bubble || e2e_fail "the bubble did not fade after $hot_key"
    for key in "$@"; do
        e2e_key "$key"
        sleep 1
        bubble_shown && e2e_fail "a plain $key after $hot_key and Escape showed the shortcut bubble"
    done
    return 0
}
capture_then_type ctrl+grave a Return

# A capture hot key of Ctrl+Alt+K.
e2e_stop_tarnix 10 >/dev/null || e2e_fail "tarnix did not exit on SIGTERM"
K=45 ALT_CONTROL=12
echo '{"appSettings.v1": "{\"language\":\"english\",\"hotkeys\":{\"capture\":{\"keyCode\":40,\"modifiers\":2304}}}"}' \
    >"$E2E_DEFAULTS_FILE"
e2e_start_tarnix
e2e_wait_for 15 refused $K $ALT_CONTROL || e2e_fail "tarnix did not take Ctrl+Alt+K"
capture_then_type ctrl+alt+k Return a
e2e_tarnix_running || e2e_fail "tarnix ended"
e2e_pass
