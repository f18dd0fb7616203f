#!/usr/bin/env bash
# The large libraries are loaded on first use, not at launch: a started tarnix has mapped none
# of them; every module beside the program finds all it needs in the program and its libraries
# (a helper file that only a module's code calls, left out of the module, would fail here
# rather than at a user's first recognition).
source "$(dirname "$0")/lib.sh"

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
e2e_pass "${#modules[@]} module(s) resolve; none of their libraries loaded at launch"
