#pragma once
// The capture coordinator as the shell sees it: the commands of the hot keys and the status
// menu, and the three notifications the shell connects. The capture subsystem implements it.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/ui/events.h"
#include "settings/app_language.h"

namespace tarnix {

enum class CaptureOverlayMode { region, textRecognition, teachingPen };

// A pinned image window the user hid, as the restore hot key brings it back.
class HiddenPinnedWindow {
  public:
    virtual ~HiddenPinnedWindow() = default;
    // Shows the window again without animation and without activating the application.
    virtual void orderFrontWithoutAnimation() = 0;
};

class CaptureCoordinating {
  public:
    virtual ~CaptureCoordinating() = default;

    // Ignored while another capture is active.
    virtual void startCapture(CaptureOverlayMode mode) = 0;
    virtual void startFullScreenCapture() = 0;
    virtual void toggleTeachingPen() = 0;
    virtual void applyLanguage(AppLanguage language) = 0;

    // Key combinations pressed inside the overlays that the shortcut bubble is to show.
    virtual void setShortcutFeedbackDidRequest(std::function<void(const platform::KeyEvent&)> handler) = 0;
    virtual void setCaptureOverlayDidPresent(std::function<void()> handler) = 0;
    virtual void setCaptureSessionDidEnd(std::function<void()> handler) = 0;

    // Whether a capture overlay is open now.
    virtual bool hasOverlayWindow() const = 0;
    // The pinned window hidden last, cleared by taking it; none when none was hidden.
    virtual std::shared_ptr<HiddenPinnedWindow> takeMostRecentlyHiddenPinnedWindow() = 0;
    // The application is about to terminate: proceed runs once a long capture being written to
    // its PNG is done, at the latest after grace (the write then stops and leaves nothing behind);
    // at once when nothing is written.
    virtual void finishSavingBeforeExit(std::chrono::milliseconds grace, std::function<void()> proceed) = 0;
};

}  // namespace tarnix
