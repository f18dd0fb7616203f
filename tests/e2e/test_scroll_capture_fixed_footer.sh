#!/usr/bin/env bash
# Scrolling capture of a page under a full-width fixed footer: 400 lines exactly 30 pixels
# tall, each led by a 60x30 block of its own colour, and a dark footer 70 pixels tall pinned at
# the window's bottom. A selection over the whole window (the footer inside it), R, the wheel
# turned ten times four clicks, Return, Ctrl+C in the editor: read down the blocks' column, the
# clipboard's image shows every line once, in order, 30 rows each, and the footer at most once,
# at the end. E2E_NO_COMPOSITOR=1 runs it without the compositing manager; E2E_SHOTS=DIR keeps
# screenshots there.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"

command -v chromium >/dev/null 2>&1 || e2e_pass "chromium is missing (run scripts/setup): skipped"
shots="${E2E_SHOTS:-$E2E_DIR}"
mkdir -p "$shots"

scroll_without_compositor_if_asked

# Line i: its block is (40 + 9 (i mod 20), 40 + 9 (i div 20), 200).
{
    echo '<!doctype html><html><head><title>Footer lines</title><style>body{margin:0;background:#fff}'
    echo '.l{height:30px;line-height:30px;font:18px sans-serif;white-space:nowrap;overflow:hidden}'
    echo '.l b{display:inline-block;width:60px;height:30px;vertical-align:top;margin-right:12px}'
    echo 'footer{position:fixed;bottom:0;left:0;right:0;height:70px;background:#1f2630;color:#fff;'
    echo 'font:17px sans-serif;line-height:70px;padding-left:20px}</style></head><body>'
    for i in $(seq 0 399); do
        echo "<div class=\"l\"><b style=\"background:rgb($((40 + 9 * (i % 20))),$((40 + 9 * (i / 20))),200)\"></b>Line $i of the page, words $((i * 7 % 100)) and $((i * 13 % 100))</div>"
    done
    echo '<footer>Fixed footer: contact, terms and a line of links</footer></body></html>'
} >"$E2E_DIR/footer.html"

capture_set_background 2560 1440
chromium --no-sandbox --test-type --disable-smooth-scrolling --user-data-dir="$E2E_DIR/chromium" \
    --no-first-run --disable-gpu --window-position=0,0 --window-size=1280,900 --app="file://$E2E_DIR/footer.html" \
    >"$E2E_DIR/chromium.out" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 30 sh -c "xdotool search --onlyvisible --name 'Footer lines'" || e2e_fail "Chromium did not show the page"
window="$(xdotool search --onlyvisible --name 'Footer lines' | head -n 1)"
# The page's area: the window's client area (below any title bar).
eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "left=" $4} /Absolute upper-left Y/ {print "top=" $4}
    /Width:/ {print "width=" $2} /Height:/ {print "height=" $2}')"
e2e_log "page area ${width}x${height}+$left+$top"
first_line_drawn() {
    e2e_run import -window root -crop "1x1+$((left + 30))+$((top + 10))" -depth 8 txt:- | grep -q '(40,40,200)'
}
e2e_wait_for 20 first_line_drawn || e2e_fail "Chromium did not draw the page"
sleep 1
capture_start

capture_open_overlay
e2e_drag "$left" "$top" "$((left + width - 1))" "$((top + height - 1))"
sleep 0.3
e2e_key r
e2e_wait_for_log 10 '"scroll_session_started"' || e2e_fail "no scrolling capture after R"
scroll_wait_capturing
e2e_run xdotool mousemove --sync "$((left + width / 2))" "$((top + height / 2))"
for turn in $(seq 1 10); do
    e2e_run xdotool click --repeat 4 --delay 100 5
    sleep 0.6
done
scroll_settled_output_height >/dev/null
e2e_run import -window root "$shots/footer-scrolled.png"
e2e_key Return
e2e_wait_for_log 20 '"scroll_session_finished"' || e2e_fail "Return did not finish the capture"
e2e_wait_for 15 scroll_editor_open || e2e_fail "no long-image editor after Return"
sleep 1
editor="$(scroll_editor_window)"
e2e_run xdotool windowactivate --sync "$editor" >/dev/null 2>&1
e2e_run xclip -selection clipboard -i /dev/null
e2e_key ctrl+c
e2e_wait_for 10 e2e_clipboard_png "$E2E_DIR/long.png" || e2e_fail "Ctrl+C in the editor put nothing on the clipboard"
cp "$E2E_DIR/long.png" "$shots/footer-long.png"
e2e_log "long image: $(png_size "$E2E_DIR/long.png")"
grep -E '"scroll_stitch_result"' "$E2E_LOG_FILE" | grep -oE '"kind":"[a-zA-Z]+"' | sort | uniq -c >&2 || true

# The blocks' column, line by line: runs of one line's colour, -1 for any other colour.
e2e_run "${E2E_PNG_COLUMN:?}" "$E2E_DIR/long.png" 30 | tail -n +2 | python3 -c '
import sys
runs = []
for line in sys.stdin:
    r, g, b = (int(v) for v in line.split())
    i = -1
    if abs(b - 200) <= 2 and (r - 40) % 9 in (0, 1, 8) and (g - 40) % 9 in (0, 1, 8):
        i = round((g - 40) / 9) * 20 + round((r - 40) / 9)
    if runs and runs[-1][0] == i: runs[-1][1] += 1
    else: runs.append([i, 1])
for i, n in runs: print(i, n)' >"$E2E_DIR/runs.txt"
python3 -c '
import sys
runs = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
# The footer, at most once and only at the end; no other colour anywhere.
if runs and runs[-1][0] == -1 and runs[-1][1] <= 70: runs = runs[:-1]
lines = runs[:-1]  # the last line may be cut by the footer
bad = [r for r in runs if r[0] < 0] + [r for r in lines if r[1] != 30]
steps = [b[0] - a[0] for a, b in zip(runs, runs[1:])]
if bad or any(s != 1 for s in steps) or runs[0][0] != 0 or len(runs) < 100:
    print("runs", runs[:120], "bad", bad[:20], file=sys.stderr); sys.exit(1)
print(runs[0][0], runs[-1][0])' "$E2E_DIR/runs.txt" >"$E2E_DIR/span.txt" ||
    e2e_fail "lines doubled, missing, off their pitch or footer rows among them (see log)"
span="$(cat "$E2E_DIR/span.txt")"
scroll_close_editor "$editor" || e2e_fail "the editor did not close"
e2e_pass "lines $span, each once at its pitch"
