#pragma once
// What lower layers need of the overlay toolbars' state: the description of
// one toolbar shortcut and the table of the fixed ones, the characters a key code types, the
// colour of one bitmap pixel and the catalogue of font families offered for text.
//
// Modifier masks here are event modifier flags (Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000); only those four bits are compared.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/color.h"
#include "platform/drawing/image.h"
#include "settings/app_language.h"
#include "settings/hot_key_settings.h"

namespace tarnix {

// A namespace rather than a class, so that the toolbars can add their own pure functions and
// types to it from their own headers.
namespace SelectionToolbarState {
// Shift, Control, Option and Command.
inline constexpr uint64_t matchedModifierMask = 0x1e0000;

struct ToolbarShortcut {
    std::string key;  // characters the key must type, compared in lower case
    uint64_t modifiers = 0;
    std::optional<std::string> iconName;  // "command" for the Command shortcuts
    std::string displayText;
    std::optional<uint32_t> keyCode;  // when present, matched by key code, not by characters

    friend bool operator==(const ToolbarShortcut&, const ToolbarShortcut&) = default;

    // A global hot key described as a toolbar shortcut: a Command-only hot key shows the
    // command icon and the bare key name, any other its full display text.
    static ToolbarShortcut fromHotKey(const HotKeySettings& hotKey);
};

// Action name to shortcut: the sixteen fixed shortcuts, "finishEditing" and
// "finishScrollCapture". Built once.
const std::map<std::string, ToolbarShortcut, std::less<>>& toolbarShortcutTable();
// The pin shortcut until the restore-pin hot key replaces it: Command-1.
const ToolbarShortcut& defaultPinToolbarShortcut();
// "pin" gives `pinShortcut` unchanged; any other action its table entry, if any.
std::optional<ToolbarShortcut> toolbarShortcut(std::string_view action,
                                               const std::optional<ToolbarShortcut>& pinShortcut);

// The characters the key types on the current keyboard layout with no modifier held;
// absent above 0xFFFF, for a dead key or a key that types nothing.
std::optional<std::string> keyCharacters(uint32_t keyCode);

// The straight-alpha sRGB colour of the pixel at column x and row y (row 0 at the top);
// absent for a null image or a pixel outside it.
std::optional<platform::Color> bitmapColor(int x, int y, const platform::Image& image);

// The font families offered for text: the system font's family and every installed
// family, trimmed, without duplicates, Chinese families first when the first preferred
// language is Chinese and last otherwise. Cached until the preferred languages or the
// installed fonts change. Needs a QGuiApplication; without one the list is empty.
struct TextFontCatalog {
    static std::vector<std::string> fontFamilies();
    // The ordering rule on its own, with the system family and languages given.
    static std::vector<std::string> orderedFamilies(const std::vector<std::string>& families,
                                                    std::string_view systemFamily,
                                                    const std::vector<std::string>& preferredLanguages);
};

// The name shown for a family: "System"/"系统" for the system family, the Chinese name of
// a well-known Chinese family in a Chinese interface, else the trimmed name.
std::string displayName(std::string_view fontFamily, AppLanguage language);
std::string displayName(std::string_view fontFamily, AppLanguage language, std::string_view systemFamily);
// True when any scalar lies in U+4E00 ... U+9FFF.
bool containsCJKIdeograph(std::string_view text);
}  // namespace SelectionToolbarState

}  // namespace tarnix
