/*
 * Checks the translations a hotkey goes through: between X11 key codes and virtual keys, between
 * event flags and hotkey masks, and from a mask or key to the text shown or typed. The key table
 * is tested for consistency as a whole and then against fixed known pairs, since a round trip
 * alone would accept two swapped entries. The character tests either name a layout or rely on
 * DISPLAY having been removed before any test runs.
 */
#include "platform/x11/key_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace tp = tarnix::platform;
namespace vk = tarnix::platform::vk;
namespace flag = tarnix::platform::modifier_flag;
namespace mask = tarnix::platform::hotkey_mask;

namespace {

// The tests expect the US layout that is used without a display, whatever the desktop's.
const bool displayCleared = (::unsetenv("DISPLAY"), true);

TEST(KeyCodes, EveryTablePairRoundTripsAndNoCodeIsUsedTwice) {
    auto keys = tp::allVirtualKeys();
    // Letters, digits, punctuation, editing and navigation keys, F1-F12 and the keypad.
    EXPECT_EQ(keys.size(), 91u);
    // A key listed twice would pass the round trip both times; only the set sizes, compared with
    // the list's length below, reveal it.
    std::set<uint16_t> virtualKeys, x11Codes;
    for (uint16_t key : keys) {
        SCOPED_TRACE(key);
        auto x11 = tp::x11FromVirtualKey(key);
        ASSERT_TRUE(x11.has_value());
        EXPECT_GE(*x11, 9u);  // X11 key codes start at 8 + evdev 1
        // X11 key codes fit in one byte, so 255 is the highest possible.
        EXPECT_LE(*x11, 255u);
        EXPECT_EQ(tp::virtualKeyFromX11(*x11), key);
        virtualKeys.insert(key);
        x11Codes.insert(*x11);
    }
    EXPECT_EQ(virtualKeys.size(), keys.size());
    EXPECT_EQ(x11Codes.size(), keys.size());
}

// One known pair. The name becomes the suffix of the generated test's name, so it must be unique
// and purely alphanumeric; evdev is the kernel's code, without the offset of 8 that X11 adds.
struct KnownKey {
    const char* name;
    uint32_t evdev;
    uint16_t virtualKey;
};

class KnownKeys : public ::testing::TestWithParam<KnownKey> {};

TEST_P(KnownKeys, MapFromEvdevPlusEight) {
    const auto& k = GetParam();
    // Escape, for example, is evdev 1, so X11 code 9 must give virtual key 53 and 53 must give 9
    // back. The key A maps to virtual key 0, so zero is a valid result and absence needs the empty
    // optional.
    EXPECT_EQ(tp::virtualKeyFromX11(k.evdev + 8), k.virtualKey);
    EXPECT_EQ(tp::x11FromVirtualKey(k.virtualKey), k.evdev + 8);
}

// evdev codes from linux/input-event-codes.h.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownKeys,
    ::testing::Values(KnownKey{"Escape", 1, 53}, KnownKey{"Grave", 41, 50}, KnownKey{"One", 2, 18},
                      KnownKey{"Return", 28, 36}, KnownKey{"KeypadEnter", 96, 76}, KnownKey{"A", 30, 0},
                      KnownKey{"Z", 44, 6}, KnownKey{"Zero", 11, 29}, KnownKey{"Space", 57, 49},
                      KnownKey{"Tab", 15, 48}, KnownKey{"Backspace", 14, 51},
                      KnownKey{"ForwardDelete", 111, 117}, KnownKey{"F1", 59, 122}, KnownKey{"F10", 68, 109},
                      KnownKey{"F11", 87, 103}, KnownKey{"F12", 88, 111}, KnownKey{"Left", 105, 123},
                      KnownKey{"Right", 106, 124}, KnownKey{"Down", 108, 125}, KnownKey{"Up", 103, 126},
                      KnownKey{"Home", 102, 115}, KnownKey{"End", 107, 119}, KnownKey{"PageUp", 104, 116},
                      KnownKey{"PageDown", 109, 121}, KnownKey{"Keypad7", 71, 89},
                      KnownKey{"KeypadDecimal", 83, 65}, KnownKey{"KeypadDivide", 98, 75},
                      KnownKey{"Slash", 53, 44}, KnownKey{"Backslash", 43, 42}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyCodes, UnknownCodesHaveNoCounterpart) {
    EXPECT_EQ(tp::virtualKeyFromX11(0), std::nullopt);
    EXPECT_EQ(tp::virtualKeyFromX11(8 + 29), std::nullopt);  // left Ctrl
    // 10 lies among the codes in use but has no entry in the table, while 200 lies beyond the
    // known keys above.
    EXPECT_EQ(tp::x11FromVirtualKey(10), std::nullopt);
    EXPECT_EQ(tp::x11FromVirtualKey(200), std::nullopt);
}

TEST(ModifierConversions, FlagsAndMasksConvertBothWaysAndDropOtherFlags) {
    struct Case {
        uint64_t flags;
        uint32_t mask;
    };
    // The literal masks pin the bit values as well as the mapping: command 256, shift 512, option
    // 2048 and control 4096, so command with option is 256 + 2048 = 2304 and control with shift is
    // 4096 + 512 = 4608.
    const Case cases[] = {
        {0, 0},
        {flag::command, mask::command},
        {flag::shift, mask::shift},
        {flag::option, mask::option},
        {flag::control, mask::control},
        {flag::command | flag::option, 2304},
        {flag::control | flag::shift, 4608},
        {flag::command | flag::shift, 768},
        {flag::command | flag::option | flag::control | flag::shift, 256 | 512 | 2048 | 4096},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tp::hotKeyMaskFromFlags(c.flags), c.mask);
        // Caps lock, numeric pad and function have no bit in the mask, so adding them must leave
        // it unchanged. The way back therefore yields only the four modifiers, which is why it is
        // compared with the bare flags.
        EXPECT_EQ(tp::hotKeyMaskFromFlags(c.flags | flag::capsLock | flag::numericPad | flag::function),
                  c.mask);
        EXPECT_EQ(tp::flagsFromHotKeyMask(c.mask), c.flags);
    }
}

// The labels differ from the constants' names: command shows as Ctrl, option as Alt and control as
// Super. Their order is that of the output, not of the bits. A prefix that isn't empty ends in a
// plus, so a key's label can be appended directly.
TEST(ModifierConversions, LinuxLabelsInFixedOrder) {
    EXPECT_TRUE(tp::modifierLabels(0).empty());
    EXPECT_EQ(tp::modifierPrefix(0), "");
    EXPECT_EQ(tp::modifierLabels(mask::shift | mask::command), (std::vector<std::string>{"Ctrl", "Shift"}));
    EXPECT_EQ(tp::modifierPrefix(mask::shift | mask::command), "Ctrl+Shift+");
    EXPECT_EQ(tp::modifierPrefix(mask::control | mask::shift | mask::option | mask::command),
              "Ctrl+Alt+Shift+Super+");
    EXPECT_EQ(tp::modifierPrefix(mask::control), "Super+");
    EXPECT_EQ(tp::modifierPrefix(mask::shift | mask::command) + "1", "Ctrl+Shift+1");
}

// A key press and the UTF-8 text it should type; an empty string means the key types nothing.
struct Typed {
    uint16_t key;
    uint64_t flags;
    const char* characters;
};

TEST(KeyCharacters, UsLayoutWithAndWithoutShift) {
    const Typed cases[] = {
        {vk::A, 0, "a"},
        {vk::A, flag::shift, "A"},
        {vk::A, flag::capsLock, "A"},
        {vk::A, flag::command, "a"},  // shortcut modifiers do not change the characters
        {vk::A, flag::command | flag::shift, "A"},
        {vk::One, 0, "1"},
        {vk::One, flag::shift, "!"},
        {vk::Grave, 0, "`"},
        {vk::Grave, flag::shift, "~"},
        {vk::Minus, flag::shift, "_"},
        {vk::Slash, 0, "/"},
        {vk::Quote, flag::shift, "\""},
        {vk::Space, 0, " "},
        {vk::Return, 0, "\r"},
        {vk::Tab, 0, "\t"},
        {vk::Escape, 0, "\x1b"},
        {vk::Keypad7, 0, "7"},
        {vk::KeypadPlus, 0, "+"},
        {vk::F5, 0, ""},
        {vk::LeftArrow, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " flags " << c.flags);
        // Naming the layout keeps these cases independent of the desktop's own keyboard settings.
        EXPECT_EQ(tp::charactersForKeyInLayout(c.key, c.flags, "us"), c.characters);
    }
    EXPECT_EQ(tp::charactersForKey(200, 0), "");
}

// DISPLAY is unset while this file's globals are initialised, before any test body runs, so the
// calls without a layout argument find no display to ask.
TEST(KeyCharacters, WithoutADisplayTheUsLayoutIsUsed) {
    ASSERT_TRUE(displayCleared);
    EXPECT_EQ(tp::charactersForKey(vk::Q, 0), "q");
    EXPECT_EQ(tp::charactersForKey(vk::Two, flag::shift), "@");
}

TEST(KeyCharacters, OtherLayoutsAndDeadKeys) {
    // The same physical keys type other characters in a French layout.
    EXPECT_EQ(tp::charactersForKeyInLayout(vk::Q, 0, "fr"), "a");
    // The expected text is the two UTF-8 bytes of one character, so a result can be longer than
    // one char.
    EXPECT_EQ(tp::charactersForKeyInLayout(vk::Two, 0, "fr"), "\xC3\xA9");  // é
    // In US international the quote and the grave are dead keys: they type nothing.
    EXPECT_EQ(tp::charactersForKeyInLayout(vk::Quote, 0, "us", "intl"), "");
    EXPECT_EQ(tp::charactersForKeyInLayout(vk::Grave, 0, "us", "intl"), "");
    // An ordinary key still types in this variant, which shows that the empty results above come
    // from the dead keys and not from a layout that failed to load.
    EXPECT_EQ(tp::charactersForKeyInLayout(vk::A, 0, "us", "intl"), "a");
}

}  // namespace
