#!/usr/bin/env bash
# The settings window opens from the tray menu on the general page in Chinese; switching the
# language to English changes the window and the tray menu at once and is saved; reopening
# the window (warm) is timed from the menu command to the window being viewable.
source "$(dirname "$0")/lib.sh"

OPEN_RUNS="${E2E_PREFERENCES_OPEN_RUNS:-3}"

# The client origin "X Y" of a window in root coordinates.
window_origin() { e2e_run xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'; }
settings_window() { e2e_search_windows --all --onlyvisible --pid "$TARNIX_PID" --name "^Tarnix (设置|Settings)$" | head -n 1; }
# The text tesseract reads in the top 330 pixels of a window (toolbar and first rows).
window_top_text() {
    e2e_run import -window "$1" -crop 680x330+0+0 +repage "$E2E_DIR/top.png" &&
        e2e_run convert "$E2E_DIR/top.png" -resize 300% -colorspace Gray "$E2E_DIR/top-big.png" &&
        OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$E2E_DIR/top-big.png" stdout -l "$2" --psm 6 2>/dev/null
}
settings_window_closed() { [ -z "$(settings_window)" ]; }
settings_window_shown() { [ -n "$(settings_window)" ]; }
# Opens the tray menu and moves to its "Settings" command (after the four capture commands).
menu_to_settings() {
    e2e_open_tray_menu >/dev/null || e2e_fail "clicking the tray icon opened no menu"
    e2e_key Down Down Down Down Down
}

e2e_start_tray
e2e_start_tarnix
e2e_wait_for 15 e2e_tray_icon_shown || e2e_fail "the tray icon did not appear in the tray host"
sleep 1

menu_to_settings
e2e_key Return
e2e_wait_for 5 sh -c "xdotool search --all --onlyvisible --pid $TARNIX_PID --name '^Tarnix 设置\$' | grep -q ." ||
    e2e_fail "Settings in the menu opened no window titled Tarnix 设置"
win="$(settings_window)"
sleep 0.3
text="$(window_top_text "$win" chi_sim | tr -d ' ')"
e2e_log "general page as read: $(tr '\n' '|' <<<"$text")"
# Tesseract misreads a character now and then: four of these six texts must be read.
found=0
for title in 通用 保存 关于 菜单和设置立即切换 禁用文字/二维码识别提示音 识别成功后不播放提示音; do
    grep -qF "$title" <<<"$text" && found=$((found + 1))
done
[ "$found" -ge 4 ] || e2e_fail "the window does not show the Chinese general page (read $found of 6 texts)"
[ "$(e2e_run xdotool getactivewindow)" = "$win" ] || e2e_fail "the settings window did not take the focus"

# The language pop-up sits in the second row of the group.
read -r x y < <(window_origin "$win")
e2e_click $((x + 565)) $((y + 186))
sleep 0.4
e2e_key Up Return
e2e_wait_for 5 sh -c "xdotool getwindowname $win | grep -qx 'Tarnix Settings'" ||
    e2e_fail "the window title did not change to English: $(xdotool getwindowname "$win")"
# Saved right after the change, so on a busy machine a moment after the new title shows.
english_saved() { grep -qF '\"language\":\"english\"' <(e2e_read_defaults); }
e2e_wait_for 5 english_saved || e2e_fail "the language was not saved: $(e2e_read_defaults)"
sleep 0.3
text="$(window_top_text "$win" eng)"
e2e_log "English general page as read: $(tr '\n' '|' <<<"$text")"
for title in "Launch at login" "Menu and settings update immediately" "Shortcuts" "About"; do
    grep -qF "$title" <<<"$text" || e2e_fail "the English window lacks \"$title\""
done

menu="$(e2e_open_tray_menu)" || e2e_fail "no tray menu after the language change"
text="$(e2e_window_text "$menu" eng)"
e2e_log "tray menu as read: $(tr '\n' '|' <<<"$text")"
for title in "Full Screen Capture" "Settings" "Quit"; do
    grep -qF "$title" <<<"$text" || e2e_fail "the tray menu lacks \"$title\" after the language change"
done
e2e_key Escape

# Warm opens: the controller exists and its window was closed. Each figure runs from the
# moment the command is sent to the X server's MapNotify of the window it opens, as watched
# by xev; the baseline is the tray menu opened by a click in the same way.
stdbuf -oL xev -root -event substructure 2>/dev/null |
    perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf("%d\n", time * 1000) if /^MapNotify/' >"$E2E_DIR/maps.log" &
E2E_PIDS+=($!)
sleep 0.5
# Milliseconds from $1 (ms since the epoch) to the first window mapped after it.
ms_to_next_map() {
    local t0="$1" t
    for _ in $(seq 1 100); do
        t="$(awk -v t0="$t0" '$1 >= t0 {print $1 - t0; exit}' "$E2E_DIR/maps.log")"
        if [ -n "$t" ]; then echo "$t"; return 0; fi
        sleep 0.05
    done
    return 1
}
times=()
menus=()
for run in $(seq 1 "$OPEN_RUNS"); do
    e2e_run xdotool windowactivate --sync "$(settings_window)" >/dev/null 2>&1
    e2e_key alt+F4
    e2e_wait_for 5 settings_window_closed || e2e_fail "alt+F4 did not close the window"
    read -r ix iy iw ih <<<"$(e2e_tray_icon_geometry)"
    e2e_run xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
    sleep 0.3
    t0=$(date +%s%3N)
    e2e_run xdotool click 1
    menus+=("$(ms_to_next_map "$t0")") || e2e_fail "run $run: no tray menu"
    sleep 0.5
    e2e_key Down Down Down Down Down
    t0=$(date +%s%3N)
    e2e_run xdotool key Return
    times+=("$(ms_to_next_map "$t0")") || e2e_fail "run $run: the window did not reopen"
    e2e_wait_for 5 settings_window_shown || e2e_fail "run $run: the window did not reopen"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
e2e_log "warm open ms: ${times[*]}; tray menu ms: ${menus[*]}"
[ "$(median "${times[@]}")" -lt 2000 ] || e2e_fail "the window takes $(median "${times[@]}") ms to open"
status="$(e2e_stop_tarnix 10)" || e2e_fail "tarnix did not exit on SIGTERM with the settings window open"
[ "$status" = "0" ] || e2e_fail "tarnix exited with status $status"
e2e_pass "warm open median $(median "${times[@]}") ms from the menu command (tray menu from its click: $(median "${menus[@]}") ms; $OPEN_RUNS runs)"
