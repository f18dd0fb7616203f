# Helpers of the capture tests, sourced after lib.sh.

GRAVE=49   # X key code of the ` key
CONTROL=4  # X modifier mask of Ctrl

# capture_set_background WIDTH HEIGHT: a known picture, $E2E_DIR/background.png, becomes the
# desktop background. Red runs down, green across and blue is a checkerboard, so that any
# offset of a cut-out shows.
capture_set_background() {
    local w="$1" h="$2"
    e2e_run convert -size "${w}x${h}" gradient:white-black \
        \( -size "${h}x${w}" gradient:black-white -rotate 90 \) \
        \( -size "${w}x${h}" pattern:checkerboard -colorspace gray \) \
        -combine -depth 8 "$E2E_DIR/background.png" || e2e_fail "cannot make the background picture"
    e2e_run convert "$E2E_DIR/background.png" "$E2E_DIR/background.ppm" || e2e_fail "cannot convert the background"
    "${E2E_SET_BACKGROUND:?E2E_SET_BACKGROUND names the background helper}" "$E2E_DIR/background.ppm" ||
        e2e_fail "cannot set the desktop background"
}

# capture_start: starts tarnix and waits until it holds Ctrl+`.
capture_start() {
    e2e_start_tarnix "$@"
    e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
    e2e_wait_for 15 sh -c "[ \"\$('$E2E_GRAB_KEY' $GRAVE $CONTROL)\" = refused ]" || e2e_fail "Ctrl+\` is not held by tarnix"
}

# capture_open_overlay: Ctrl+` and waits for the overlay to be presented and mapped.
capture_open_overlay() {
    local before
    before="$(e2e_log_count '_overlay_presented')"
    e2e_key ctrl+grave
    e2e_wait_for 10 sh -c "[ \$(grep -c '_overlay_presented' '$E2E_LOG_FILE' 2>/dev/null) -gt $before ]" ||
        e2e_fail "no overlay after Ctrl+\`"
    e2e_wait_for 10 e2e_tarnix_visible_windows_exist || e2e_fail "the overlay is not mapped"
    sleep 0.2
}

e2e_log_count() {
    local n
    n="$(grep -c -- "$1" "$E2E_LOG_FILE" 2>/dev/null)"
    echo "${n:-0}"
}

# capture_differing_pixels A B: how many pixels differ between two pictures of one size.
capture_differing_pixels() {
    e2e_run compare -metric AE "$1" "$2" null: 2>&1 >/dev/null | cut -d' ' -f1
}

# capture_expect_crop FILE W H X Y: FILE must be exactly the background's W x H part at X,Y.
capture_expect_crop() {
    local file="$1" w="$2" h="$3" x="$4" y="$5" size diff
    size="$(e2e_run identify -format '%wx%h' "$file")"
    [ "$size" = "${w}x${h}" ] || e2e_fail "$(basename "$file") is $size, expected ${w}x${h}"
    e2e_run convert "$E2E_DIR/background.png" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_DIR/expected.png"
    e2e_run convert "$file" -alpha off -depth 8 "$E2E_DIR/actual.png"
    diff="$(capture_differing_pixels "$E2E_DIR/expected.png" "$E2E_DIR/actual.png")"
    [ "$diff" = "0" ] || e2e_fail "$(basename "$file") differs from the background in $diff pixels"
}
