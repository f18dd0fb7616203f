#!/usr/bin/env bash
# A second tarnix on the same X server (however its name is spelled, whatever its runtime
# folder) says in one line that tarnix is already running and
# exits without touching the first, which keeps its hot keys; once the first has quit, a
# new start takes over.
source "$(dirname "$0")/lib.sh"

GRAVE=49
CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }

# Probed only once tarnix has registered its keys: a probe's grab taken while tarnix
# registers would make tarnix find Ctrl+` taken.
e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "the first tarnix did not register its hot keys: $(e2e_tarnix_output)"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "Ctrl+\` is not held by the first tarnix after 15 s"
first="$TARNIX_PID"

# The X server is the key, not the spelling of its name nor the runtime folder.
number="${DISPLAY#:}"
other_runtime="$E2E_DIR/other-runtime"
mkdir -p "$other_runtime" && chmod 0700 "$other_runtime"
second_out="$E2E_DIR/second.out"
for spelling in "$DISPLAY" "unix:$number" "unix:$number.0" ":$number.0" "$DISPLAY runtime"; do
    runtime="$XDG_RUNTIME_DIR"
    [[ "$spelling" == *" runtime" ]] && runtime="$other_runtime" && spelling="${spelling% runtime}"
    DISPLAY="$spelling" XDG_RUNTIME_DIR="$runtime" e2e_run "$TARNIX_BIN" >"$second_out" 2>&1
    second_status=$?
    what="the second start on $spelling (runtime $runtime)"
    [ "$second_status" = "0" ] || e2e_fail "$what exited with status $second_status: $(cat "$second_out")"
    [ "$(wc -l <"$second_out")" = "1" ] || e2e_fail "$what printed more than one line: $(cat "$second_out")"
    grep -q "already running" "$second_out" || e2e_fail "$what did not say tarnix is running: $(cat "$second_out")"
done

kill -0 "$first" 2>/dev/null || e2e_fail "the first tarnix ended"
refused $GRAVE $CONTROL || e2e_fail "the first tarnix lost Ctrl+\`"
[ "$(grep -c '"application_started"' "$E2E_LOG_FILE")" = "1" ] || e2e_fail "the second start reached the application"

status="$(e2e_stop_tarnix 10)" || e2e_fail "the first tarnix did not exit on SIGTERM"
[ "$status" = "0" ] || e2e_fail "the first tarnix exited with status $status"

# The lock went with the first process: a new start runs and holds the hot key.
e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "the start after the first quit did not register its hot keys"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "the start after the first quit does not hold Ctrl+\`: $(e2e_tarnix_output)"
e2e_tarnix_running || e2e_fail "the start after the first quit ended"
e2e_pass
