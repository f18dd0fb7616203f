#!/usr/bin/env bash
# test_overlay_refresh_keys.sh on a desktop without a compositing manager.
E2E_COMPOSITOR=0 exec bash "$(dirname "$0")/test_overlay_refresh_keys.sh" "$@"
