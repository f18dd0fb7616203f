/*
 * Answers questions about a hot-key action from a single constant table holding its raw name,
 * built-in shortcut and registration id. Lookups by action index the table directly, while the
 * lookup by name scans it for an exact match and gives nothing for an unknown name.
 */
#include "settings/hot_key_action.h"

#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

struct ActionEntry {
    HotKeyAction action;
    std::string_view raw;
    HotKeySettings shortcut;
    uint32_t id;
};

using platform::hotkey_mask::command;
using platform::hotkey_mask::shift;

constexpr std::array<ActionEntry, 5> actionTable = {{
    {HotKeyAction::capture, "capture", {50, command}, 1},
    {HotKeyAction::fullScreenCapture, "fullScreenCapture", {18, command | shift}, 5},
    {HotKeyAction::recognizeText, "recognizeText", {20, command}, 4},
    {HotKeyAction::teachingPen, "teachingPen", {19, command}, 3},
    {HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
     "restoreMostRecentlyHiddenPinnedImage",
     {18, command},
     2},
}};

const ActionEntry& entry(HotKeyAction action) {
    // The enumeration value is the index, so the rows must stand in the declaration order of
    // HotKeyAction; a swapped row would silently give one action another's name, shortcut and id.
    return actionTable[static_cast<size_t>(action)];
}

}  // namespace

std::string_view toRaw(HotKeyAction action) {
    return entry(action).raw;
}

std::optional<HotKeyAction> hotKeyActionFromRaw(std::string_view raw) {
    for (const auto& e : actionTable) {
        if (e.raw == raw) return e.action;
    }
    return std::nullopt;
}

HotKeySettings defaultShortcut(HotKeyAction action) {
    return entry(action).shortcut;
}

uint32_t hotKeyID(HotKeyAction action) {
    return entry(action).id;
}

}  // namespace tarnix
