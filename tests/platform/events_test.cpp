/*
 * Checks how Qt events and raw X11 key codes become the platform's own key, mouse and scroll
 * records: key codes, characters, modifier flags, click counts, y-up locations and scroll deltas.
 * The fixture keeps one QGuiApplication for the suite, and small helpers build a Qt event and
 * convert it in one step. The click test passes one ClickCounter through successive conversions,
 * so the order and timestamps of its calls are part of what it tests. The Qt and X11 key paths are
 * held to the same virtual key codes and modifier pairing.
 */
#include "platform/ui/events.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <cstdlib>
#include <memory>

#include "platform/x11/key_codes.h"

namespace tp = tarnix::platform;
namespace vk = tarnix::platform::vk;
namespace flag = tarnix::platform::modifier_flag;

namespace {

// The application is created once for the suite and destroyed after its last test, because Qt
// allows only one application object at a time and the screen and style hints read below depend on
// it.
class EventsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ::unsetenv("DISPLAY");  // key characters from the US layout, whatever the desktop's
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() { app_.reset(); }

    // The X11 code travels as the event's native scan code; the native virtual key and native
    // modifiers stay 0, so a conversion can draw only on the scan code, Qt key, modifiers, text
    // and repeat flag.
    static tp::KeyEvent key(quint32 x11Code, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                            bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, x11Code, 0, 0, text, repeat);
        return tp::keyEventFromQt(event);
    }

    // QGuiApplication keeps a reference to argc and goes on using argv, so these must outlive app_
    // and cannot be locals of SetUpTestSuite.
    static inline int argc_ = 1;
    static inline char arg0_[] = "events_test";
    static inline char* argv_[2] = {arg0_, nullptr};
    static inline std::unique_ptr<QGuiApplication> app_;
};

// Single modifiers are checked first, then a pair, which shows that the flags combine by OR; no
// modifier gives 0.
TEST_F(EventsTest, ModifiersPairCtrlWithCommandAltWithOptionSuperWithControl) {
    struct Case {
        Qt::KeyboardModifiers qt;
        uint64_t flags;
    };
    const Case cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ControlModifier, flag::command},
        {Qt::AltModifier, flag::option},
        {Qt::MetaModifier, flag::control},
        {Qt::ShiftModifier, flag::shift},
        {Qt::KeypadModifier, flag::numericPad},
        {Qt::ControlModifier | Qt::ShiftModifier, flag::command | flag::shift},
    };
    for (const auto& c : cases) EXPECT_EQ(tp::modifierFlagsFromQt(c.qt.toInt()), c.flags);
}

TEST_F(EventsTest, KeyRecordsUseTheX11KeyCodeAndTheKeysOwnCharacters) {
    // text is what the Qt event delivers, characters what the record must hold. They differ where
    // Ctrl changes the text. Despite its name, ignoringModifiers still honours Shift: Shift+a
    // expects "A", not "a".
    struct Case {
        const char* name;
        quint32 x11;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        QString text;
        uint16_t keyCode;
        const char* characters;
        const char* ignoringModifiers;
    };
    const Case cases[] = {
        {"Escape", 9, Qt::Key_Escape, Qt::NoModifier, "\x1b", vk::Escape, "\x1b", "\x1b"},
        {"a", 38, Qt::Key_A, Qt::NoModifier, "a", vk::A, "a", "a"},
        {"Shift+a", 38, Qt::Key_A, Qt::ShiftModifier, "A", vk::A, "A", "A"},
        // X11 turns Ctrl+A into a control character; the record keeps "a".
        {"Ctrl+a", 38, Qt::Key_A, Qt::ControlModifier, "\x01", vk::A, "a", "a"},
        {"Ctrl+Shift+1", 10, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "", vk::One, "!", "!"},
        {"Alt+z", 52, Qt::Key_Z, Qt::AltModifier, "z", vk::Z, "z", "z"},
        {"Ctrl+grave", 49, Qt::Key_QuoteLeft, Qt::ControlModifier, "`", vk::Grave, "`", "`"},
        {"keypad Enter", 104, Qt::Key_Enter, Qt::KeypadModifier, "\r", vk::KeypadEnter, "\r", "\r"},
        {"Return", 36, Qt::Key_Return, Qt::NoModifier, "\r", vk::Return, "\r", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = key(c.x11, c.qtKey, c.modifiers, c.text);
        EXPECT_EQ(record.keyCode, c.keyCode);
        EXPECT_EQ(record.characters, c.characters);
        EXPECT_EQ(record.charactersIgnoringModifiers, c.ignoringModifiers);
        // The flags still report Ctrl even where the characters have been freed of its effect.
        EXPECT_EQ(record.modifierFlags, tp::modifierFlagsFromQt(c.modifiers.toInt()));
    }
}

// With a scan code of 0 the Qt key decides the result.
TEST_F(EventsTest, KeyWithoutAScanCodeFallsBackToItsQtKey) {
    EXPECT_EQ(key(0, Qt::Key_Left, Qt::NoModifier, "").keyCode, vk::LeftArrow);
    EXPECT_EQ(key(0, Qt::Key_F12, Qt::NoModifier, "").keyCode, vk::F12);
    // The names cross over here: Backspace is vk::Delete, while the Delete key is
    // vk::ForwardDelete.
    EXPECT_EQ(key(0, Qt::Key_Backspace, Qt::NoModifier, "\b").keyCode, vk::Delete);
    EXPECT_EQ(key(0, Qt::Key_Delete, Qt::NoModifier, "").keyCode, vk::ForwardDelete);
    // Qt::Key_5 stands for both the digit row and the keypad, so the keypad modifier has to pick
    // between them.
    EXPECT_EQ(key(0, Qt::Key_5, Qt::KeypadModifier, "5").keyCode, vk::Keypad5);
    EXPECT_EQ(key(0, Qt::Key_5, Qt::NoModifier, "5").keyCode, vk::Five);
    // A key with no mapping leaves keyCode empty, so code reading it must handle the missing
    // value.
    auto unknown = key(0, Qt::Key_Launch0, Qt::NoModifier, "");
    EXPECT_FALSE(unknown.keyCode.has_value());
    // A scan code of a key outside the table with a known Qt key still maps.
    EXPECT_EQ(key(8 + 29, Qt::Key_C, Qt::NoModifier, "c").keyCode, vk::C);
}

TEST_F(EventsTest, X11KeyEventsUseTheSameTableAndModifierPairing) {
    // State bits: Shift 1, Lock 2, Control 4, Mod1 8, Mod4 64.
    EXPECT_EQ(tp::modifierFlagsFromX11State(4 | 1), flag::command | flag::shift);
    EXPECT_EQ(tp::modifierFlagsFromX11State(8), flag::option);
    EXPECT_EQ(tp::modifierFlagsFromX11State(64), flag::control);
    EXPECT_EQ(tp::modifierFlagsFromX11State(2 | 16), flag::capsLock);  // Mod2 (Num Lock) is dropped

    // No Qt key or text is given on this path, so the characters follow from the key code and
    // state alone: code 49 with Control gives "`", and code 10 with Control and Shift gives "!".
    // The timestamp passes through unscaled.
    auto ctrlGrave = tp::keyEventFromX11(49, 4, false, 3.5);
    EXPECT_EQ(ctrlGrave.keyCode, vk::Grave);
    EXPECT_EQ(ctrlGrave.modifierFlags, flag::command);
    EXPECT_EQ(ctrlGrave.characters, "`");
    EXPECT_DOUBLE_EQ(ctrlGrave.timestamp, 3.5);

    auto shiftOne = tp::keyEventFromX11(10, 4 | 1, true, 0);
    EXPECT_EQ(shiftOne.keyCode, vk::One);
    EXPECT_EQ(shiftOne.characters, "!");
    EXPECT_EQ(shiftOne.charactersIgnoringModifiers, "!");
    EXPECT_TRUE(shiftOne.isARepeat);

    // X11 key codes are the Linux kernel's plus 8, hence 8 + 29. Pressed alone, this key gives no
    // virtual key code.
    EXPECT_FALSE(tp::keyEventFromX11(8 + 29, 0, false, 0).keyCode.has_value());  // left Ctrl itself
}

// Qt timestamps are in milliseconds and the record's in seconds, so 12'500 becomes 12.5.
TEST_F(EventsTest, RepeatAndTimestampAreCarried) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a", true);
    event.setTimestamp(12'500);
    auto record = tp::keyEventFromQt(event);
    EXPECT_TRUE(record.isARepeat);
    EXPECT_DOUBLE_EQ(record.timestamp, 12.5);
}

// One point serves as local, scene and global position, and the window height is fixed at 600 for
// the y flip. The caller owns clicks, so successive calls share its click history.
tp::MouseEvent mouse(tp::ClickCounter& clicks, QEvent::Type type, QPointF scene, Qt::MouseButton button,
                     Qt::MouseButtons buttons, quint64 timestampMs,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, scene, scene, scene, button, buttons, modifiers);
    event.setTimestamp(timestampMs);
    return tp::mouseEventFromQt(event, 600, clicks);
}

TEST_F(EventsTest, MouseLocationsAreYUpInTheWindowAndOnTheScreen) {
    tp::ClickCounter clicks;
    // The offscreen platform has one screen at Qt's origin; its height is the flip base.
    const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    auto record = mouse(clicks, QEvent::MouseButtonPress, {10, 100}, Qt::RightButton, Qt::RightButton, 2'000,
                        Qt::ControlModifier);
    // The window flip gives 600 - 100 = 500, while the screen flip on the next line starts from
    // the screen's height.
    EXPECT_EQ(record.locationInWindow, tp::Point(10, 500));
    EXPECT_EQ(record.locationOnScreen, tp::Point(10, screenHeight - 100));
    EXPECT_EQ(record.button, tp::MouseButton::right);
    EXPECT_EQ(record.buttonNumber, 1);
    EXPECT_EQ(record.modifierFlags, flag::command);
    EXPECT_DOUBLE_EQ(record.timestamp, 2.0);
    EXPECT_EQ(record.clickCount, 1);
}

TEST_F(EventsTest, ClicksCountWithinTheIntervalAndDistanceOfOneButton) {
    tp::ClickCounter clicks;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // On a press Qt lists the pressed button among the held ones too, so button fills both
    // arguments.
    auto press = [&](QPointF at, quint64 t, Qt::MouseButton button = Qt::LeftButton) {
        return mouse(clicks, QEvent::MouseButtonPress, at, button, button, t).clickCount;
    };
    // A release reports the count of the press it ends and does not add to it. No button is held
    // any more, hence NoButton.
    auto release = [&](QPointF at, quint64 t) {
        return mouse(clicks, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, t).clickCount;
    };
    // Each += moves t on, while the releases use t + 10 and leave it alone, so gaps run from press
    // to press. With an interval of 400 the first four presses fall at 10'000, 10'200, 10'400 and
    // 10'850; the last gap of 450 restarts the count.
    quint64 t = 10'000;
    EXPECT_EQ(press({50, 50}, t), 1);
    EXPECT_EQ(release({50, 50}, t + 10), 1);
    EXPECT_EQ(press({51, 50}, t += interval / 2), 2);
    EXPECT_EQ(press({51, 51}, t += interval / 2), 3);
    EXPECT_EQ(release({51, 51}, t + 10), 3);
    EXPECT_EQ(press({51, 51}, t += interval + 50), 1);        // too late
    EXPECT_EQ(press({90, 51}, t += 10), 1);                   // too far
    // Place and time would still fit, but the right button begins at 1 and reaches 2 on its own
    // second press.
    EXPECT_EQ(press({90, 51}, t += 10, Qt::RightButton), 1);  // another button
    EXPECT_EQ(press({90, 51}, t += 10, Qt::RightButton), 2);
    // A move is no click and reports 0, even shortly after a press nearby.
    EXPECT_EQ(mouse(clicks, QEvent::MouseMove, {95, 55}, Qt::NoButton, Qt::NoButton, t += 10).clickCount, 0);
}

TEST_F(EventsTest, WheelDeltasAreLinesOrPrecisePointsWithTheirPhase) {
    // Qt's angle delta counts 120 per wheel notch, so with no pixel delta -120 and 240 become -1
    // and 2 lines. Shift shows up only as a flag and does not swap the axes.
    QWheelEvent notch({5, 10}, {5, 10}, QPoint(), QPoint(-120, 240), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    auto lines = tp::scrollWheelEventFromQt(notch, 300);
    EXPECT_FALSE(lines.hasPreciseScrollingDeltas);
    EXPECT_DOUBLE_EQ(lines.deltaX, -1);
    EXPECT_DOUBLE_EQ(lines.deltaY, 2);  // turned away from the user: toward the top
    EXPECT_EQ(lines.phase, tp::ScrollPhase::none);
    EXPECT_EQ(lines.locationInWindow, tp::Point(5, 290));
    EXPECT_EQ(lines.modifierFlags, flag::shift);

    // Both deltas are set here and the pixel delta wins: 3 and -7 come through unscaled, not 24 /
    // 120 = 0.2 lines.
    QWheelEvent touchpad({5, 10}, {5, 10}, QPoint(3, -7), QPoint(24, -56), Qt::NoButton, Qt::NoModifier,
                         Qt::ScrollUpdate, false);
    auto precise = tp::scrollWheelEventFromQt(touchpad, 300);
    EXPECT_TRUE(precise.hasPreciseScrollingDeltas);
    EXPECT_DOUBLE_EQ(precise.deltaX, 3);
    EXPECT_DOUBLE_EQ(precise.deltaY, -7);
    EXPECT_EQ(precise.phase, tp::ScrollPhase::changed);
}

}  // namespace
