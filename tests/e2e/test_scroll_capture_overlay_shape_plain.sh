#!/usr/bin/env bash
# test_scroll_capture_overlay_shape.sh on a desktop without a compositing manager.
E2E_COMPOSITOR=0 exec bash "$(dirname "$0")/test_scroll_capture_overlay_shape.sh" "$@"
