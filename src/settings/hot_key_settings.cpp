/*
 * Converts a hot key, a key code with a modifier mask, between the forms its users need. Key
 * events come in with event modifier flags, which use their own constants, and are translated bit
 * by bit into the stored mask; eventModifierFlags goes the other way. Validity tests, display text
 * and key characters are all worked out from the stored pair, with keyNames as the shared table of
 * codes. Function keys and Escape are handled apart, because their table names are labels and not
 * the characters they type.
 */
#include "settings/hot_key_settings.h"

#include <array>

#include "platform/x11/key_codes.h"

namespace tarnix {

namespace mask = platform::hotkey_mask;
namespace flag = platform::modifier_flag;

namespace {

constexpr uint32_t escapeKeyCode = 53;

// F1 to F12 in order.
constexpr std::array<uint32_t, 12> functionKeyCodes = {122, 120, 99,  118, 96,  97,
                                                       98,  100, 101, 109, 103, 111};

// The first special-key character (F1); F2 to F12 follow it.
constexpr char32_t firstFunctionKeyCharacter = 0xF704;

// Encodes one code point as one to four bytes by its size. The first function-key character,
// 0xF704, takes three: EF 9C 84.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

size_t scalarCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char byte : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped, so the three bytes of
        // "←" count as one.
        if ((byte & 0xC0) != 0x80) ++count;
    }
    return count;
}

// A key name of exactly one character ("A", "1", "`", "←"), letters lower-cased.
std::optional<std::string> singleCharacterName(uint32_t keyCode) {
    const auto& names = HotKeySettings::keyNames();
    auto it = names.find(keyCode);
    // Names such as "Space" or "F1" are longer than one character and describe the key, so they
    // give no character.
    if (it == names.end() || scalarCount(it->second) != 1) return std::nullopt;
    std::string name(it->second);
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') name[0] = char(name[0] - 'A' + 'a');
    return name;
}

}  // namespace

bool isFunctionKey(uint32_t keyCode) {
    for (uint32_t code : functionKeyCodes) {
        if (code == keyCode) return true;
    }
    return false;
}

std::optional<std::string> functionKeyCharacter(uint32_t keyCode) {
    for (size_t i = 0; i < functionKeyCodes.size(); ++i) {
        // The position in the array is the offset from F1, so the order of functionKeyCodes
        // matters: code 96 (F5) is at index 4 and gives 0xF708.
        if (functionKeyCodes[i] == keyCode) return utf8(firstFunctionKeyCharacter + char32_t(i));
    }
    return std::nullopt;
}

HotKeySettings HotKeySettings::fromEvent(uint32_t keyCode, uint64_t modifierFlags) {
    // Flags other than these four are dropped and never reach the stored mask.
    uint32_t modifiers = 0;
    if (modifierFlags & flag::command) modifiers |= mask::command;
    if (modifierFlags & flag::option) modifiers |= mask::option;
    if (modifierFlags & flag::control) modifiers |= mask::control;
    if (modifierFlags & flag::shift) modifiers |= mask::shift;
    return {keyCode, modifiers};
}

std::optional<HotKeySettings> HotKeySettings::fromEvent(const platform::KeyEvent& event) {
    // Tested for presence and not for zero, since 0 is a real key code, that of "A".
    if (!event.keyCode) return std::nullopt;
    return fromEvent(*event.keyCode, event.modifierFlags);
}

const std::map<uint32_t, std::string_view>& HotKeySettings::keyNames() {
    // Built once, on the first call. The views point at string literals, so they stay valid for
    // the whole run.
    static const std::map<uint32_t, std::string_view> names = {
        {0, "A"},
        {11, "B"},
        {8, "C"},
        {2, "D"},
        {14, "E"},
        {3, "F"},
        {5, "G"},
        {4, "H"},
        {34, "I"},
        {38, "J"},
        {40, "K"},
        {37, "L"},
        {46, "M"},
        {45, "N"},
        {31, "O"},
        {35, "P"},
        {12, "Q"},
        {15, "R"},
        {1, "S"},
        {17, "T"},
        {32, "U"},
        {9, "V"},
        {13, "W"},
        {7, "X"},
        {16, "Y"},
        {6, "Z"},
        {29, "0"},
        {18, "1"},
        {19, "2"},
        {20, "3"},
        {21, "4"},
        {23, "5"},
        {22, "6"},
        {26, "7"},
        {28, "8"},
        {25, "9"},
        {50, "`"},
        {27, "-"},
        {24, "="},
        {33, "["},
        {30, "]"},
        {42, "\\"},
        {41, ";"},
        {39, "'"},
        {43, ","},
        {47, "."},
        {44, "/"},
        {49, "Space"},
        {36, "Return"},
        {48, "Tab"},
        {51, "Delete"},
        {53, "Esc"},
        {117, "Forward Delete"},
        {123, "←"},
        {124, "→"},
        {126, "↑"},
        {125, "↓"},
        {115, "Home"},
        {119, "End"},
        {116, "Page Up"},
        {121, "Page Down"},
        {122, "F1"},
        {120, "F2"},
        {99, "F3"},
        {118, "F4"},
        {96, "F5"},
        {97, "F6"},
        {98, "F7"},
        {100, "F8"},
        {101, "F9"},
        {109, "F10"},
        {103, "F11"},
        {111, "F12"},
    };
    return names;
}

const std::map<uint32_t, std::string_view>& HotKeySettings::menuKeyCharacters() {
    static const std::map<uint32_t, std::string_view> characters = {
        {50, "`"}, {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"},
        {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"},
    };
    return characters;
}

uint64_t HotKeySettings::eventModifierFlags() const {
    uint64_t flags = 0;
    if (modifiers & mask::command) flags |= flag::command;
    if (modifiers & mask::option) flags |= flag::option;
    if (modifiers & mask::control) flags |= flag::control;
    if (modifiers & mask::shift) flags |= flag::shift;
    return flags;
}

bool HotKeySettings::isValidHotKey() const {
    constexpr uint32_t any = mask::command | mask::shift | mask::option | mask::control;
    // Shift alone is enough here, and a function key needs no modifier; Escape without modifiers
    // does not pass.
    return (modifiers & any) != 0 || isFunctionKey(keyCode);
}

bool HotKeySettings::isShortcutCandidate() const {
    constexpr uint32_t nonShift = mask::command | mask::option | mask::control;
    // Differs from isValidHotKey in two cases: Shift-A is valid there but no candidate here, while
    // Escape alone is a candidate here but not valid there.
    return (modifiers & nonShift) != 0 || isFunctionKey(keyCode) || keyCode == escapeKeyCode;
}

std::string HotKeySettings::displayText() const {
    std::string text = platform::modifierPrefix(modifiers);
    const auto& names = keyNames();
    if (auto it = names.find(keyCode); it != names.end()) {
        text += it->second;
    } else {
        // A code outside the table still gets a readable label: 200 without modifiers shows as
        // "Key 200".
        text += "Key " + std::to_string(keyCode);
    }
    return text;
}

std::optional<std::string> HotKeySettings::keyCharacter() const {
    // Escape is answered first because its table name, "Esc", has three characters and would give
    // no result below.
    if (keyCode == escapeKeyCode) return std::string(1, '\x1b');
    if (auto fn = functionKeyCharacter(keyCode)) return fn;
    // Keys with longer names, such as Return or Home, end here with no character.
    return singleCharacterName(keyCode);
}

std::optional<HotKeySettings::MenuKeyEquivalent> HotKeySettings::menuKeyEquivalent() const {
    std::optional<std::string> character;
    if (auto it = menuKeyCharacters().find(keyCode); it != menuKeyCharacters().end()) {
        character = std::string(it->second);
    } else if (auto fn = functionKeyCharacter(keyCode)) {
        character = fn;
    } else {
        character = singleCharacterName(keyCode);
    }
    // Escape has no menu equivalent, although keyCharacter does return a character for it: it is
    // in neither table above and its name is too long.
    if (!character) return std::nullopt;
    // Letters arrive in lower case, so Shift is expressed only by the flags: Shift-A becomes "a"
    // with the shift flag.
    return MenuKeyEquivalent{*character, eventModifierFlags()};
}

}  // namespace tarnix
