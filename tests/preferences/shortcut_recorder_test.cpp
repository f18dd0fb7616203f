/*
 * Drives the shortcut recorder with synthetic Qt events and checks what it reports through its
 * callbacks. Each recording starts with beginRecording(); the next usable key press ends it and is
 * handed over as a key code plus modifier mask, while a loss of focus ends it as a cancel. The
 * control reports a combination without adopting it, so its label and clear button keep following
 * the shortcut given at construction.
 */
#include "preferences/shortcut_recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/x11/key_codes.h"
#include "preferences_test_support.h"

namespace tarnix {
namespace {

namespace vk = platform::vk;
using platform::hotkey_mask::command;
using platform::hotkey_mask::control;
using platform::hotkey_mask::option;
using platform::hotkey_mask::shift;

// Builds a control that already holds a shortcut and logs its callbacks. The lambdas capture this,
// so a Recorder has to stay at the address where it was constructed.
struct Recorder {
    Recorder() : control(std::string("Ctrl+`"), "Record Shortcut", "Press shortcut…", "Clear Shortcut") {
        control.onRecorded = [this](const HotKeySettings& combination) { recorded.push_back(combination); };
        control.onCancel = [this] { ++cancels; };
        control.onClear = [this] { ++clears; };
    }
    ShortcutRecorderButton& button() { return *control.recorderButton(); }
    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack and its effects can be checked as soon as press returns.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&button(), &event);
    }

    ShortcutRecorderControl control;
    std::vector<HotKeySettings> recorded;
    int cancels = 0;
    int clears = 0;
};

class ShortcutRecorderTest : public ::testing::Test {
  protected:
    // Qt requires an application object before any widget is constructed, and the tests build
    // their widgets in their bodies.
    void SetUp() override { test::ensureApplication(); }
};

TEST_F(ShortcutRecorderTest, RecordsTheNextCombinationWithItsModifiers) {
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        HotKeySettings expected;
    };
    // Qt modifiers map to mask bits by role, not by name: Ctrl becomes command, Alt becomes option
    // and Super (Meta) becomes control. Escape, Return and Tab are in the table because they must
    // be recorded like other keys instead of cancelling, confirming or moving focus.
    const Row rows[] = {
        {"Ctrl+Alt+K", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, {vk::K, command | option}},
        {"Ctrl+`", Qt::Key_QuoteLeft, Qt::ControlModifier, {vk::Grave, command}},
        {"Super+Shift+1", Qt::Key_1, Qt::MetaModifier | Qt::ShiftModifier, {vk::One, control | shift}},
        {"K alone", Qt::Key_K, Qt::NoModifier, {vk::K, 0}},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, {vk::Escape, 0}},
        {"Return", Qt::Key_Return, Qt::NoModifier, {vk::Return, 0}},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {vk::Tab, 0}},
        {"F5", Qt::Key_F5, Qt::NoModifier, {vk::F5, 0}},
    };
    for (const Row& row : rows) {
        // A fresh recorder per row keeps the expected count at exactly one.
        Recorder recorder;
        recorder.button().beginRecording();
        ASSERT_TRUE(recorder.button().isRecording()) << row.name;
        recorder.press(row.key, row.modifiers);
        EXPECT_FALSE(recorder.button().isRecording()) << row.name;
        ASSERT_EQ(recorder.recorded.size(), 1u) << row.name;
        EXPECT_EQ(recorder.recorded[0], row.expected) << row.name;
        // The old label returns even after K was recorded, because showing the new shortcut is
        // left to whoever receives onRecorded.
        EXPECT_EQ(recorder.button().text(), "Ctrl+`") << row.name;
    }
}

// A modifier press must leave the recording open, otherwise Ctrl+K would end at Ctrl before K
// arrives. A key with no code in the table, here volume up, is ignored in the same way.
TEST_F(ShortcutRecorderTest, ModifiersAloneAndKeysWithoutCodeRecordNothing) {
    Recorder recorder;
    recorder.button().beginRecording();
    EXPECT_EQ(recorder.button().text(), "Press shortcut…");
    recorder.press(Qt::Key_Shift, Qt::ShiftModifier);
    recorder.press(Qt::Key_Control, Qt::ControlModifier);
    recorder.press(Qt::Key_Alt, Qt::AltModifier | Qt::ControlModifier);
    recorder.press(Qt::Key_Meta, Qt::MetaModifier);
    recorder.press(Qt::Key_VolumeUp, Qt::NoModifier);
    EXPECT_TRUE(recorder.recorded.empty());
    EXPECT_TRUE(recorder.button().isRecording());
}

TEST_F(ShortcutRecorderTest, IdleButtonPassesKeysOn) {
    Recorder recorder;
    recorder.press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(recorder.recorded.empty());
    EXPECT_FALSE(recorder.button().isRecording());
}

TEST_F(ShortcutRecorderTest, LosingFocusCancelsTheRecording) {
    Recorder recorder;
    recorder.button().beginRecording();
    // Sending the event directly avoids depending on a window that really holds the focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&recorder.button(), &focusOut);
    EXPECT_FALSE(recorder.button().isRecording());
    EXPECT_EQ(recorder.cancels, 1);
    EXPECT_EQ(recorder.button().text(), "Ctrl+`");
    // A key arriving after the cancel must not be taken as the late end of that recording.
    recorder.press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(recorder.recorded.empty());
}

TEST_F(ShortcutRecorderTest, ClearButtonHidesWhileRecordingAndObeysTheControlState) {
    Recorder recorder;
    // isVisible() is true only when the parents are shown too, so without show() the first check
    // would fail and the hidden check would prove nothing.
    recorder.control.show();
    EXPECT_TRUE(recorder.control.clearButton()->isVisible());
    recorder.button().beginRecording();
    EXPECT_FALSE(recorder.control.clearButton()->isVisible());
    recorder.press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(recorder.control.clearButton()->isVisible());

    recorder.control.clearButton()->click();
    EXPECT_EQ(recorder.clears, 1);
    // Disabling the control must reach both children: the click leaves clears at 1 and
    // beginRecording() is refused.
    recorder.control.setEnabled(false);
    recorder.control.clearButton()->click();
    recorder.button().beginRecording();
    EXPECT_EQ(recorder.clears, 1);
    EXPECT_FALSE(recorder.button().isRecording());
}

TEST_F(ShortcutRecorderTest, WithoutShortcutShowsThePlaceholderAndNoClearButton) {
    ShortcutRecorderControl blank(std::nullopt, "Record Shortcut", "Press shortcut…", "Clear Shortcut");
    blank.show();
    EXPECT_EQ(blank.recorderButton()->text(), "Record Shortcut");
    EXPECT_TRUE(blank.recorderButton()->usesPlaceholderStyle());
    EXPECT_FALSE(blank.clearButton()->isVisible());
    blank.recorderButton()->beginRecording();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QApplication::sendEvent(blank.recorderButton(), &press);
    // Still hidden after the key press, since the control was built without a shortcut and does
    // not take over the pressed one.
    EXPECT_FALSE(blank.clearButton()->isVisible());
}

}  // namespace
}  // namespace tarnix
