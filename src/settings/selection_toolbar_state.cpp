/*
 * Describes the toolbar shortcuts and finds the fixed one that a key press means. A fixed shortcut
 * is turned into its raw name, the name finds an entry in a table built on first use, and the
 * entry is compared with the typed characters and the reduced modifier flags. Hot keys are
 * converted to the same description, so that a configurable pin shortcut can be handled like the
 * fixed ones.
 */
#include "settings/selection_toolbar_state.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/x11/key_codes.h"
#include "settings/fixed_toolbar_shortcut.h"

namespace tarnix {

namespace flag = platform::modifier_flag;
using ToolbarShortcut = SelectionToolbarState::ToolbarShortcut;

namespace {

// Indexed by the enumerator's value, so the order must follow FixedToolbarShortcut: value 5 is
// "mosaic". The names are also keys of toolbarShortcutTable; one changed here alone would no
// longer be found there.
constexpr std::array<std::string_view, 16> fixedShortcutNames = {
    "rectangle", "polyline", "pen",    "marker", "eyedropper", "mosaic", "text", "number",
    "magnifier", "eraser",   "scroll", "undo",   "redo",       "cancel", "save", "copy",
};

const std::string escapeCharacter(1, '\x1b');

ToolbarShortcut letter(std::string key, std::string display) {
    return {std::move(key), 0, std::nullopt, std::move(display), std::nullopt};
}

ToolbarShortcut commandLetter(std::string key, uint64_t extraFlags, std::string display) {
    // The icon stands for Command, so the display text holds just what follows it.
    return {std::move(key), flag::command | extraFlags, "command", std::move(display), std::nullopt};
}

bool isAsciiLetter(std::string_view key) {
    return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
}

// Tells apart entries that share a key. With "s", no modifier or Shift fits the rectangle tool,
// while Command (0x100000) fits save. Undo and redo share "z" and need an exact match: 0x100000 is
// undo, 0x120000 with Shift is redo. Escape is not a letter, so Shift+Escape does not fit cancel.
bool fits(const ToolbarShortcut& entry, uint64_t reducedFlags) {
    if (entry.modifiers == 0 && isAsciiLetter(entry.key)) {
        // A plain letter tool still answers with Shift or Caps Lock held.
        return (reducedFlags & (flag::control | flag::option | flag::command)) == 0;
    }
    return reducedFlags == entry.modifiers;
}

}  // namespace

std::string_view toRaw(FixedToolbarShortcut shortcut) {
    return fixedShortcutNames[static_cast<size_t>(shortcut)];
}

std::optional<FixedToolbarShortcut> fixedToolbarShortcutFromRaw(std::string_view raw) {
    for (FixedToolbarShortcut shortcut : allFixedToolbarShortcuts) {
        if (toRaw(shortcut) == raw) return shortcut;
    }
    return std::nullopt;
}

std::optional<FixedToolbarShortcut> matchingFixedToolbarShortcut(std::optional<std::string_view> characters,
                                                                 uint64_t modifierFlags) {
    if (!characters) return std::nullopt;
    // Bits outside the four compared modifiers, Caps Lock among them, are dropped here; otherwise
    // they would spoil the exact comparison in fits.
    const uint64_t reduced = modifierFlags & SelectionToolbarState::matchedModifierMask;
    // Shift or Caps Lock makes the key type "S", so both sides are lowered before they are
    // compared.
    const std::string lowered = platform::lowercased(*characters);
    const auto& table = SelectionToolbarState::toolbarShortcutTable();
    for (FixedToolbarShortcut shortcut : allFixedToolbarShortcuts) {
        auto it = table.find(toRaw(shortcut));
        // An entry with a key code is meant to be matched by that code, so its characters are not
        // tried.
        if (it == table.end() || it->second.keyCode) continue;
        if (platform::lowercased(it->second.key) != lowered) continue;
        // A key match whose modifiers do not fit does not end the search, since a later shortcut
        // may use the same key.
        if (fits(it->second, reduced)) return shortcut;
    }
    return std::nullopt;
}

ToolbarShortcut ToolbarShortcut::fromHotKey(const HotKeySettings& hotKey) {
    ToolbarShortcut shortcut;
    shortcut.key = hotKey.keyCharacter().value_or(std::string());
    shortcut.modifiers = hotKey.eventModifierFlags();
    // hotKey.modifiers uses the hot-key mask, not the event flags stored in shortcut.modifiers one
    // line up, so the two must not be compared with each other's constants.
    if (hotKey.modifiers == platform::hotkey_mask::command) {
        shortcut.iconName = "command";
        const auto& names = HotKeySettings::keyNames();
        auto it = names.find(hotKey.keyCode);
        // A key without a listed name shows its character in upper case.
        shortcut.displayText =
            it != names.end() ? std::string(it->second) : platform::uppercased(shortcut.key);
    } else {
        shortcut.displayText = hotKey.displayText();
    }
    shortcut.keyCode = hotKey.keyCode;
    return shortcut;
}

// The transparent std::less<> lets callers look up a string_view without building a string. The
// table is a local static, so references into it stay valid after the call.
const std::map<std::string, ToolbarShortcut, std::less<>>& SelectionToolbarState::toolbarShortcutTable() {
    // The redo shortcut shows its Shift with the platform's label; the command icon in front
    // of it stands for the Ctrl key.
    static const std::map<std::string, ToolbarShortcut, std::less<>> table = {
        {"rectangle", letter("s", "S")},
        {"polyline", letter("a", "A")},
        {"pen", letter("b", "B")},
        {"marker", letter("h", "H")},
        {"eyedropper", letter("p", "P")},
        {"mosaic", letter("m", "M")},
        {"text", letter("t", "T")},
        {"number", letter("n", "N")},
        {"magnifier", letter("g", "G")},
        {"eraser", letter("e", "E")},
        {"scroll", letter("r", "R")},
        {"undo", commandLetter("z", 0, "Z")},
        {"redo",
         commandLetter("z", flag::shift, platform::modifierPrefix(platform::hotkey_mask::shift) + "Z")},
        {"cancel", {escapeCharacter, 0, std::nullopt, "ESC", std::nullopt}},
        {"save", commandLetter("s", 0, "S")},
        {"copy", commandLetter("c", 0, "C")},
        {"finishEditing", {escapeCharacter, 0, std::nullopt, "ESC", std::nullopt}},
        {"finishScrollCapture", {std::string(1, '\r'), 0, std::nullopt, "Return", 36u}},
    };
    return table;
}

const ToolbarShortcut& SelectionToolbarState::defaultPinToolbarShortcut() {
    static const ToolbarShortcut shortcut{"1", flag::command, "command", "1", 18u};
    return shortcut;
}

std::optional<ToolbarShortcut> SelectionToolbarState::toolbarShortcut(
    std::string_view action, const std::optional<ToolbarShortcut>& pinShortcut) {
    // The pin shortcut can change, so it is not in the table and comes from the caller; an absent
    // one means pin has no shortcut.
    if (action == "pin") return pinShortcut;
    const auto& table = toolbarShortcutTable();
    auto it = table.find(action);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> SelectionToolbarState::keyCharacters(uint32_t keyCode) {
    // Checked before the cast to 16 bits, which would turn 0x10012 into 0x12 and answer for a
    // different key.
    if (keyCode > 0xFFFF) return std::nullopt;
    std::string characters = platform::charactersForKey(uint16_t(keyCode), 0);
    if (characters.empty()) return std::nullopt;
    return characters;
}

}  // namespace tarnix
