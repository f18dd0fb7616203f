# Helpers of the scrolling-capture tests, sourced after lib.sh and capture_support.sh.

# scroll_without_compositor_if_asked: E2E_NO_COMPOSITOR=1 stops the compositing manager.
scroll_without_compositor_if_asked() {
    [ "${E2E_NO_COMPOSITOR:-0}" = 1 ] || return 0
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = xcompmgr ] && kill "$pid"
    done
}

# scroll_rows_page ROWS FILE: a page of ROWS rows of 40 pixels. Row i has the colour
# (60 + 9 (i mod 20), 60 + 9 ((i div 20) mod 20), 200 - 60 (i div 400)), its number at the left
# and again further right; from x = 620 on, its text repeated across the row. Between x = 440 and
# 600 it is its colour alone, read back by column_rows.
scroll_rows_page() {
    local rows="$1" i text
    {
        echo '<!doctype html><html><head><title>Rows</title><style>body{margin:0;font:20px sans-serif}'
        echo 'div{position:relative;height:40px;line-height:40px;padding-left:8px;white-space:nowrap;overflow:hidden}'
        echo 'i{position:absolute;left:620px;font-style:normal}</style></head><body>'
        for i in $(seq 0 $((rows - 1))); do
            text="Row $i of the page"
            echo "<div style=\"background:rgb($((60 + 9 * (i % 20))),$((60 + 9 * ((i / 20) % 20))),$((200 - 60 * (i / 400))))\">Row $i<span style=\"margin-left:$((180 + 7 * (i % 5)))px\">$text</span><i>$text, $((i * 7 % 1000)) · $text, $((i * 13 % 1000)) · $text · $text · $text · $text · $text · $text</i></div>"
        done
        echo '</body></html>'
    } >"$2"
}

# scroll_open_page FILE WIDTH HEIGHT: the page in Chromium at the top left corner, with the
# accessibility bus on.
scroll_open_page() {
    e2e_run dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || e2e_log "no accessibility bus"
    # --test-type: no infobar about --no-sandbox, which would slide in and move the page mid-capture.
    chromium --no-sandbox --test-type --force-renderer-accessibility --disable-smooth-scrolling --user-data-dir="$E2E_DIR/chromium" \
        --no-first-run --disable-gpu --window-position=0,0 --window-size="$2,$3" --app="file://$1" \
        >"$E2E_DIR/chromium.out" 2>&1 &
    SCROLL_CHROMIUM_PID=$!
    E2E_PIDS+=($!)
    e2e_wait_for 30 sh -c "xdotool search --onlyvisible --name Rows" || e2e_fail "Chromium did not show the page"
    # The page is drawn: its first rows' clean stripe shows on screen (a capture frozen
    # before that would never match the live page).
    e2e_wait_for 20 scroll_page_drawn || e2e_fail "Chromium did not draw the page"
    sleep 1
}

scroll_page_drawn() {
    e2e_run import -window root -crop 1x1+520+100 -depth 8 txt:- | grep -Eq '\([0-9]+,60,200\)'
}

# png_size PNG: "WIDTHxHEIGHT" of a PNG of any height.
png_size() {
    local size
    size="$(e2e_run "${E2E_PNG_COLUMN:?E2E_PNG_COLUMN names the column reader}" "$1" 0 | head -n 1)" || return 1
    echo "${size/ /x}"
}

# column_rows PNG X: the row index of every pixel row of column X, run-length coded as
# "index count" (-1 for a pixel of no row's colour).
column_rows() {
    e2e_run "${E2E_PNG_COLUMN:?E2E_PNG_COLUMN names the column reader}" "$1" "$2" | tail -n +2 | python3 -c '
import sys
runs = []
for line in sys.stdin:
    r, g, b = (int(v) for v in line.split())
    index = -1
    base = 0 if abs(b - 200) <= 3 else 400 if abs(b - 140) <= 3 else -1
    if base >= 0 and (r - 60) % 9 in (0, 1, 8) and (g - 60) % 9 in (0, 1, 8):
        index = base + round((g - 60) / 9) * 20 + round((r - 60) / 9)
    if runs and runs[-1][0] == index: runs[-1][1] += 1
    else: runs.append([index, 1])
for index, count in runs: print(index, count)'
}

# rows_in_order FILE: every run but the first and last is one whole row, each the next one;
# prints the first and last row index.
rows_in_order() {
    python3 -c '
import sys
runs = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
runs = [r for r in runs if r[0] >= 0 or r[1] > 3]
inner = runs[1:-1]
bad = [r for r in inner if r[0] < 0 or r[1] != 40]
steps = [b[0] - a[0] for a, b in zip(runs, runs[1:])]
if bad or any(s != 1 for s in steps) or len(runs) < 12:
    print("runs", runs[:80], "bad", bad[:20], file=sys.stderr); sys.exit(1)
print(runs[0][0], runs[-1][0])' "$1"
}

# scroll_output_height: the stitched height after the latest stitched frame of the latest
# capture (0 before any).
scroll_output_height() {
    awk '/"scroll_session_started"/ { h = 0 }
         /"scroll_stitch_result"/ { if (match($0, /"output_height":"[0-9]+"/)) h = substr($0, RSTART + 17, RLENGTH - 18) }
         END { print h + 0 }' "$E2E_LOG_FILE" 2>/dev/null || echo 0
}

scroll_output_above() { [ "$(scroll_output_height)" -gt "$1" ]; }

# scroll_wait_output_above HEIGHT SECONDS: waits until the stitched height passes HEIGHT.
scroll_wait_output_above() { e2e_wait_for "$2" scroll_output_above "$1"; }

# scroll_settled_output_height: the stitched height once it has stopped changing (one wheel
# turn can give several frames while the page's smooth scroll runs out); at most 10 s.
scroll_settled_output_height() {
    local last now i
    last="$(scroll_output_height)"
    for i in $(seq 1 20); do
        sleep 0.5
        now="$(scroll_output_height)"
        [ "$now" = "$last" ] && break
        last="$now"
    done
    echo "$last"
}

# scroll_window_with_role ROLE: prints the id of tarnix's viewable window of that role; fails
# when there is none.
scroll_window_with_role() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        if e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "\"$1\""; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# scroll_editor_window: the id of the long-image editor's window; fails when there is none.
scroll_editor_window() {
    local ids
    ids="$(e2e_search_windows --onlyvisible --name '长截图编辑|Long Capture Editor')" || return
    head -n 1 <<<"$ids"
}
scroll_editor_open() { scroll_editor_window >/dev/null; }
# Closed only when a search found no editor (not when every search was disturbed).
scroll_editor_closed() {
    scroll_editor_window >/dev/null
    [ $? -eq 1 ]
}

# scroll_close_editor WINDOW: Alt+F4 to the long-image editor until it is gone (an activation
# that the loaded window manager answers late loses the key); fails after three tries.
scroll_close_editor() {
    local attempt
    for attempt in 1 2 3; do
        e2e_run xdotool windowactivate --sync "$1" >/dev/null 2>&1
        e2e_key alt+F4
        e2e_wait_for 8 scroll_editor_closed && return 0
    done
    return 1
}

# scroll_wait_capturing: waits until the capture runs: its key grab holds Return (the session
# grabs it when it starts sampling, after the first frame arrived), so the wheel is seen.
# Return is probed with a grab of our own only after tarnix traced that it took the keys (one
# trace for each capture started so far): a probe taken while tarnix grabs would make tarnix
# find Return taken, and could itself be refused by a grab half made.
scroll_wait_capturing() {
    local started
    started="$(e2e_log_count '"scroll_session_started"')"
    { e2e_wait_for 30 scroll_keys_grabbed_at_least "$started" && [ "$(e2e_grab_key 36 0)" = refused ]; } ||
        e2e_fail "the capture did not start (Return is not held): $(grep -E 'scroll_|capture_' "$E2E_LOG_FILE" | tail -n 5)"
}

# scroll_keys_grabbed_at_least N: tarnix has taken the capture's keys N times or more.
scroll_keys_grabbed_at_least() {
    [ "$(grep -c '^tarnix-latency scroll_capture_keys_grabbed ' "$E2E_DIR/tarnix.err" 2>/dev/null)" -ge "$1" ]
}
