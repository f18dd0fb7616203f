#!/usr/bin/env bash
# The large libraries are loaded on first use, not at launch: a started tarnix has mapped none
# of them; every module beside the program finds all it needs in the program and its libraries
# (a helper file that only a module's code calls, left out of the module, would fail here
# rather than at a user's first recognition); and a program without its modules still starts,
# and a recognition then fails the way a failed recognition does.
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-1280x800x24}"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

bin_dir="$(dirname "$(realpath "$TARNIX_BIN")")"
modules=("$bin_dir"/tarnix-*.so)
[ -e "${modules[0]}" ] || e2e_fail "no module beside $TARNIX_BIN"
for module in "${modules[@]}"; do
    # Preloaded with every symbol bound at once, the module's references are resolved before
    # main, which then stops at once for want of a display.
    out="$(env -u DISPLAY LD_BIND_NOW=1 LD_PRELOAD="$module" "$TARNIX_BIN" 2>&1)"
    grep -q "needs an X11 display" <<<"$out" || e2e_fail "$(basename "$module") does not resolve: $out"
done

e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "no hot keys registered"
sleep 1
loaded="$(grep -oE 'lib(tesseract|lept|ZXing|canberra|zip|archive|crypto|Qt6Network|curl)[.][^ ]*' \
    "/proc/$TARNIX_PID/maps" | sort -u | tr '\n' ' ')"
[ -z "$loaded" ] || e2e_fail "loaded at launch: $loaded"
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit"
[ "$status" = "0" ] || e2e_fail "exit status $status"

# The program alone, without its modules.
mkdir -p "$E2E_DIR/alone"
cp "$TARNIX_BIN" "$E2E_DIR/alone/tarnix"
TARNIX_BIN="$E2E_DIR/alone/tarnix"
e2e_wait_for 5 sh -c '! xwininfo -root -tree | grep -q "(\"tarnix\" \"tarnix\")"' || true
capture_start
e2e_key ctrl+3
e2e_wait_for 10 e2e_log_has '_overlay_presented' || e2e_fail "no overlay after Ctrl+3"
sleep 0.3
e2e_drag 100 100 500 300
e2e_wait_for 30 e2e_log_has '"text_recognition_failed"' || e2e_fail "no text_recognition_failed without the module"
e2e_tarnix_running || e2e_fail "tarnix ended without its recognition module"
e2e_pass "${#modules[@]} module(s) resolve; none of their libraries loaded at launch; recognition fails cleanly without its module"
