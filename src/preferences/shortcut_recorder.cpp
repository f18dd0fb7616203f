/*
 * Turns a click into a recorded key combination and reports it through callbacks. The button
 * alternates between its idle title and a recording state: beginRecording takes focus and the
 * keyboard, event diverts key presses to takeKeyPress, and the state ends either in
 * finishRecording or, when focus leaves, in a cancel. The surrounding control relays these
 * outcomes to its owner and overlays the clear button. Neither class changes the shown shortcut
 * itself, so a new one appears only when the owner builds a new control.
 */
#include "preferences/shortcut_recorder.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>

#include "platform/ui/events.h"
#include "preferences/preferences_page_layout.h"

namespace tarnix {

namespace {

constexpr int kControlWidth = 258;
constexpr int kControlHeight = 42;
constexpr int kClearButtonSize = 24;
constexpr int kClearButtonInset = 8;

QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ShortcutRecorderButton::ShortcutRecorderButton(QString idleTitle, bool usesPlaceholderStyle)
    : idleTitle_(std::move(idleTitle)), usesPlaceholderStyle_(usesPlaceholderStyle) {
    setObjectName("shortcutRecorderButton");
    setFocusPolicy(Qt::StrongFocus);
    applyTitle(idleTitle_, usesPlaceholderStyle_);
    connect(this, &QPushButton::clicked, this, [this] { beginRecording(); });
}

void ShortcutRecorderButton::applyTitle(const QString& title, bool placeholderStyle) {
    setText(title);
    setFont(preferences_layout::fontOf(16, placeholderStyle ? QFont::Normal : QFont::DemiBold));
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, placeholderStyle ? preferences_layout::secondaryLabelColor()
                                                            : preferences_layout::labelColor());
    setPalette(palette);
}

void ShortcutRecorderButton::beginRecording() {
    // A second call while recording is ignored, so the state change is reported once per
    // recording.
    if (!QPushButton::isEnabled() || isRecording_) return;
    isRecording_ = true;
    applyTitle(recordingTitle, true);
    if (onRecordingStateChange) onRecordingStateChange(true);
    // Losing focus is what cancels a recording, so the button must hold focus first, even when
    // started from code rather than a click.
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
}

bool ShortcutRecorderButton::event(QEvent* event) {
    if (isRecording_) {
        // Every combination is the recorder's while it records: no shortcut of the window,
        // no focus change by Tab, no click by Space or Return.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the combination as an ordinary KeyPress,
            // which the next branch takes.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            takeKeyPress(static_cast<const QKeyEvent&>(*event));
            return true;
        }
    }
    return QPushButton::event(event);
}

void ShortcutRecorderButton::takeKeyPress(const QKeyEvent& event) {
    const std::optional<HotKeySettings> combination =
        HotKeySettings::fromEvent(platform::keyEventFromQt(event));
    // Without a combination the recording and the grab simply continue, and the next press is
    // tried.
    if (combination) finishRecording(*combination);
}

void ShortcutRecorderButton::finishRecording(const HotKeySettings& combination) {
    // Recording ends before the callback runs: a dialog opened by onRecorded then finds the
    // keyboard released, and the focus it takes away is not mistaken for a cancel.
    endRecording();
    if (onRecorded) onRecorded(combination);
}

void ShortcutRecorderButton::endRecording() {
    isRecording_ = false;
    releaseKeyboard();
    applyTitle(idleTitle_, usesPlaceholderStyle_);
    if (onRecordingStateChange) onRecordingStateChange(false);
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent* event) {
    if (isRecording_) {
        endRecording();
        if (onCancel) onCancel();
    }
    // The base handler still runs on this button after onCancel, so onCancel must not delete it
    // synchronously; the shortcuts page defers its rebuild for this.
    QPushButton::focusOutEvent(event);
}

ShortcutRecorderControl::ShortcutRecorderControl(const std::optional<std::string>& shortcutText,
                                                 const QString& placeholder, const QString& recordingTitle,
                                                 const QString& clearTitle)
    : recorderButton_(
          new ShortcutRecorderButton(shortcutText ? toQString(*shortcutText) : placeholder, !shortcutText)),
      clearButton_(new QPushButton),
      hasShortcut_(shortcutText.has_value()) {
    setObjectName("shortcutRecorderControl");
    setFixedSize(kControlWidth, kControlHeight);
    recorderButton_->setParent(this);
    recorderButton_->recordingTitle = recordingTitle;
    // The control's callback is looked up when the event happens, so owners may assign it after
    // construction.
    recorderButton_->onRecorded = [this](const HotKeySettings& combination) {
        if (onRecorded) onRecorded(combination);
    };
    recorderButton_->onCancel = [this] {
        if (onCancel) onCancel();
    };
    recorderButton_->onRecordingStateChange = [this](bool recording) {
        clearButton_->setVisible(!recording && hasShortcut_);
    };

    clearButton_->setParent(this);
    clearButton_->setObjectName("shortcutClearButton");
    QIcon icon = QIcon::fromTheme("edit-clear");
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_LineEditClearButton);
    clearButton_->setIcon(icon);
    clearButton_->setFlat(true);
    clearButton_->setToolTip(clearTitle);
    clearButton_->setAccessibleName(clearTitle);
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->setFixedSize(kClearButtonSize, kClearButtonSize);
    clearButton_->setVisible(hasShortcut_);
    // The recorder fills the whole control, so the clear button has to be stacked above it to be
    // seen and clicked.
    clearButton_->raise();
    connect(clearButton_, &QPushButton::clicked, this, [this] { clearShortcut(); });
}

// Hides the non-virtual QWidget::setEnabled, so a call through a QWidget pointer does not reach it
// or update isEnabled_.
void ShortcutRecorderControl::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    recorderButton_->setEnabled(enabled);
    clearButton_->setEnabled(enabled);
}

void ShortcutRecorderControl::resizeEvent(QResizeEvent*) {
    recorderButton_->setGeometry(rect());
    // At 258 by 42 this gives x = 258 - 8 - 24 = 226 and y = (42 - 24) / 2 = 9.
    clearButton_->move(width() - kClearButtonInset - kClearButtonSize, (height() - kClearButtonSize) / 2);
}

void ShortcutRecorderControl::clearShortcut() {
    if (isEnabled_ && hasShortcut_ && onClear) onClear();
}

}  // namespace tarnix
