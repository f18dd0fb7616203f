#!/usr/bin/env bash
# Damaged or hostile settings files never stop tarnix: a settings file that is a link to an
# endless device, or that nests a value 100,000 levels deep, is kept aside and tarnix starts
# with its defaults and its hot keys. A save that cannot be written is told to the user once.
# Hostile stored values: a stroke width of 1e308 still draws a 200 x 150 rectangle; a
# file-name template longer than a file name may be is told as a name too long. The sound
# folders of a killed run are removed by the next start.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/capture_support.sh"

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
e2e_stop_tarnix 10 >/dev/null || e2e_fail "tarnix did not exit on SIGTERM"
rm -rf "$config"

# The sound folders a killed run leaves go at the next start (once old enough to be sure no
# starting player is about to take them).
sounds="$XDG_CACHE_HOME/tarnix/tmp"
sound_folders() { ls -d "$sounds"/sound-* 2>/dev/null; }
capture_start
e2e_wait_for 15 sh -c "ls -d '$sounds'/sound-* >/dev/null 2>&1" || e2e_fail "no sound folder after the start"
left="$(sound_folders)"
kill -KILL "$TARNIX_PID"
e2e_wait_for 10 test -s "$E2E_DIR/tarnix.status" || e2e_fail "tarnix did not end on SIGKILL"
sleep 6
export TARNIX_SAVE_PANEL_DIRECTORY="$E2E_DIR/saved"
mkdir -p "$TARNIX_SAVE_PANEL_DIRECTORY" "$config"
# A full set of tool styles, the shapes' stroke width 1e308; a template of 300 bytes.
python3 - "$config/defaults.json" <<'PY'
import json, sys
style = {"strokeWidth": 4, "strokePattern": 0, "fillEnabled": False, "cornerRadius": 0, "textSize": 24,
         "textBold": False, "textItalic": False}
tools = {k: dict(style) for k in ("shapeStyle", "arrowStyle", "brushStyle", "markerStyle", "mosaicStyle",
                                  "textStyle", "numberStyle", "magnifierStyle")}
tools["shapeStyle"]["strokeWidth"] = 1e308
tools["shapeStyle"]["strokeColor"] = {"red": 0.96, "green": 0.13, "blue": 0.18, "alpha": 1}
tools.update(preferredShapeKind="rectangle", preferredMosaicKind="rectangle", startArrowType=0, endArrowType=4,
             eraserMode="point", magnifierShape="circle", magnifierZoom=2, numberMarkType="number",
             mosaicRedactionType="pixel", gaussianBlurValue=8, pixelMosaicValue=8)
json.dump({"appSettings.v1": json.dumps({"language": "english"}),
           "preferencesSettings.v1": json.dumps({"filenameTemplate": "x" * 296}),
           "tarnix.annotation-tool-preferences.v1.capture": json.dumps(tools)}, open(sys.argv[1], "w"))
PY
capture_start
gone() {
    local f
    for f in $left; do [ ! -e "$f" ] || return 1; done
}
e2e_wait_for 15 gone || e2e_fail "the killed run's sound folders are still there: $(sound_folders)"

# pixel FILE X Y: "R,G,B" of one pixel; is_red "R,G,B": the stored red within a little smoothing.
pixel() { e2e_run convert "$1" -alpha off -depth 8 -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
is_red() {
    local r g b
    IFS=, read -r r g b <<<"$1"
    [ "$r" -ge 200 ] && [ "$g" -le 70 ] && [ "$b" -le 80 ]
}
capture_open_overlay
e2e_drag 300 200 700 500
e2e_key s
e2e_drag 400 250 600 400
e2e_screenshot "$E2E_DIR/wide-stroke.png"
e2e_key ctrl+c
e2e_wait_for 5 e2e_clipboard_png "$E2E_DIR/wide-stroke-copy.png" || e2e_fail "no PNG on the clipboard after Ctrl+C"
# The rectangle spans (100, 50) ... (300, 200) of the copy: its stroke shows along its edges.
for point in "105 125" "295 125" "200 55" "200 195"; do
    set -- $point
    color="$(pixel "$E2E_DIR/wide-stroke-copy.png" "$1" "$2")"
    is_red "$color" || e2e_fail "the rectangle of a stored width of 1e308 is not drawn at ($1, $2): $color"
done
e2e_wait_for 5 e2e_tarnix_windows_are 0 || e2e_fail "the overlay is still up after Ctrl+C"

capture_open_overlay
e2e_drag 300 200 700 500
e2e_key ctrl+s
e2e_wait_for 15 e2e_log_has '"capture_save_name_too_long"' || e2e_fail "a name too long was not told as such"
e2e_log_has '"capture_save_destination_unavailable"' && e2e_fail "a name too long was told as a folder that cannot be written"
e2e_wait_for 15 has_alert || e2e_fail "no alert for the name too long"
e2e_screenshot "$E2E_DIR/name-too-long.png"
e2e_key Escape
e2e_tarnix_running || e2e_fail "tarnix ended after the alert"
e2e_pass
