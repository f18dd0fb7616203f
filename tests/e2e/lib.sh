# End-to-end test driver, sourced by every tests/e2e/test_*.sh.
#
# A test script is run as `test_name.sh /path/to/tarnix`. Sourcing this file starts a private
# desktop: Xvfb (one 2560x1440x24 screen on a free display, no TCP), openbox, xcompmgr and a
# session D-Bus, with a temporary HOME and XDG folders of its own. Everything is torn down
# when the script exits, whatever the reason; every wait is bounded, and a watchdog ends a
# test that runs longer than E2E_TIMEOUT seconds.
#
# The helpers are named e2e_*; a test ends with e2e_pass or e2e_fail, which print the
# PASS/FAIL line. A script that exits without either prints FAIL.

set -u

TARNIX_BIN="${1:-}"
E2E_NAME="$(basename "$0" .sh)"
E2E_TIMEOUT="${E2E_TIMEOUT:-240}"
E2E_SCREEN_GEOMETRY="${E2E_SCREEN_GEOMETRY:-2560x1440x24}"
E2E_RESULT=""
E2E_PIDS=()
E2E_MOUNTS=()
TARNIX_PID=""

e2e_log() { echo "[$E2E_NAME] $*" >&2; }

e2e_pass() {
    E2E_RESULT="pass"
    echo "PASS: $E2E_NAME${1:+: $*}"
    exit 0
}

e2e_fail() {
    E2E_RESULT="fail"
    echo "FAIL: $E2E_NAME: $*"
    exit 1
}

# e2e_wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; 1 on time-out.
e2e_wait_for() {
    local seconds="$1"
    shift
    local deadline=$((SECONDS + seconds))
    while true; do
        if "$@" >/dev/null 2>&1; then return 0; fi
        if [ "$SECONDS" -ge "$deadline" ]; then return 1; fi
        sleep 0.1
    done
}

# Runs a command with a time limit, so that a stuck X client never hangs the test.
e2e_run() { timeout --kill-after=2 "${E2E_COMMAND_TIMEOUT:-15}" "$@"; }

_e2e_stop_pid() {
    local pid="$1"
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null
    local i
    for i in $(seq 1 30); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
}

_e2e_teardown() {
    local status=$?
    trap - EXIT INT TERM
    if [ -z "$E2E_RESULT" ]; then
        echo "FAIL: $E2E_NAME: the test ended without a result (exit status $status)"
        status=1
    fi
    if [ "$E2E_RESULT" != "pass" ] && [ -n "${E2E_DIR:-}" ]; then
        for f in tarnix.out tarnix.err; do
            if [ -s "$E2E_DIR/$f" ]; then
                e2e_log "last lines of $f:"
                grep -v '^tarnix-latency ' "$E2E_DIR/$f" | tail -n 40 >&2
            fi
        done
        if [ -n "${E2E_ARTIFACTS:-}" ]; then
            mkdir -p "$E2E_ARTIFACTS/$E2E_NAME" && cp -r "$E2E_DIR"/*.out "$E2E_DIR"/*.err "$E2E_DIR"/*.png \
                "$E2E_ARTIFACTS/$E2E_NAME/" 2>/dev/null
            [ -f "$E2E_LOG_FILE" ] && cp "$E2E_LOG_FILE" "$E2E_ARTIFACTS/$E2E_NAME/tarnix-log.jsonl"
        fi
    fi
    [ -n "$TARNIX_PID" ] && _e2e_stop_pid "$TARNIX_PID"
    # Stop the desktop in the reverse order of its start.
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do _e2e_stop_pid "${E2E_PIDS[$i]}"; done
    # File systems a test mounted below E2E_DIR (E2E_MOUNTS) go before the folder does.
    for i in "${E2E_MOUNTS[@]}"; do umount -l "$i" 2>/dev/null; done
    [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
    exit "$status"
}

trap _e2e_teardown EXIT
trap 'exit 1' INT TERM

if [ -z "$TARNIX_BIN" ] || [ ! -x "$TARNIX_BIN" ]; then
    e2e_fail "usage: $0 /path/to/tarnix (got '${TARNIX_BIN}')"
fi
for tool in Xvfb openbox xcompmgr dbus-daemon xdotool xclip xwininfo xprop import convert timeout; do
    command -v "$tool" >/dev/null 2>&1 || e2e_fail "missing tool: $tool (run scripts/setup)"
done

E2E_DIR="$(mktemp -d "${TMPDIR:-/tmp}/tarnix-e2e.XXXXXX")" || e2e_fail "cannot create a temporary folder"

# Watchdog: the EXIT trap still runs when the time is up.
(
    sleep "$E2E_TIMEOUT" &
    sleeper=$!
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    wait $sleeper
    echo "FAIL: $E2E_NAME: timed out after ${E2E_TIMEOUT}s" >&2
    kill -TERM $$ 2>/dev/null
) &
E2E_PIDS+=($!)

# --- the private session's environment -----------------------------------------------------

export HOME="$E2E_DIR/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$HOME" "$XDG_RUNTIME_DIR"
unset TARNIX_CONFIG_HOME SESSION_MANAGER WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
export LANG="${E2E_LANG:-C.UTF-8}"
export NO_AT_BRIDGE=1
# tarnix writes the stages of its capture road to stderr ("tarnix-latency <stage> <ms>"); the
# tests wait for "hot_keys_registered" before they probe the keys with a grab of their own,
# which, taken while tarnix registers, would make tarnix find its keys taken.
export TARNIX_LATENCY_TRACE=1

E2E_LOG_FILE="$XDG_STATE_HOME/tarnix/logs/tarnix-current.jsonl"
E2E_DEFAULTS_FILE="$XDG_CONFIG_HOME/tarnix/defaults.json"

# --- the desktop ---------------------------------------------------------------------------

_e2e_start_x() {
    local displayfile="$E2E_DIR/display"
    : >"$displayfile"
    # -displayfd: the server picks a free display number itself and reports it.
    Xvfb -displayfd 3 -screen 0 "$E2E_SCREEN_GEOMETRY" -nolisten tcp -noreset +extension Composite \
        3>"$displayfile" >"$E2E_DIR/xvfb.out" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_for 15 test -s "$displayfile" || e2e_fail "Xvfb did not start: $(tail -n 5 "$E2E_DIR/xvfb.out")"
    DISPLAY=":$(tr -d '[:space:]' <"$displayfile")"
    export DISPLAY
    e2e_wait_for 15 xwininfo -root || e2e_fail "the X server on $DISPLAY does not answer"
}

_e2e_start_window_manager() {
    openbox --sm-disable >"$E2E_DIR/openbox.out" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_for 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        e2e_fail "openbox did not start: $(tail -n 5 "$E2E_DIR/openbox.out")"
}

# E2E_COMPOSITOR=0 runs the desktop without a compositing manager.
_e2e_start_compositor() {
    [ "${E2E_COMPOSITOR:-1}" = 0 ] && return 0
    xcompmgr -n >"$E2E_DIR/xcompmgr.out" 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.2
    kill -0 "${E2E_PIDS[-1]}" 2>/dev/null || e2e_fail "xcompmgr did not start: $(tail -n 5 "$E2E_DIR/xcompmgr.out")"
}

_e2e_start_session_bus() {
    local info
    info="$(e2e_run dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=1)" ||
        e2e_fail "dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$info")"
    export DBUS_SESSION_BUS_ADDRESS
    E2E_PIDS+=("$(sed -n 2p <<<"$info")")
}

_e2e_start_x
_e2e_start_window_manager
_e2e_start_compositor
_e2e_start_session_bus
e2e_log "desktop on $DISPLAY ($E2E_SCREEN_GEOMETRY), home $HOME"

# A tray host (trayer) for tests that need the status item; not started by default.
e2e_start_tray() {
    trayer --edge top --align right --widthtype request --height 24 >"$E2E_DIR/trayer.out" 2>&1 &
    E2E_PIDS+=($!)
    e2e_wait_for 10 sh -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"' || true
}

# --- tarnix --------------------------------------------------------------------------------

# e2e_start_tarnix [ARGS...]: starts tarnix with stdout and stderr captured; TARNIX_PID is
# its process id, and its exit status is kept for e2e_tarnix_exit_status.
e2e_start_tarnix() {
    rm -f "$E2E_DIR/tarnix.status" "$E2E_DIR/tarnix.pid"
    (
        "$TARNIX_BIN" "$@" >"$E2E_DIR/tarnix.out" 2>"$E2E_DIR/tarnix.err" &
        echo $! >"$E2E_DIR/tarnix.pid"
        wait $!
        echo $? >"$E2E_DIR/tarnix.status"
    ) &
    E2E_PIDS+=($!)
    e2e_wait_for 5 test -s "$E2E_DIR/tarnix.pid" || e2e_fail "tarnix did not start"
    TARNIX_PID="$(cat "$E2E_DIR/tarnix.pid")"
}

e2e_tarnix_running() {
    [ -n "$TARNIX_PID" ] && [ ! -e "$E2E_DIR/tarnix.status" ] && kill -0 "$TARNIX_PID" 2>/dev/null
}

e2e_tarnix_output() { cat "$E2E_DIR/tarnix.out" "$E2E_DIR/tarnix.err" 2>/dev/null; }

# e2e_stop_tarnix [SECONDS]: sends SIGTERM and waits for the exit; prints the exit status
# (128 + signal for a signal), or returns 1 when tarnix did not exit in time (it is then
# killed).
e2e_stop_tarnix() {
    local seconds="${1:-10}"
    [ -n "$TARNIX_PID" ] || return 1
    kill -TERM "$TARNIX_PID" 2>/dev/null
    if ! e2e_wait_for "$seconds" test -s "$E2E_DIR/tarnix.status"; then
        kill -KILL "$TARNIX_PID" 2>/dev/null
        return 1
    fi
    TARNIX_PID=""
    cat "$E2E_DIR/tarnix.status"
}

# e2e_search_windows ARGS...: the windows `xdotool search ARGS` finds, one id a line; 1 when
# there is none. xdotool walks the window tree one request at a time, and when a window goes
# away under it (a menu closing, a released preview, any client's short-lived window) it dies
# of the X error (BadWindow) without printing a single id, although the windows asked for are
# there. Such a disturbed search is run again (windows tend to go in bursts, so after a short
# pause); 2 when every try was disturbed.
e2e_search_windows() {
    local errors="$E2E_DIR/search-$BASHPID.err" ids attempt
    for attempt in $(seq 1 20); do
        if ids="$(e2e_run xdotool search "$@" 2>"$errors")"; then
            rm -f "$errors"
            echo "$ids"
            return 0
        fi
        if ! grep -q 'X Error' "$errors"; then
            rm -f "$errors"
            return 1
        fi
        sleep 0.05
    done
    e2e_log "xdotool search $*: every try met a window going away"
    rm -f "$errors"
    return 2
}

# Top-level windows of tarnix that are viewable, one id a line. The shortcut bubble that a hot
# key shows for a few seconds (window role tarnix.shortcut-feedback) is left out: it comes and
# goes on its own timer, which on a loaded machine outlasts the waits of the tests.
e2e_tarnix_visible_windows() {
    [ -n "$TARNIX_PID" ] || return 0
    local id
    for id in $(e2e_search_windows --onlyvisible --pid "$TARNIX_PID"); do
        e2e_run xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"tarnix.shortcut-feedback"' || echo "$id"
    done
}

# Number of tarnix's viewable top-level windows (the shortcut bubble left out).
e2e_tarnix_window_count() { e2e_tarnix_visible_windows | grep -c . || true; }

# e2e_tarnix_windows_are N: true when tarnix shows exactly N windows (the bubble left out).
e2e_tarnix_windows_are() { [ "$(e2e_tarnix_window_count)" -eq "$1" ]; }
e2e_tarnix_visible_windows_exist() { [ -n "$(e2e_tarnix_visible_windows)" ]; }

# The id of a mapped dialog of tarnix (an alert, the save dialog); fails when there is none.
e2e_tarnix_dialog_window() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        if e2e_run xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Viewable children of the root window (the window manager's frames and override-redirect
# windows), one id a line, sorted. Any program's mapped top-level window shows up here, with
# or without a _NET_WM_PID.
e2e_viewable_top_levels() {
    local id
    for id in $(e2e_run xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        if e2e_run xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then echo "$id"; fi
    done | sort
}

# --- input ---------------------------------------------------------------------------------

# e2e_key KEYS...: presses key combinations, e.g. e2e_key ctrl+grave Escape.
e2e_key() { e2e_run xdotool key --delay 50 "$@"; }

e2e_click() { e2e_run xdotool mousemove --sync "$1" "$2" click "${3:-1}"; }

# e2e_drag X1 Y1 X2 Y2 [STEPS]: presses the left button at the first point, moves to the
# second in steps, and releases it there (root-window coordinates, y down).
e2e_drag() {
    local x1="$1" y1="$2" x2="$3" y2="$4" steps="${5:-10}" i
    e2e_run xdotool mousemove --sync "$x1" "$y1" mousedown 1 || return 1
    for ((i = 1; i <= steps; i++)); do
        e2e_run xdotool mousemove --sync $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
        sleep 0.02
    done
    e2e_run xdotool mouseup 1
}

# --- output --------------------------------------------------------------------------------

# e2e_clipboard_png FILE: writes the clipboard's image/png to FILE; 1 when there is none.
e2e_clipboard_png() {
    e2e_run xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ]
}

e2e_clipboard_targets() { e2e_run xclip -selection clipboard -t TARGETS -o 2>/dev/null; }

e2e_clipboard_text() { e2e_run xclip -selection clipboard -o 2>/dev/null; }

# e2e_screenshot FILE: the root window as a PNG.
e2e_screenshot() { e2e_run import -window root "$1"; }

# e2e_pixel FILE X Y: the colour of one pixel as ImageMagick writes it, e.g. srgb(255,0,0).
e2e_pixel() { e2e_run convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

e2e_read_log() { cat "$E2E_LOG_FILE" 2>/dev/null; }

e2e_read_defaults() { cat "$E2E_DEFAULTS_FILE" 2>/dev/null; }

# e2e_log_has TEXT: true when a line of the diagnostic log contains TEXT.
e2e_log_has() { grep -qF -- "$1" "$E2E_LOG_FILE" 2>/dev/null; }

# --- the status item and other X clients ---------------------------------------------------

# The geometry "X Y W H" (root coordinates) of tarnix's icon embedded in the tray host;
# nothing when it is not embedded.
e2e_tray_icon_geometry() {
    e2e_run xwininfo -root -tree 2>/dev/null | awk '
        /\("tarnix" "tarnix"\)/ {
            split($(NF-1), size, "[x+]"); split($NF, abs, "+");
            if (size[1] <= 64 && size[2] <= 64 && abs[3] + 0 < 64) { print abs[2], abs[3], size[1], size[2]; exit }
        }'
}

e2e_tray_icon_shown() { [ -n "$(e2e_tray_icon_geometry)" ]; }

# Clicks the tray icon and waits for the menu; prints the menu window's id. Tries three
# times: a tray host that is still laying out its icons may move the icon under the click.
e2e_open_tray_menu() {
    local attempt geometry x y w h before after id i
    for attempt in 1 2 3; do
        geometry="$(e2e_tray_icon_geometry)"
        [ -n "$geometry" ] || return 1
        read -r x y w h <<<"$geometry"
        before="$(e2e_tarnix_visible_windows | sort)"
        # Not e2e_click: `mousemove --sync` waits for a move that never comes when the
        # pointer already rests on the icon (a second click there).
        e2e_run xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click 1 || return 1
        for i in $(seq 1 30); do
            after="$(e2e_tarnix_visible_windows | sort)"
            id="$(comm -13 <(echo "$before") <(echo "$after") | head -n 1)"
            if [ -n "$id" ]; then
                sleep 0.3  # let the menu paint
                echo "$id"
                return 0
            fi
            sleep 0.1
        done
        e2e_log "no menu after click $attempt at $((x + w / 2)),$((y + h / 2))"
    done
    return 1
}

# e2e_window_text WINDOW LANG: the text tesseract reads in a window (enlarged for reading).
e2e_window_text() {
    local png="$E2E_DIR/window-$1.png"
    e2e_run import -window "$1" "$png" || return 1
    e2e_run convert "$png" -resize 300% -colorspace Gray "$png.big.png" || return 1
    # One thread: OpenMP's spinning threads crawl on a busy machine.
    OMP_THREAD_LIMIT=1 E2E_COMMAND_TIMEOUT=60 e2e_run tesseract "$png.big.png" stdout -l "$2" --psm 6 2>/dev/null
}

# Waits until the running tarnix has registered its hot keys (see TARNIX_LATENCY_TRACE above).
# The wait ends as soon as they are; 30 s by default, because on a machine loaded several times
# over (a CI run beside a parallel build) the start alone took more than 15 s.
e2e_wait_hot_keys_registered() {
    e2e_wait_for "${1:-30}" grep -q '^tarnix-latency hot_keys_registered ' "$E2E_DIR/tarnix.err"
}

# e2e_grab_key KEYCODE MODIFIERS [HOLD]: another client's grab; prints grabbed or refused.
e2e_grab_key() { "${E2E_GRAB_KEY:?E2E_GRAB_KEY names the grab helper}" "$@"; }

# e2e_wait_for_log SECONDS TEXT: waits until the diagnostic log holds TEXT.
e2e_wait_for_log() { e2e_wait_for "$1" e2e_log_has "$2"; }
