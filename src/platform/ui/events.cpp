/*
 * Translates Qt's key, mouse and wheel events, and raw X11 key codes, into plain records with one
 * set of key codes, modifier flags and y-up window coordinates. For Qt key events the native scan
 * code is tried first and a table of Qt keys second. Mouse conversion depends on a ClickCounter
 * that the caller keeps between events: presses advance it, drags and releases read it.
 * LocalKeyDownMonitor uses the same key conversion inside an event filter on the application
 * object and hands the record to its handler before the widget sees the key.
 */
#include "platform/ui/events.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <array>
#include <cmath>

#include "platform/core/screen.h"
#include "platform/ui/window.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {

namespace {

// Keys whose Qt key names one physical key, for events without a native scan code
// (synthesised events, other platform plugins). Keypad keys carry Qt::KeypadModifier.
struct QtKeyPair {
    int qtKey;
    uint16_t virtualKey;
    // Part of the lookup, not a result: Qt::Key_0 with false is vk::Zero, with true vk::Keypad0.
    bool keypad;
};

// Searched from the top; the Qt key and the keypad flag must both match. Qt::Key_Enter is listed
// with both flags so that it is found either way, and Backtab, which Qt reports for Shift+Tab,
// maps to the Tab key. The names cross over for deletion: Backspace is vk::Delete and Qt's Delete
// is vk::ForwardDelete.
constexpr std::array kQtKeys = {
    QtKeyPair{Qt::Key_A, vk::A, false},
    QtKeyPair{Qt::Key_B, vk::B, false},
    QtKeyPair{Qt::Key_C, vk::C, false},
    QtKeyPair{Qt::Key_D, vk::D, false},
    QtKeyPair{Qt::Key_E, vk::E, false},
    QtKeyPair{Qt::Key_F, vk::F, false},
    QtKeyPair{Qt::Key_G, vk::G, false},
    QtKeyPair{Qt::Key_H, vk::H, false},
    QtKeyPair{Qt::Key_I, vk::I, false},
    QtKeyPair{Qt::Key_J, vk::J, false},
    QtKeyPair{Qt::Key_K, vk::K, false},
    QtKeyPair{Qt::Key_L, vk::L, false},
    QtKeyPair{Qt::Key_M, vk::M, false},
    QtKeyPair{Qt::Key_N, vk::N, false},
    QtKeyPair{Qt::Key_O, vk::O, false},
    QtKeyPair{Qt::Key_P, vk::P, false},
    QtKeyPair{Qt::Key_Q, vk::Q, false},
    QtKeyPair{Qt::Key_R, vk::R, false},
    QtKeyPair{Qt::Key_S, vk::S, false},
    QtKeyPair{Qt::Key_T, vk::T, false},
    QtKeyPair{Qt::Key_U, vk::U, false},
    QtKeyPair{Qt::Key_V, vk::V, false},
    QtKeyPair{Qt::Key_W, vk::W, false},
    QtKeyPair{Qt::Key_X, vk::X, false},
    QtKeyPair{Qt::Key_Y, vk::Y, false},
    QtKeyPair{Qt::Key_Z, vk::Z, false},
    QtKeyPair{Qt::Key_0, vk::Zero, false},
    QtKeyPair{Qt::Key_1, vk::One, false},
    QtKeyPair{Qt::Key_2, vk::Two, false},
    QtKeyPair{Qt::Key_3, vk::Three, false},
    QtKeyPair{Qt::Key_4, vk::Four, false},
    QtKeyPair{Qt::Key_5, vk::Five, false},
    QtKeyPair{Qt::Key_6, vk::Six, false},
    QtKeyPair{Qt::Key_7, vk::Seven, false},
    QtKeyPair{Qt::Key_8, vk::Eight, false},
    QtKeyPair{Qt::Key_9, vk::Nine, false},
    QtKeyPair{Qt::Key_0, vk::Keypad0, true},
    QtKeyPair{Qt::Key_1, vk::Keypad1, true},
    QtKeyPair{Qt::Key_2, vk::Keypad2, true},
    QtKeyPair{Qt::Key_3, vk::Keypad3, true},
    QtKeyPair{Qt::Key_4, vk::Keypad4, true},
    QtKeyPair{Qt::Key_5, vk::Keypad5, true},
    QtKeyPair{Qt::Key_6, vk::Keypad6, true},
    QtKeyPair{Qt::Key_7, vk::Keypad7, true},
    QtKeyPair{Qt::Key_8, vk::Keypad8, true},
    QtKeyPair{Qt::Key_9, vk::Keypad9, true},
    QtKeyPair{Qt::Key_Period, vk::KeypadDecimal, true},
    QtKeyPair{Qt::Key_Asterisk, vk::KeypadMultiply, true},
    QtKeyPair{Qt::Key_Plus, vk::KeypadPlus, true},
    QtKeyPair{Qt::Key_Minus, vk::KeypadMinus, true},
    QtKeyPair{Qt::Key_Slash, vk::KeypadDivide, true},
    QtKeyPair{Qt::Key_Equal, vk::KeypadEquals, true},
    QtKeyPair{Qt::Key_Enter, vk::KeypadEnter, true},
    QtKeyPair{Qt::Key_Enter, vk::KeypadEnter, false},
    QtKeyPair{Qt::Key_QuoteLeft, vk::Grave, false},
    QtKeyPair{Qt::Key_Minus, vk::Minus, false},
    QtKeyPair{Qt::Key_Equal, vk::Equal, false},
    QtKeyPair{Qt::Key_BracketLeft, vk::LeftBracket, false},
    QtKeyPair{Qt::Key_BracketRight, vk::RightBracket, false},
    QtKeyPair{Qt::Key_Backslash, vk::Backslash, false},
    QtKeyPair{Qt::Key_Semicolon, vk::Semicolon, false},
    QtKeyPair{Qt::Key_Apostrophe, vk::Quote, false},
    QtKeyPair{Qt::Key_Comma, vk::Comma, false},
    QtKeyPair{Qt::Key_Period, vk::Period, false},
    QtKeyPair{Qt::Key_Slash, vk::Slash, false},
    QtKeyPair{Qt::Key_Space, vk::Space, false},
    QtKeyPair{Qt::Key_Return, vk::Return, false},
    QtKeyPair{Qt::Key_Tab, vk::Tab, false},
    QtKeyPair{Qt::Key_Backtab, vk::Tab, false},
    QtKeyPair{Qt::Key_Escape, vk::Escape, false},
    QtKeyPair{Qt::Key_Backspace, vk::Delete, false},
    QtKeyPair{Qt::Key_Delete, vk::ForwardDelete, false},
    QtKeyPair{Qt::Key_Left, vk::LeftArrow, false},
    QtKeyPair{Qt::Key_Right, vk::RightArrow, false},
    QtKeyPair{Qt::Key_Up, vk::UpArrow, false},
    QtKeyPair{Qt::Key_Down, vk::DownArrow, false},
    QtKeyPair{Qt::Key_Home, vk::Home, false},
    QtKeyPair{Qt::Key_End, vk::End, false},
    QtKeyPair{Qt::Key_PageUp, vk::PageUp, false},
    QtKeyPair{Qt::Key_PageDown, vk::PageDown, false},
    QtKeyPair{Qt::Key_F1, vk::F1, false},
    QtKeyPair{Qt::Key_F2, vk::F2, false},
    QtKeyPair{Qt::Key_F3, vk::F3, false},
    QtKeyPair{Qt::Key_F4, vk::F4, false},
    QtKeyPair{Qt::Key_F5, vk::F5, false},
    QtKeyPair{Qt::Key_F6, vk::F6, false},
    QtKeyPair{Qt::Key_F7, vk::F7, false},
    QtKeyPair{Qt::Key_F8, vk::F8, false},
    QtKeyPair{Qt::Key_F9, vk::F9, false},
    QtKeyPair{Qt::Key_F10, vk::F10, false},
    QtKeyPair{Qt::Key_F11, vk::F11, false},
    QtKeyPair{Qt::Key_F12, vk::F12, false},
};

std::optional<uint16_t> virtualKeyFromQtKey(int qtKey, bool keypad) {
    for (const auto& pair : kQtKeys) {
        if (pair.qtKey == qtKey && pair.keypad == keypad) return pair.virtualKey;
    }
    return std::nullopt;
}

// The scan code goes first because it identifies the physical key, while Qt's key follows the
// keyboard layout. With neither source matching, the record's keyCode stays absent.
std::optional<uint16_t> virtualKeyOf(const QKeyEvent& event) {
    if (auto fromScanCode = virtualKeyFromX11(event.nativeScanCode())) return fromScanCode;
    return virtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Text of a key with Ctrl or Super held is a control character on X11 ("\x01" for Ctrl+A);
// the records carry the key's own characters instead, as shortcuts expect.
bool holdsShortcutModifier(uint64_t flags) {
    // Either flag is enough. Here command stands for Ctrl and control for Super; Alt and Shift do
    // not count, so text typed with them is kept.
    return (flags & (modifier_flag::command | modifier_flag::control)) != 0;
}

// Qt's timestamps are in milliseconds: 1500 becomes 1.5.
double seconds(const QInputEvent& event) {
    return static_cast<double>(event.timestamp()) / 1000.0;
}

// Flips Qt's y-down position: in a window 600 high, a y of 100 from the top becomes 500 from the
// bottom. A wrong windowHeight shifts every y by the difference.
Point windowLocation(QPointF scenePosition, double windowHeight) {
    return {scenePosition.x(), windowHeight - scenePosition.y()};
}

// Returns the button together with its number. A move has no button of its own, so one is picked
// from those held down.
std::pair<MouseButton, int> buttonOf(const QMouseEvent& event) {
    Qt::MouseButton button = event.button();
    if (button == Qt::NoButton) {
        // A move: the lowest button held, else the left one.
        const auto held = event.buttons();
        button = Qt::LeftButton;
        // Qt gives each button one bit, left being the lowest, then right, then middle. A drag
        // with left and middle held therefore counts as a left drag.
        for (unsigned bit = 0; bit < 32; ++bit) {
            if (held & Qt::MouseButton(1u << bit)) {
                button = Qt::MouseButton(1u << bit);
                break;
            }
        }
    }
    switch (button) {
        case Qt::LeftButton:
            return {MouseButton::left, 0};
        case Qt::RightButton:
            return {MouseButton::right, 1};
        case Qt::MiddleButton:
            return {MouseButton::other, 2};
        default: {
            int number = 0;
            // The number is the position of the button's bit: Qt's back button is 8, which takes
            // three shifts to reach 1 and so gives 3; the forward button, 16, gives 4.
            for (unsigned value = static_cast<unsigned>(button); value > 1; value >>= 1) ++number;
            return {MouseButton::other, number};
        }
    }
}

ScrollPhase phaseFromQt(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::ScrollBegin:
            return ScrollPhase::began;
        case Qt::ScrollUpdate:
            return ScrollPhase::changed;
        case Qt::ScrollEnd:
            return ScrollPhase::ended;
        case Qt::ScrollMomentum:
            return ScrollPhase::momentum;
        case Qt::NoScrollPhase:
            break;
    }
    return ScrollPhase::none;
}

}  // namespace

// Ctrl becomes command and Super (Meta) becomes control, so shortcuts written for Command answer
// to Ctrl. Qt's modifiers have no bit for Caps Lock, so the result does not report it.
uint64_t modifierFlagsFromQt(int qtModifiers) {
    const Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers::fromInt(qtModifiers);
    uint64_t flags = 0;
    if (modifiers.testFlag(Qt::ControlModifier)) flags |= modifier_flag::command;
    if (modifiers.testFlag(Qt::AltModifier)) flags |= modifier_flag::option;
    if (modifiers.testFlag(Qt::MetaModifier)) flags |= modifier_flag::control;
    if (modifiers.testFlag(Qt::ShiftModifier)) flags |= modifier_flag::shift;
    if (modifiers.testFlag(Qt::KeypadModifier)) flags |= modifier_flag::numericPad;
    return flags;
}

KeyEvent keyEventFromX11(uint32_t x11KeyCode, uint32_t x11State, bool isARepeat, double timestamp) {
    KeyEvent record;
    record.keyCode = virtualKeyFromX11(x11KeyCode);
    record.modifierFlags = modifierFlagsFromX11State(x11State);
    record.isARepeat = isARepeat;
    record.timestamp = timestamp;
    // Without a virtual key there is nothing to look characters up by, and both strings stay
    // empty.
    if (record.keyCode) {
        record.characters = charactersForKey(*record.keyCode, record.modifierFlags);
        // Keeps only Shift and Caps Lock, so the string shows the key as typed without Ctrl, Alt
        // or Super.
        record.charactersIgnoringModifiers = charactersForKey(
            *record.keyCode, record.modifierFlags & (modifier_flag::shift | modifier_flag::capsLock));
    }
    return record;
}

int ClickCounter::press(int buttonNumber, Point locationOnScreen, double timestamp) {
    // Each press is compared with the one before it, not with the first of the series. With an
    // interval of 0.4 s, presses in one place at 10.0, 10.3 and 10.6 count 1, 2, 3, and one at
    // 11.1 starts again at 1. Another button, a larger distance or a timestamp that runs backwards
    // also starts again; exactly the interval or the distance still continues.
    const bool continues = count_ > 0 && buttonNumber == lastButton_ && timestamp >= lastTimestamp_ &&
                           timestamp - lastTimestamp_ <= intervalSeconds &&
                           std::hypot(locationOnScreen.x - lastLocation_.x,
                                      locationOnScreen.y - lastLocation_.y) <= maximumDistance;
    count_ = continues ? count_ + 1 : 1;
    // Stored also when the count restarts, so that this press can begin the next series.
    lastButton_ = buttonNumber;
    lastLocation_ = locationOnScreen;
    lastTimestamp_ = timestamp;
    return count_;
}

// Works out charactersIgnoringModifiers first, since characters is copied from it when Ctrl or
// Super is held.
KeyEvent keyEventFromQt(const QKeyEvent& event) {
    KeyEvent record;
    record.keyCode = virtualKeyOf(event);
    record.modifierFlags = modifierFlagsFromQt(event.modifiers().toInt());
    record.isARepeat = event.isAutoRepeat();
    record.timestamp = seconds(event);
    const std::string text = event.text().toStdString();
    const uint64_t shiftOnly = record.modifierFlags & (modifier_flag::shift | modifier_flag::capsLock);
    if (record.keyCode) {
        record.charactersIgnoringModifiers = charactersForKey(*record.keyCode, shiftOnly);
    }
    // Falls back to Qt's text when the key gave no characters, but not with Ctrl or Super held, as
    // that text may be a control character.
    if (record.charactersIgnoringModifiers.empty() && !holdsShortcutModifier(record.modifierFlags)) {
        record.charactersIgnoringModifiers = text;
    }
    // Ctrl+A has the text "\x01", so the record takes the key's own characters instead. A key
    // without a virtual key code has none to offer and keeps Qt's text even here.
    if (holdsShortcutModifier(record.modifierFlags) && record.keyCode) {
        record.characters = record.charactersIgnoringModifiers;
    } else {
        record.characters = text;
    }
    return record;
}

// The caller passes the same counter for successive events; with a fresh one each time, no double
// click would ever be counted.
MouseEvent mouseEventFromQt(const QMouseEvent& event, double windowHeight, ClickCounter& clicks) {
    MouseEvent record;
    record.locationInWindow = windowLocation(event.scenePosition(), windowHeight);
    record.locationOnScreen = pointFromQt(event.globalPosition());
    record.timestamp = seconds(event);
    record.modifierFlags = modifierFlagsFromQt(event.modifiers().toInt());
    std::tie(record.button, record.buttonNumber) = buttonOf(event);
    // Qt turns the second press of a double click into an event of its own; it is a press.
    if (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick) {
        // Read again at each press, so a changed setting applies at once; 400 ms becomes 0.4.
        // Without a QGuiApplication the counter keeps the limits it has.
        if (auto* hints = qGuiApp != nullptr ? QGuiApplication::styleHints() : nullptr) {
            clicks.intervalSeconds = hints->mouseDoubleClickInterval() / 1000.0;
            clicks.maximumDistance = hints->mouseDoubleClickDistance();
        }
        record.clickCount = clicks.press(record.buttonNumber, record.locationOnScreen, record.timestamp);
    } else if (event.type() == QEvent::MouseMove && event.buttons() == Qt::NoButton) {
        record.clickCount = 0;  // a plain move is no click
    } else {
        // Drags and releases repeat the count of the latest press: the release that ends a double
        // click carries 2.
        record.clickCount = clicks.current();
    }
    return record;
}

ScrollWheelEvent scrollWheelEventFromQt(const QWheelEvent& event, double windowHeight) {
    ScrollWheelEvent record;
    const QPoint pixels = event.pixelDelta();
    // isNull() means that both pixel deltas are zero. Such an event is recorded in lines from the
    // angle, whatever its phase.
    record.hasPreciseScrollingDeltas = !pixels.isNull();
    if (record.hasPreciseScrollingDeltas) {
        record.deltaX = pixels.x();
        record.deltaY = pixels.y();
    } else {
        // angleDelta is in eighths of a degree; one notch of 15 degrees is one line.
        record.deltaX = event.angleDelta().x() / 120.0;
        // 120 units are one notch, so 120 gives 1 line and a finer wheel's step of 30 gives 0.25.
        record.deltaY = event.angleDelta().y() / 120.0;
    }
    record.phase = phaseFromQt(event.phase());
    record.locationInWindow = windowLocation(event.scenePosition(), windowHeight);
    record.modifierFlags = modifierFlagsFromQt(event.modifiers().toInt());
    record.timestamp = seconds(event);
    return record;
}

}  // namespace tarnix::platform

namespace tarnix::platform {

// Installed on the application object, so it is offered events for objects other than widgets too,
// and has to pick out the one delivery that counts. Returning true ends the delivery; false lets
// the event go on.
class LocalKeyDownMonitor::Filter : public QObject {
  public:
    explicit Filter(Handler handler) : handler_(std::move(handler)) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Qt delivers a key press to the native window object before the widget; skipping
        // receivers that are not widgets keeps the handler from getting the same key twice.
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(receiver);
        // A key that a widget ignores travels on to its parents through the filter again;
        // only its first receiver counts: the grabber, else the focus widget, else the window.
        QWidget* first = QWidget::keyboardGrabber();
        if (first == nullptr) first = QApplication::focusWidget();
        if (first == nullptr) first = widget->window();
        // When a focused line edit ignores a key, its parent receives it next; the parent is not
        // the first receiver, so the handler is not asked again.
        if (widget != first) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeated presses arrive here as well, marked by isARepeat. The handler is called
        // without a check, so it must not be empty.
        return handler_(keyEventFromQt(*key), Window::fromWidget(widget));
    }

  private:
    Handler handler_;
};

LocalKeyDownMonitor::LocalKeyDownMonitor(Handler handler)
    : filter_(std::make_unique<Filter>(std::move(handler))) {
    // The application must exist already, or the monitor is never installed and sees no keys. Qt
    // asks the filter installed last first, so a newer monitor that uses a key hides it from the
    // older ones.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(filter_.get());
}

LocalKeyDownMonitor::~LocalKeyDownMonitor() {
    // The application may have been destroyed before the monitor; then there is nothing to remove
    // the filter from.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(filter_.get());
}

// For the press or release of a modifier key itself, with the same pairing as modifierFlagsFromQt:
// the Ctrl key gives command, Meta and either Super key give control. The two must change
// together, or a key and its held state would disagree.
uint64_t modifierFlagOfQtKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift:
            return modifier_flag::shift;
        case Qt::Key_Control:
            return modifier_flag::command;
        case Qt::Key_Alt:
            return modifier_flag::option;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return modifier_flag::control;
        default:
            return 0;
    }
}

}  // namespace tarnix::platform
