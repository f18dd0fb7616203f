#!/usr/bin/env bash
# The annotation tools' keys in the real overlay: with the colour sampler (P) the C key puts
# the value of the pixel under the pointer on the clipboard as text, "#RRGGBB", and after Shift
# as "R, G, B"; two clicks draw a measuring line. Escape ends the sampler, and Delete removes a
# freshly drawn, selected rectangle: Ctrl+C then copies exactly the clean region.
# E2E_LANGUAGE=zhHans runs it in Chinese; E2E_SHOTS=DIR keeps the screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
echo "{\"appSettings.v1\": \"{\\\"language\\\":\\\"${E2E_LANGUAGE:-english}\\\"}\"}" >"$E2E_DEFAULTS_FILE"
capture_set_background 2560 1440
capture_start

keep_shot() { [ -n "${E2E_SHOTS:-}" ] && mkdir -p "$E2E_SHOTS" && cp "$1" "$E2E_SHOTS/"; return 0; }
# background_value X Y FORM: the background's pixel as the sampler writes it.
background_value() {
    local hex
    hex="$(e2e_run convert "$E2E_DIR/background.png" -depth 8 -format "%[hex:p{$1,$2}]" info:)"
    if [ "$3" = hex ]; then
        echo "#${hex:0:6}"
    else
        echo "$((16#${hex:0:2})), $((16#${hex:2:2})), $((16#${hex:4:2}))"
    fi
}
clipboard_is() { [ "$(e2e_clipboard_text)" = "$1" ]; }

capture_open_overlay
e2e_drag 300 200 900 700
e2e_key p
e2e_run xdotool mousemove --sync 501 351 mousemove --sync 500 350
e2e_key c
expected="$(background_value 500 350 hex)"
e2e_wait_for 5 clipboard_is "$expected" || e2e_fail "C copied '$(e2e_clipboard_text)', not $expected"
e2e_key shift
e2e_run xdotool mousemove --sync 520 350
e2e_key c
expected="$(background_value 520 350 rgb)"
e2e_wait_for 5 clipboard_is "$expected" || e2e_fail "Shift, C copied '$(e2e_clipboard_text)', not $expected"

# A measuring line from (400, 300) to (700, 500): 361 pt; the loupe beside the pointer.
# (xdotool's synchronous move waits for a motion, so no move ends where the pointer is.)
e2e_click 400 300
e2e_run xdotool mousemove --sync 600 400
e2e_click 700 500
e2e_run xdotool mousemove --sync 650 450
sleep 0.3
e2e_screenshot "$E2E_DIR/sampler.png"
keep_shot "$E2E_DIR/sampler.png"

# Escape ends the sampler and keeps the selection; a rectangle drawn and deleted leaves the
# region clean.
e2e_key Escape
e2e_key s
e2e_drag 400 250 600 400
e2e_screenshot "$E2E_DIR/drawn.png"
keep_shot "$E2E_DIR/drawn.png"
e2e_key Delete
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/clean.png" || e2e_fail "no PNG on the clipboard after Delete, Ctrl+C"
capture_expect_crop "$E2E_DIR/clean.png" 600 500 300 200
e2e_pass
