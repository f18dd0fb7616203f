#!/usr/bin/env bash
# Odd things in the log folder never stall or redirect tarnix: with a FIFO named like the
# current log it starts, holds its hot keys and still ends on SIGTERM; with the current log
# a link to another file, that file receives nothing; files that are not the store's own
# logs survive start-up trimming.
source "$(dirname "$0")/lib.sh"

GRAVE=49
CONTROL=4
refused() { [ "$(e2e_grab_key "$@")" = refused ]; }
logs="$XDG_STATE_HOME/tarnix/logs"

mkdir -p "$logs"
mkfifo "$logs/tarnix-current.jsonl"
for i in $(seq 1 12); do echo '{}' >"$logs/notes-$i.jsonl"; done
e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "FIFO: Ctrl+\` is not held after 15 s"
status="$(e2e_stop_tarnix 10)" || e2e_fail "FIFO: tarnix did not exit within 10 s of SIGTERM"
[ "$status" = "0" ] || e2e_fail "FIFO: exit status $status"
[ -p "$logs/tarnix-current.jsonl" ] || e2e_fail "FIFO: the FIFO was replaced"
[ "$(ls "$logs"/notes-*.jsonl | wc -l)" = "12" ] || e2e_fail "files that are not logs were trimmed"

rm -f "$logs/tarnix-current.jsonl"
: >"$E2E_DIR/elsewhere.jsonl"
ln -s "$E2E_DIR/elsewhere.jsonl" "$logs/tarnix-current.jsonl"
e2e_start_tarnix
e2e_wait_hot_keys_registered || e2e_fail "tarnix did not register its hot keys"
e2e_wait_for 15 refused $GRAVE $CONTROL || e2e_fail "link: Ctrl+\` is not held after 15 s"
status="$(e2e_stop_tarnix 10)" || e2e_fail "link: tarnix did not exit within 10 s of SIGTERM"
[ "$status" = "0" ] || e2e_fail "link: exit status $status"
[ ! -s "$E2E_DIR/elsewhere.jsonl" ] || e2e_fail "lines were written through the link"
e2e_pass
