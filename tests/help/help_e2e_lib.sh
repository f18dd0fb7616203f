# Helpers for driving the help window on the e2e desktop, sourced after tests/e2e/lib.sh by
# tests/e2e/test_help.sh and scripts/help-screenshots.sh.

# help_ocr_lines WINDOW LANG [GEOMETRY]: the lines tesseract reads in a window (or in the part
# GEOMETRY of it), one a line as "X Y TEXT": the root coordinates of the line's middle and its
# text without spaces. The picture is enlarged three times and turned to black and white,
# which reads small interface text best.
help_ocr_lines() {
    local window="$1" lang="$2" geometry="${3:-}" png="$E2E_DIR/ocr-$1.png" origin ox=0 oy=0 wx wy
    e2e_run import -window "$window" "$png" || return 1
    if [ -n "$geometry" ]; then
        e2e_run convert "$png" -crop "$geometry" +repage "$png" || return 1
        ox="$(sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/' <<<"$geometry")"
        oy="$(sed 's/^[0-9]*x[0-9]*+[0-9]*+\([0-9]*\)$/\1/' <<<"$geometry")"
    fi
    e2e_run convert "$png" -resize 300% -colorspace Gray -threshold 60% "$png.big.png" || return 1
    origin="$(e2e_run xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
    read -r wx wy <<<"$origin"
    OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$png.big.png" stdout -l "$lang" --psm 6 tsv 2>/dev/null |
        awk -F'\t' -v x0=$((wx + ox)) -v y0=$((wy + oy)) '
            NR > 1 && $1 == 5 {
                key = $3 "." $4 "." $5
                words[key] = words[key] $12
                if (!(key in left) || $7 < left[key]) left[key] = $7
                if ($7 + $9 > right[key]) right[key] = $7 + $9
                if (!(key in top) || $8 < top[key]) top[key] = $8
                if ($8 + $10 > bottom[key]) bottom[key] = $8 + $10
                if (!(key in seen)) { seen[key] = 1; keys[++n] = key }
            }
            END {
                for (i = 1; i <= n; i++) {
                    k = keys[i]; line = words[k]; gsub(/ /, "", line)
                    if (line != "") printf "%d %d %s\n", x0 + (left[k] + right[k]) / 6, y0 + (top[k] + bottom[k]) / 6, line
                }
            }'
}

# help_line_center LINES TEXT: "X Y" of the first of the lines (from help_ocr_lines) that
# contains TEXT (spaces ignored).
help_line_center() {
    awk -v want="${2// /}" 'index($3, want) { print $1, $2; found = 1; exit } END { exit !found }' <<<"$1"
}

help_window() { e2e_run xdotool search --onlyvisible --pid "$TARNIX_PID" --name "$1" 2>/dev/null | head -n 1; }

# help_open_from_menu LANG MENU_ITEM WINDOW_TITLE: opens the tray menu, clicks the help item
# and prints the help window's id once it is shown.
help_open_from_menu() {
    local menu point window _
    menu="$(e2e_open_tray_menu)" || return 1
    point="$(help_line_center "$(help_ocr_lines "$menu" "$1")" "$2")" || return 1
    e2e_click $point
    # On a loaded machine the window is found before the window manager gave it its size: wait
    # for a window of that title at least as wide as the content area the tests read.
    for _ in $(seq 1 150); do
        window="$(help_window "$3")"
        if [ -n "$window" ] && [ "$(help_window_width "$window")" -ge 980 ]; then
            sleep 0.5  # let it paint
            echo "$window"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

help_window_width() { e2e_run xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ {print $2; exit}' | grep . || echo 0; }
