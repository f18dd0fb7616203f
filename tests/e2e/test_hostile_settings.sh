#!/usr/bin/env bash
# Damaged or hostile settings files never stop tarnix: a settings file that is a link to an
# endless device, or that nests a value 100,000 levels deep, is kept aside and tarnix starts
# with its defaults and its hot keys. A save that cannot be written is told to the user once.
source "$(dirname "$0")/lib.sh"

GRAVE=49
CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }
config="$XDG_CONFIG_HOME/tarnix"

starts_with_defaults() {
    local what="$1"
    e2e_start_tarnix
    e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
    e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "$what: Ctrl+\` is not held after 15 s"
    e2e_tarnix_running || e2e_fail "$what: tarnix ended"
    ls "$config"/defaults.json.unreadable-* >/dev/null 2>&1 || e2e_fail "$what: the file was not kept aside"
    status="$(e2e_stop_tarnix 10)" || e2e_fail "$what: tarnix did not exit on SIGTERM"
    [ "$status" = "0" ] || e2e_fail "$what: exit status $status"
    rm -rf "$config"
}

mkdir -p "$config"
ln -s /dev/zero "$config/defaults.json"
starts_with_defaults "link to /dev/zero"

mkdir -p "$config"
python3 -c 'import sys; n = 100000; sys.stdout.write("{\"appSettings.v1\": " + "[" * n + "]" * n + "}")' \
    >"$config/defaults.json"
starts_with_defaults "deeply nested document"

# A readable settings file whose writes fail (the lock beside it cannot be created): the
# upgrade of an old file-name template is saved at start, fails, and the user is told.
mkdir -p "$config/defaults.json.lock"
cat >"$config/defaults.json" <<'JSON'
{"appSettings.v1": "{\"language\":\"english\"}",
 "preferencesSettings.v1": "{\"filenameTemplate\":\"tarnix 截图 {yyyyMMdd}-{HHmmss}\"}"}
JSON
e2e_start_tarnix
has_alert() {
    local id
    for id in $(e2e_tarnix_visible_windows); do
        e2e_run xwininfo -id "$id" | grep -q "Map State: IsViewable" && return 0
    done
    return 1
}
e2e_wait_for 15 has_alert || e2e_fail "no alert after a failed save"
e2e_screenshot "$E2E_DIR/alert.png"
e2e_key Return
e2e_tarnix_running || e2e_fail "tarnix ended after the alert"
e2e_pass
