#pragma once
// One keyboard shortcut: a virtual key code and a hot-key modifier mask (Command 256,
// Shift 512, Option 2048, Control 4096). On Linux Command is the Ctrl key, Option is Alt and
// Control is Super; the labels the user sees come from the platform layer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/events.h"

namespace tarnix {

struct HotKeySettings {
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;

    friend bool operator==(const HotKeySettings&, const HotKeySettings&) = default;

    // From a recorded key event: its key code, and Command, Option, Control and Shift of its
    // event modifier flags (Caps Lock, Function and numeric-pad flags are dropped).
    static HotKeySettings fromEvent(uint32_t keyCode, uint64_t modifierFlags);
    // The same from a key event record; absent for a key without a virtual key code (a media
    // key, say), which no hot key can name.
    static std::optional<HotKeySettings> fromEvent(const platform::KeyEvent& event);

    // Key code to the name shown to the user (73 keys).
    static const std::map<uint32_t, std::string_view>& keyNames();
    // Key code to the character a menu item shows for it (` and the digits).
    static const std::map<uint32_t, std::string_view>& menuKeyCharacters();

    // The event modifier flags of the mask: Command, Option, Control and Shift.
    uint64_t eventModifierFlags() const;
    // At least one modifier, or one of F1 to F12 alone.
    bool isValidHotKey() const;
    // Command, Option or Control held (Shift alone does not count), or a function key, or Escape.
    bool isShortcutCandidate() const;
    // The modifier labels in the order Ctrl, Alt, Shift, Super joined by "+", then the key's
    // name or "Key " and the code: "Ctrl+Shift+1", "Ctrl+`", "Super+Key 200", "Return".
    std::string displayText() const;
    // The character the key types for toolbar matching: the escape character for Escape, the
    // special-key character for F1 to F12, a one-character key name in lower case; else absent.
    std::optional<std::string> keyCharacter() const;

    struct MenuKeyEquivalent {
        std::string character;
        uint64_t modifierFlags = 0;
        friend bool operator==(const MenuKeyEquivalent&, const MenuKeyEquivalent&) = default;
    };
    // The key equivalent of a menu item showing this hot key; absent when no character fits.
    std::optional<MenuKeyEquivalent> menuKeyEquivalent() const;
};

bool isFunctionKey(uint32_t keyCode);
// The one-character string of the special-key character for F1 to F12 (U+F704 ... U+F70F);
// absent for other keys.
std::optional<std::string> functionKeyCharacter(uint32_t keyCode);

}  // namespace tarnix
