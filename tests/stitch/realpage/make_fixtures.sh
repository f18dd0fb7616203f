#!/bin/bash
# Records real scrolled pages for the stitching tests: a Chromium window in a private Xvfb,
# scrolled with the mouse wheel and Page_Down, each frame cut from a root screenshot, and
# Chromium's headless full-page screenshot as the truth. Run by hand (scripts/setup installs
# Chromium); the unit tests use the frames it leaves in tests/stitch/fixtures.
#   tests/stitch/realpage/make_fixtures.sh [OUTPUT_DIR] [WIDTHxHEIGHT] [PAGE_LENGTH_FACTOR] [MODE] [PAGES] [SCENARIOS]
# MODE "animated" (default) records every frame while the page scrolls, "settled" only the
# frame where each step came to rest, "timed" the frame 150 ms after each step, "clicks" every frame with smooth scrolling off (each wheel
# click lands as one step of its own, as when the capture samples between clicks); PAGES is a space-separated list (default: the first four;
# "bands", "linefooter", "ledger" and "striped" are recorded on their own); SCENARIOS likewise (default
# "wheel3 wheel5 pagedown"; also "wheel4", ten steps of four clicks down, and "reverse5", five
# clicks a step: five steps down, three up, then down to the end).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../fixtures/realpage}"
geometry="${2:-800x600}"
mode="${4:-animated}"
width="${geometry%x*}"
height="${geometry#*x}"
# The kiosk window leaves the screen's last column and row black: frames are cut from the
# window's own area.
frame_width=$((width - 1))
frame_height=$((height - 1))

command -v chromium >/dev/null || { echo "missing chromium (scripts/setup installs it)" >&2; exit 1; }
for tool in xvfb-run xdotool convert cc python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/grab" "$here/grab_frames.c" -lX11
python3 "$here/make_pages.py" "$work/pages" "${3:-1}"
mkdir -p "$out"

chromium_flags=(--no-sandbox --disable-gpu --disable-background-networking --disable-component-update
    --disable-sync --no-first-run --hide-crash-restore-bubble --force-device-scale-factor=1)
[ "$mode" = clicks ] && chromium_flags+=(--disable-smooth-scrolling)

# The page's layout height at the width it has beside the scroll bar (the pages write it).
page_height() {
    local page="$1" layout_width="$2" profile
    profile="$(mktemp -d -p "$work")"
    chromium "${chromium_flags[@]}" --user-data-dir="$profile" --headless --window-size="$layout_width,$height" \
        --dump-dom "file://$page" 2>/dev/null | sed -n 's/.*data-height="\([0-9]*\)".*/\1/p'
}

# Runs one xdotool action while recording; false when the page did not move.
record_step() {
    local prefix="$1" action="$2"
    if [ "$mode" = settled ] || [ "$mode" = timed ]; then
        # Only the frame where the scroll came to rest, or the one 150 ms after the action.
        local last
        last="$(ls "$(dirname "$prefix")"/*.bgra | tail -n 1)"
        xdotool $action
        if [ "$mode" = timed ]; then
            sleep 0.15
            "$work/grab" record "$prefix" 0 0 "$frame_width" "$frame_height" 1 >/dev/null
            mv "${prefix}000.bgra" "${prefix}001.bgra"
        else
            "$work/grab" stable "${prefix}001.bgra" 0 0 "$frame_width" "$frame_height"
        fi
        if cmp -s "${prefix}001.bgra" "$last"; then
            rm "${prefix}001.bgra"
            return 1
        fi
        return 0
    fi
    (sleep 0.03; xdotool $action) &
    local actor=$!
    local frames
    frames="$("$work/grab" record "$prefix" 0 0 "$frame_width" "$frame_height" 600)"
    wait "$actor"
    # The first grab shows the page before the action; it is the previous step's last frame.
    rm -f "${prefix}000.bgra"
    [ "$frames" -gt 1 ]
}

raw_to_png() { convert -size "${frame_width}x${frame_height}" -depth 8 "bgra:$1" "png:$2"; }

record_page() {
    local name="$1"
    local page="$work/pages/$name.html"
    local profile
    profile="$(mktemp -d -p "$work")"
    chromium "${chromium_flags[@]}" --user-data-dir="$profile" --kiosk --window-position=0,0 \
        --window-size="$width,$height" "file://$page" >"$work/chromium-$name.log" 2>&1 &
    local pid=$!
    sleep 4
    xdotool mousemove $((width / 2)) $((height / 2))
    # One wheel click and back, so the page has taken the pointer before the first recording.
    xdotool click 5
    sleep 0.5
    xdotool key Home
    sleep 0.5
    local dir="$out/$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    # Every step is recorded while the page scrolls, as the capture's sampling loop sees it:
    # wheel3 and wheel5 turn the wheel 3 or 5 clicks a step down to the end, with two steps
    # back up after the fourth; wheel4 turns it 4 clicks a step, ten times, with 0.6 s pauses,
    # every click recorded;
    # reverse5 turns it 5 clicks a step, three steps back up after the fifth; pagedown presses
    # Page_Down.
    local scenario
    for scenario in $scenarios; do
        mkdir -p "$dir/$scenario"
        xdotool key Home
        "$work/grab" stable "$dir/$scenario/s00-000.bgra" 0 0 "$frame_width" "$frame_height"
        local step action
        for step in $(seq 1 60); do
            case "$scenario" in
                wheel3) action="click --repeat 3 --delay 8 5" ;;
                                wheel5 | reverse5) action="click --repeat 5 --delay 8 5" ;;
                pagedown) action="key Next" ;;
            esac
            case "$scenario:$step" in
                wheel3:5 | wheel3:6 | wheel5:5 | wheel5:6 | reverse5:6 | reverse5:7 | reverse5:8)
                    action="${action% 5} 4" ;;
            esac
            if [ "$scenario" = wheel4 ]; then
                # Each click is recorded on its own, as the capture samples the page between
                # the clicks of one turn.
                [ "$step" -gt 10 ] && break
                sleep 0.6
                local click moved=0
                for click in 1 2 3 4; do
                    record_step "$dir/$scenario/s$(printf %02d "$step")-$click" "click 5" && moved=1
                done
                [ "$moved" = 1 ] || break
                continue
            fi
            record_step "$dir/$scenario/s$(printf %02d "$step")-" "$action" || break
        done
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local f
    for f in "$dir"/*/*.bgra; do
        raw_to_png "$f" "${f%.bgra}.png"
        rm "$f"
    done
}

truth_page() {
    local name="$1" layout_width="$2"
    local page="$work/pages/$name.html" h profile
    h="$(page_height "$page" "$layout_width")"
    profile="$(mktemp -d -p "$work")"
    chromium "${chromium_flags[@]}" --user-data-dir="$profile" --headless --hide-scrollbars \
        --window-size="$layout_width,$h" --screenshot="$out/$name/truth.png" "file://$page" >/dev/null 2>&1
}

read -r -a pages <<<"${5:-sticky footer zebra longtext}"
xvfb-run -a -s "-screen 0 ${width}x${height}x24 -nolisten tcp" bash -c "
    set -euo pipefail
    $(declare -f record_page record_step raw_to_png)
    work='$work'; out='$out'; width=$width; height=$height; scenarios='${6:-wheel3 wheel5 pagedown}'
    frame_width=$frame_width; frame_height=$frame_height; mode=$mode
    chromium_flags=(${chromium_flags[*]})
    for p in ${pages[*]}; do record_page \$p; done
"
# The scroll bar is 15 columns wide: the page is laid out in what remains of the window.
layout_width="$((frame_width - 15))"
for p in "${pages[@]}"; do truth_page "$p" "$layout_width"; done
du -sh "$out"
