/*
 * Checks which toolbar shortcut a key press means and how shortcuts are described for display.
 * Matching takes the typed characters and the event flags and gives a fixed shortcut or nothing. A
 * table looked up by action name holds the key, flags, icon, display text and an optional key
 * code. The raw values of the fixed shortcuts are also keys of that table, which ties the two
 * parts together. The pin action is not fixed: the caller supplies its shortcut, and fromHotKey
 * turns a configurable hot key into the same form.
 */
#include "settings/selection_toolbar_state.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "platform/x11/key_codes.h"
#include "settings/fixed_toolbar_shortcut.h"
#include "settings/hot_key_action.h"

namespace tarnix {
namespace {

namespace flag = platform::modifier_flag;
namespace State = SelectionToolbarState;

// ---- fixed shortcuts -------------------------------------------------------------------

struct MatchCase {
    // Becomes the suffix of the generated test name, so it has to be unique and may hold just
    // letters, digits and underscores.
    const char* name;
    // nullopt stands for a key event that brings no characters, as opposed to characters that fit
    // no shortcut.
    std::optional<std::string> characters;
    uint64_t flags;
    std::optional<FixedToolbarShortcut> expected;
};

class FixedToolbarShortcutMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FixedToolbarShortcutMatching, FindsFirstFittingShortcut) {
    const MatchCase& c = GetParam();
    // The view borrows the string inside the test parameter, which outlives the call.
    std::optional<std::string_view> chars;
    if (c.characters) chars = *c.characters;
    EXPECT_EQ(matchingFixedToolbarShortcut(chars, c.flags), c.expected);
}

// Without Command, a letter tolerates Shift and caps lock, so "S" still means rectangle, but
// Control or Option rules it out. With Command the other modifiers must fit too: s saves, while
// adding Shift matches nothing. Redo is z with Command and Shift in either letter case. Escape
// ignores the function and numeric pad bits but not Shift. Two characters at once match nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedToolbarShortcutMatching,
    ::testing::Values(
        MatchCase{"PlainS", "s", 0, FixedToolbarShortcut::rectangle},
        MatchCase{"ShiftS", "S", flag::shift, FixedToolbarShortcut::rectangle},
        MatchCase{"CapsLockS", "S", flag::capsLock, FixedToolbarShortcut::rectangle},
        MatchCase{"ControlS", "s", flag::control, std::nullopt},
        MatchCase{"OptionS", "s", flag::option, std::nullopt},
        MatchCase{"CommandS", "s", flag::command, FixedToolbarShortcut::save},
        MatchCase{"CommandShiftS", "s", flag::command | flag::shift, std::nullopt},
        MatchCase{"Escape", "\x1b", 0, FixedToolbarShortcut::cancel},
        MatchCase{"EscapeWithFunctionBit", "\x1b", flag::function | flag::numericPad,
                  FixedToolbarShortcut::cancel},
        MatchCase{"ShiftEscape", "\x1b", flag::shift, std::nullopt},
        MatchCase{"CommandZ", "z", flag::command, FixedToolbarShortcut::undo},
        MatchCase{"ShiftCommandUpperZ", "Z", flag::command | flag::shift, FixedToolbarShortcut::redo},
        MatchCase{"ShiftCommandLowerZ", "z", flag::command | flag::shift, FixedToolbarShortcut::redo},
        MatchCase{"OptionCommandZ", "z", flag::command | flag::option, std::nullopt},
        MatchCase{"PlainZ", "z", 0, std::nullopt},
        MatchCase{"CommandC", "c", flag::command, FixedToolbarShortcut::copy},
        MatchCase{"PlainN", "n", 0, FixedToolbarShortcut::number},
        MatchCase{"PlainR", "r", 0, FixedToolbarShortcut::scroll},
        MatchCase{"CommandOne", "1", flag::command, std::nullopt},
        MatchCase{"ReturnIsMatchedByKeyCodeOnly", "\r", 0, std::nullopt},
        MatchCase{"TwoCharacters", "ss", 0, std::nullopt}, MatchCase{"Absent", std::nullopt, 0, std::nullopt},
        MatchCase{"AbsentWithCommand", std::nullopt, flag::command, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FixedToolbarShortcut, RawValuesRoundTripAndAreCaseSensitive) {
    ASSERT_EQ(allFixedToolbarShortcuts.size(), 16u);
    for (FixedToolbarShortcut s : allFixedToolbarShortcuts) {
        EXPECT_EQ(fixedToolbarShortcutFromRaw(toRaw(s)), s) << toRaw(s);
        // The enum and the table are separate lists, so a new fixed shortcut needs a table entry
        // under its raw value as well.
        EXPECT_TRUE(State::toolbarShortcutTable().contains(toRaw(s))) << toRaw(s);
    }
    EXPECT_EQ(toRaw(FixedToolbarShortcut::eyedropper), "eyedropper");
    EXPECT_EQ(fixedToolbarShortcutFromRaw("Rectangle"), std::nullopt);
    // The reverse does not hold: "finishEditing" is a table key without an enum value.
    EXPECT_EQ(fixedToolbarShortcutFromRaw("finishEditing"), std::nullopt);
}

TEST(SelectionToolbarState, TableHoldsEighteenEntries) {
    const auto& table = State::toolbarShortcutTable();
    // Two more than the sixteen fixed shortcuts.
    EXPECT_EQ(table.size(), 18u);
    // The key is a lower-case z although the text shows Shift+Z. Command is missing from the text
    // because the icon stands for it.
    EXPECT_EQ(table.at("redo"),
              (State::ToolbarShortcut{"z", flag::command | flag::shift, "command", "Shift+Z", {}}));
    EXPECT_EQ(table.at("cancel"), (State::ToolbarShortcut{"\x1b", 0, {}, "ESC", {}}));
    EXPECT_EQ(table.at("finishEditing"), table.at("cancel"));
    EXPECT_EQ(State::defaultPinToolbarShortcut(),
              (State::ToolbarShortcut{"1", flag::command, "command", "1", 18u}));
}

TEST(SelectionToolbarState, ToolbarShortcutForAction) {
    // Differs from the default pin shortcut, which uses "1" and key code 18, so getting it back
    // proves that the argument was used.
    const State::ToolbarShortcut pin{"2", flag::command, "command", "2", 19u};
    EXPECT_EQ(State::toolbarShortcut("pin", pin), pin);
    EXPECT_EQ(State::toolbarShortcut("pin", std::nullopt), std::nullopt);
    // The supplied pin shortcut must not leak to other action names; they get nullopt even when a
    // pin shortcut is given.
    EXPECT_EQ(State::toolbarShortcut("watermark", pin), std::nullopt);
    EXPECT_EQ(State::toolbarShortcut("eraserClearAll", pin), std::nullopt);
    // Return is described by key code 36 as well as by its character, and the character alone is
    // not enough for the matching tested above.
    auto finish = State::toolbarShortcut("finishScrollCapture", std::nullopt);
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->key, "\r");
    EXPECT_EQ(finish->displayText, "Return");
    EXPECT_EQ(finish->keyCode, 36u);
}

TEST(SelectionToolbarState, ToolbarShortcutFromHotKey) {
    // Command alone: the command icon and the bare key name.
    auto restore = State::ToolbarShortcut::fromHotKey(
        defaultShortcut(HotKeyAction::restoreMostRecentlyHiddenPinnedImage));
    EXPECT_EQ(restore, State::defaultPinToolbarShortcut());

    // 256 is the Command bit of the stored mask and turns into the Command event flag. The 768
    // further down is Command plus Shift, 256 + 512.
    auto capture = State::ToolbarShortcut::fromHotKey({50, 256});
    EXPECT_EQ(capture, (State::ToolbarShortcut{"`", flag::command, "command", "`", 50u}));

    // Any other combination: no icon, the full display text.
    auto full = State::ToolbarShortcut::fromHotKey({18, 768});
    EXPECT_EQ(full, (State::ToolbarShortcut{"1", flag::command | flag::shift, {}, "Ctrl+Shift+1", 18u}));

    // A key without a one-character name has an empty key; Command alone shows its name.
    auto space = State::ToolbarShortcut::fromHotKey({49, 256});
    EXPECT_EQ(space, (State::ToolbarShortcut{"", flag::command, "command", "Space", 49u}));
    // Code 200 has no name. The hot key's own display text would read "Key 200" here, but the
    // toolbar text stays empty and just the icon remains.
    auto unknown = State::ToolbarShortcut::fromHotKey({200, 256});
    EXPECT_EQ(unknown.displayText, "");
    EXPECT_EQ(unknown.iconName, "command");
}

TEST(SelectionToolbarState, KeyCharacters) {
    // 65536 is one more than 16 bits can hold. Such codes must be refused and not cut down:
    // truncated to 16 bits it would become 0, which is the code of the letter A.
    EXPECT_EQ(State::keyCharacters(65536), std::nullopt);
    EXPECT_EQ(State::keyCharacters(0xFFFFFFFFu), std::nullopt);
    // Without a display the US layout answers.
    EXPECT_EQ(State::keyCharacters(platform::vk::S), "s");
    EXPECT_EQ(State::keyCharacters(platform::vk::Grave), "`");
}

}  // namespace
}  // namespace tarnix
