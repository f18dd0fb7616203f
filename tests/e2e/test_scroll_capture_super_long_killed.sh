#!/usr/bin/env bash
# A super-long capture whose PNG has a 244-byte name (a long file-name template), tarnix killed
# while the PNG is written: the hidden part file stays, named so that the next save to that
# folder knows it as ours (".<name>.png.<UUID>.part", within 255 bytes) and removes it once it
# is old. E2E_NO_COMPOSITOR=1 runs it without the compositing manager.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"
source "$(dirname "$0")/scroll_support.sh"
mkdir -p "$(dirname "$E2E_DEFAULTS_FILE")"
long_name="$(printf 'x%.0s' $(seq 1 240))"
cat >"$E2E_DEFAULTS_FILE" <<JSON
{"appSettings.v1": "{\"language\":\"english\"}",
 "preferencesSettings.v1": "{\"filenameTemplate\":\"$long_name\"}"}
JSON
source "$(dirname "$0")/scroll_super_long.sh"

# --- killed while writing ----------------------------------------------------------------
super_long_capture "killed capture"
slow_down 2
e2e_key Return
e2e_wait_for 20 sh -c "ls -A '$saved' | grep -q '\\.part\$'" || e2e_fail "no part file while the PNG is written: $(ls -A "$saved")"
kill -KILL "$TARNIX_PID"
e2e_wait_for 10 test -s "$E2E_DIR/tarnix.status" || e2e_fail "tarnix did not die"
TARNIX_PID=""
speed_up
stale="$(part_files)"
e2e_log "left behind: $stale (${#stale} bytes)"
[ "$(part_files | grep -c .)" = 1 ] || e2e_fail "not one part file: $(ls -A "$saved")"
[ "${#stale}" -le 255 ] || e2e_fail "the part file's name is longer than 255 bytes"
grep -Eq "^\.x+\.png\.[0-9A-F-]{36}\.part\$" <<<"$stale" || e2e_fail "the part file's name lost its .png: $stale"
ls "$saved"/*.png >/dev/null 2>&1 && e2e_fail "a PNG was published by a killed write: $(ls -A "$saved")"
# Old enough that no write can still be making it.
touch -d '2 hours ago' "$saved/$stale"

# --- the next save to that folder removes it ----------------------------------------------
capture_start
capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+s
e2e_wait_for 15 test -f "$saved/$long_name.png" || e2e_fail "nothing saved after Ctrl+S: $(ls -A "$saved")"
[ -e "$saved/$stale" ] && e2e_fail "the next save did not remove the stale part file"
[ -z "$(part_files)" ] || e2e_fail "part files stayed: $(ls -A "$saved")"
e2e_pass "the killed write's part file ($stale) was known and removed"
