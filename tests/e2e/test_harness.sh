#!/usr/bin/env bash
# The driver's own helpers work on the private desktop: screen size, screenshots and pixel
# reads, the clipboard, pointer drags and the private folders. tarnix itself is not started.
source "$(dirname "$0")/lib.sh"

[ "$(stat -c %a "$XDG_RUNTIME_DIR")" = "700" ] || e2e_fail "XDG_RUNTIME_DIR is not private"
case "$XDG_CONFIG_HOME" in "$E2E_DIR"/*) ;; *) e2e_fail "XDG_CONFIG_HOME is not private: $XDG_CONFIG_HOME" ;; esac
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || e2e_fail "no session bus address"

e2e_screenshot "$E2E_DIR/root.png" || e2e_fail "import -window root failed"
size="$(e2e_run identify -format '%wx%h' "$E2E_DIR/root.png")"
[ "$size" = "2560x1440" ] || e2e_fail "root window is $size, expected 2560x1440"

# A known picture: red left half, blue right half.
e2e_run convert -size 40x20 xc:red -size 40x20 xc:blue +append "PNG24:$E2E_DIR/known.png" || e2e_fail "convert failed"
[ "$(e2e_pixel "$E2E_DIR/known.png" 5 5)" = "srgb(255,0,0)" ] || e2e_fail "pixel read: $(e2e_pixel "$E2E_DIR/known.png" 5 5)"
[ "$(e2e_pixel "$E2E_DIR/known.png" 60 5)" = "srgb(0,0,255)" ] || e2e_fail "pixel read: $(e2e_pixel "$E2E_DIR/known.png" 60 5)"

# The clipboard: xclip serves one request, then exits.
e2e_run xclip -selection clipboard -t image/png -loops 1 -i "$E2E_DIR/known.png" &
xclip_pid=$!
e2e_wait_for 5 sh -c 'xclip -selection clipboard -t TARGETS -o | grep -q image/png' || e2e_fail "no image/png on the clipboard"
e2e_clipboard_png "$E2E_DIR/pasted.png" || e2e_fail "could not read image/png from the clipboard"
cmp -s "$E2E_DIR/known.png" "$E2E_DIR/pasted.png" || e2e_fail "the clipboard changed the PNG"
wait "$xclip_pid"

e2e_drag 100 200 400 300 5 || e2e_fail "drag failed"
location="$(e2e_run xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')"
[ "$location" = "400 300 " ] || e2e_fail "pointer at '$location' after the drag"

e2e_wait_for 1 false && e2e_fail "e2e_wait_for succeeded on false"
e2e_pass
