/*
 * Checks the value type for one configurable shortcut, a key code plus a modifier mask, together
 * with the action enum (raw names, ids, defaults) and the configuration error. Key codes and event
 * flags go in; masks, validity answers, display texts and menu equivalents come out. Two modifier
 * encodings meet here, the event flags of the platform layer and the compact mask kept in a
 * shortcut, and the conversion is pinned in both directions. Cases sit in row tables wherever many
 * inputs share one check, so a new case is usually one more row.
 */
#include "settings/hot_key_settings.h"

#include <gtest/gtest.h>

#include "platform/x11/key_codes.h"
#include "settings/hot_key_action.h"
#include "settings/hot_key_configuration_error.h"

namespace tarnix {
namespace {

namespace flag = platform::modifier_flag;
// Bits of the stored mask, not event flags. They are separate powers of two and combine with |, so
// cmd | shift is 256 + 512 = 768. In display texts they appear, in this order, as Ctrl, Shift, Alt
// and Super.
constexpr uint32_t cmd = 256, shift = 512, opt = 2048, ctrl = 4096;

TEST(HotKeyAction, DefaultsIdsAndRawValues) {
    struct Row {
        HotKeyAction action;
        const char* raw;
        HotKeySettings shortcut;
        uint32_t id;
        const char* display;
    };
    // Rows must follow the order of allHotKeyActions, since the loop compares by index. The ids
    // run 1, 5, 4, 3, 2, so they cannot be derived from the position.
    const Row rows[] = {
        {HotKeyAction::capture, "capture", {50, cmd}, 1, "Ctrl+`"},
        {HotKeyAction::fullScreenCapture, "fullScreenCapture", {18, cmd | shift}, 5, "Ctrl+Shift+1"},
        {HotKeyAction::recognizeText, "recognizeText", {20, cmd}, 4, "Ctrl+3"},
        {HotKeyAction::teachingPen, "teachingPen", {19, cmd}, 3, "Ctrl+2"},
        {HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
         "restoreMostRecentlyHiddenPinnedImage",
         {18, cmd},
         2,
         "Ctrl+1"},
    };
    // A length mismatch stops the test here, because the loop could otherwise index past the end
    // of allHotKeyActions.
    ASSERT_EQ(std::size(rows), allHotKeyActions.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(allHotKeyActions[i], r.action) << "order";
        EXPECT_EQ(toRaw(r.action), r.raw);
        EXPECT_EQ(hotKeyActionFromRaw(r.raw), r.action);
        EXPECT_EQ(defaultShortcut(r.action), r.shortcut) << r.raw;
        EXPECT_EQ(hotKeyID(r.action), r.id) << r.raw;
        EXPECT_EQ(defaultShortcut(r.action).displayText(), r.display) << r.raw;
    }
    // Raw names are matched exactly; a difference in case alone already gives no action.
    EXPECT_EQ(hotKeyActionFromRaw("Capture"), std::nullopt);
    EXPECT_EQ(hotKeyActionFromRaw(""), std::nullopt);
    EXPECT_EQ(hotKeySignature, 0x746E7870u);  // 't' 'n' 'x' 'p'
}

TEST(HotKeySettings, FromEventKeepsOnlyTheFourModifiers) {
    struct Row {
        uint64_t flags;
        uint32_t modifiers;
    };
    // Expected masks are sums of the stored bits: command and option give 256 + 2048 = 2304,
    // control and shift give 4096 + 512 = 4608. Caps lock, function and numeric pad add nothing,
    // so caps lock alone ends as 0.
    const Row rows[] = {
        {flag::command | flag::option, 2304},
        {flag::control | flag::shift, 4608},
        {flag::command | flag::capsLock | flag::function | flag::numericPad, cmd},
        {flag::shift | flag::control | flag::option | flag::command, cmd | shift | opt | ctrl},
        {flag::capsLock, 0},
    };
    for (const Row& r : rows) {
        HotKeySettings h = HotKeySettings::fromEvent(3, r.flags);
        EXPECT_EQ(h.keyCode, 3u);
        EXPECT_EQ(h.modifiers, r.modifiers) << std::hex << r.flags;
        // The reverse conversion gives the four flags back.
        EXPECT_EQ(h.eventModifierFlags(),
                  r.flags & (flag::shift | flag::control | flag::option | flag::command));
    }
}

TEST(HotKeySettings, FromKeyEventRecord) {
    platform::KeyEvent event;
    event.keyCode = 19;
    event.modifierFlags = flag::command | flag::shift | flag::capsLock;
    EXPECT_EQ(HotKeySettings::fromEvent(event), (HotKeySettings{19, cmd | shift}));
    // The record's key code is optional. Without it no shortcut can be built, so this overload
    // answers nullopt even though the modifier flags are still set.
    event.keyCode.reset();
    EXPECT_EQ(HotKeySettings::fromEvent(event), std::nullopt);
}

TEST(HotKeySettings, ValidityAndShortcutCandidates) {
    struct Row {
        const char* name;
        HotKeySettings hotKey;
        bool valid;
        bool candidate;
    };
    // The two answers are independent. Shift with a letter is valid but no candidate, while Escape
    // alone is a candidate but not valid. F5 and F12 pass both without a modifier; a plain letter,
    // Space, Return or an arrow passes neither. A mask of 1 hits none of the four modifier bits
    // and counts as no modifier at all.
    const Row rows[] = {
        {"ShiftF", {3, shift}, true, false},       {"EscapeAlone", {53, 0}, false, true},
        {"F12Alone", {111, 0}, true, true},        {"F5Alone", {96, 0}, true, true},
        {"PlainLetter", {0, 0}, false, false},     {"SpaceAlone", {49, 0}, false, false},
        {"ReturnAlone", {36, 0}, false, false},    {"ArrowAlone", {123, 0}, false, false},
        {"ShiftA", {0, shift}, true, false},       {"CommandA", {0, cmd}, true, true},
        {"OptionA", {0, opt}, true, true},         {"ControlA", {0, ctrl}, true, true},
        {"UnknownBitsOnly", {0, 1}, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.hotKey.isValidHotKey(), r.valid) << r.name;
        EXPECT_EQ(r.hotKey.isShortcutCandidate(), r.candidate) << r.name;
    }
}

TEST(HotKeySettings, DisplayTextUsesLinuxLabelsInOrder) {
    struct Row {
        HotKeySettings hotKey;
        const char* text;
    };
    // Modifiers come out in the fixed order Ctrl, Alt, Shift, Super, whatever order they were
    // combined in: ctrl | opt with Space reads Alt+Super+Space. A code without a name falls back
    // to its number, as in "Key 110".
    const Row rows[] = {
        {{18, cmd | shift}, "Ctrl+Shift+1"},
        {{49, ctrl | opt}, "Alt+Super+Space"},
        {{110, cmd}, "Ctrl+Key 110"},
        {{36, 0}, "Return"},
        {{200, ctrl}, "Super+Key 200"},
        {{0, cmd | shift | opt | ctrl}, "Ctrl+Alt+Shift+Super+A"},
        {{117, 0}, "Forward Delete"},
        {{123, shift}, "Shift+←"},
        {{42, 0}, "\\"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.hotKey.displayText(), r.text);
}

TEST(HotKeySettings, KeyNameTables) {
    // The sizes reveal an entry that was added or dropped by accident. at() throws on a missing
    // code, so a lost name fails the test instead of reading as empty.
    EXPECT_EQ(HotKeySettings::keyNames().size(), 73u);
    EXPECT_EQ(HotKeySettings::menuKeyCharacters().size(), 11u);
    EXPECT_EQ(HotKeySettings::keyNames().at(53), "Esc");
    EXPECT_EQ(HotKeySettings::keyNames().at(122), "F1");
    EXPECT_EQ(HotKeySettings::keyNames().at(111), "F12");
}

TEST(HotKeySettings, KeyCharacterAndMenuKeyEquivalent) {
    // Function keys are represented by private use code points, F1 at U+F704 and F12 eleven places
    // later at U+F70F. The strings hold their three UTF-8 bytes.
    const std::string f1 = "\xEF\x9C\x84";   // U+F704
    const std::string f12 = "\xEF\x9C\x8F";  // U+F70F
    struct Row {
        uint32_t keyCode;
        std::optional<std::string> keyCharacter;
        std::optional<std::string> menuCharacter;
    };
    // Escape has a key character but no menu equivalent. Space and Return have display names, yet
    // neither a character nor a menu equivalent, the same as the unnamed code 200.
    const Row rows[] = {
        {53, std::string("\x1b"), std::nullopt},  // Esc: a name of three letters
        {122, f1, f1},
        {111, f12, f12},
        {0, "a", "a"},
        {18, "1", "1"},
        {50, "`", "`"},
        {44, "/", "/"},
        {123, "←", "←"},
        {49, std::nullopt, std::nullopt},  // Space
        {36, std::nullopt, std::nullopt},  // Return
        {200, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        // One mask serves all rows, so the menu flags can be compared with a single constant. It
        // must not influence the character: code 0 gives "a", not "A", although Shift is set.
        HotKeySettings h{r.keyCode, cmd | shift};
        EXPECT_EQ(h.keyCharacter(), r.keyCharacter) << r.keyCode;
        auto menu = h.menuKeyEquivalent();
        if (r.menuCharacter) {
            // The next two checks dereference the result, so an empty one has to end the test
            // here.
            ASSERT_TRUE(menu) << r.keyCode;
            EXPECT_EQ(menu->character, *r.menuCharacter);
            EXPECT_EQ(menu->modifierFlags, flag::command | flag::shift);
        } else {
            EXPECT_EQ(menu, std::nullopt) << r.keyCode;
        }
    }
}

TEST(HotKeyConfigurationError, EqualityComparesCaseAndPayload) {
    using E = HotKeyConfigurationError;
    // Equality looks at the case and at its payload, so the same failure with another status
    // number is a different error.
    EXPECT_EQ(E::registrationFailed(-9878), E::registrationFailed(-9878));
    EXPECT_NE(E::registrationFailed(-9878), E::registrationFailed(-50));
    EXPECT_NE(E::configurableConflict(HotKeyAction::capture),
              E::configurableConflict(HotKeyAction::teachingPen));
    EXPECT_EQ(E::fixedToolbarConflict(FixedToolbarShortcut::cancel),
              E::fixedToolbarConflict(FixedToolbarShortcut::cancel));
    EXPECT_NE(E::fixedToolbarConflict(FixedToolbarShortcut::cancel),
              E::fixedToolbarConflict(FixedToolbarShortcut::save));
    EXPECT_NE(E::duplicate(), E::captureInProgress());
    // Two cases share a description; the description is Chinese in every language.
    EXPECT_EQ(E::duplicate().description(), E::configurableConflict(HotKeyAction::capture).description());
    EXPECT_EQ(E::missingModifier().description(), "快捷键必须包含修饰键");
    EXPECT_EQ(E::fixedToolbarConflict(FixedToolbarShortcut::copy).description(),
              "快捷键与截图工具栏快捷键冲突");
    EXPECT_EQ(E::persistenceFailed().description(), "快捷键保存失败");
}

}  // namespace
}  // namespace tarnix
