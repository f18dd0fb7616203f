#pragma once
// The shortcut recorder of the shortcuts page: a large button that shows an action's
// shortcut and, once clicked, takes the next key combination pressed, with a small clear
// button above its trailing end.
//
// While it records, the button holds the keyboard grab of the display. On X11 a combination
// that any client has grabbed (tarnix's own global hot keys included) goes to that client
// and never reaches the focused window; the grab holds every such passive grab off, so the
// global hot keys are suspended for exactly the time of the recording and the combination
// reaches the recorder whoever holds it. The grab ends with the recording.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "settings/hot_key_settings.h"

class QKeyEvent;

namespace tarnix {

class ShortcutRecorderButton final : public QPushButton {
    Q_OBJECT

  public:
    ShortcutRecorderButton(QString idleTitle, bool usesPlaceholderStyle);

    QString recordingTitle = QStringLiteral("Press shortcut…");
    std::function<void(const HotKeySettings&)> onRecorded;
    std::function<void()> onCancel;
    std::function<void(bool recording)> onRecordingStateChange;

    bool isRecording() const { return isRecording_; }
    bool usesPlaceholderStyle() const { return usesPlaceholderStyle_; }
    void beginRecording();

  protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void applyTitle(const QString& title, bool placeholderStyle);
    // A key press while recording: a combination ends the recording; a modifier alone, or a
    // key without a virtual key code, records nothing.
    void takeKeyPress(const QKeyEvent& event);
    void finishRecording(const HotKeySettings& combination);
    void endRecording();

    QString idleTitle_;
    bool usesPlaceholderStyle_;
    bool isRecording_ = false;
};

class ShortcutRecorderControl final : public QWidget {
    Q_OBJECT

  public:
    ShortcutRecorderControl(const std::optional<std::string>& shortcutText, const QString& placeholder,
                            const QString& recordingTitle, const QString& clearTitle);

    std::function<void(const HotKeySettings&)> onRecorded;
    std::function<void()> onCancel;
    std::function<void()> onClear;

    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    bool hasShortcut() const { return hasShortcut_; }
    ShortcutRecorderButton* recorderButton() const { return recorderButton_; }
    QPushButton* clearButton() const { return clearButton_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void clearShortcut();

    bool isEnabled_ = true;
    ShortcutRecorderButton* recorderButton_;
    QPushButton* clearButton_;
    bool hasShortcut_;
};

}  // namespace tarnix
