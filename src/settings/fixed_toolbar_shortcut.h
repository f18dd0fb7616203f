#pragma once
// The overlay actions whose keys are fixed and can never be taken by a global hot key.
// The declaration order is the matching order: "s" alone is the rectangle tool, Command-S
// is save.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnix {

enum class FixedToolbarShortcut {
    rectangle,
    polyline,
    pen,
    marker,
    eyedropper,
    mosaic,
    text,
    number,
    magnifier,
    eraser,
    scroll,
    undo,
    redo,
    cancel,
    save,
    copy,
};

inline constexpr std::array<FixedToolbarShortcut, 16> allFixedToolbarShortcuts = {
    FixedToolbarShortcut::rectangle, FixedToolbarShortcut::polyline,   FixedToolbarShortcut::pen,
    FixedToolbarShortcut::marker,    FixedToolbarShortcut::eyedropper, FixedToolbarShortcut::mosaic,
    FixedToolbarShortcut::text,      FixedToolbarShortcut::number,     FixedToolbarShortcut::magnifier,
    FixedToolbarShortcut::eraser,    FixedToolbarShortcut::scroll,     FixedToolbarShortcut::undo,
    FixedToolbarShortcut::redo,      FixedToolbarShortcut::cancel,     FixedToolbarShortcut::save,
    FixedToolbarShortcut::copy,
};

// The case name; also the action name of its toolbar button and the key of its title.
std::string_view toRaw(FixedToolbarShortcut shortcut);
// The case whose raw value equals `raw` exactly (case-sensitive).
std::optional<FixedToolbarShortcut> fixedToolbarShortcutFromRaw(std::string_view raw);

// The first fixed shortcut (in declaration order) that a key typing `characters` with the
// event modifier flags `modifierFlags` triggers; absent when none or without characters.
// Only Shift, Control, Option and Command are compared; a single-letter shortcut ignores Shift.
std::optional<FixedToolbarShortcut> matchingFixedToolbarShortcut(std::optional<std::string_view> characters,
                                                                 uint64_t modifierFlags);

}  // namespace tarnix
