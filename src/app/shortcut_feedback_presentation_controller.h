#pragma once
// Shows a pressed key combination in a bubble near the bottom-right corner of the screen
// under the pointer, and fades it out 3 seconds after the last one reached the screen. The
// bubble floats above everything, takes no clicks and no focus, and is left out of the
// application's captures.
//
// The 3 seconds count from the first frame the bubble draws after a show, not from the show:
// the key that shows it also starts a capture, whose desktop snapshot holds the main thread
// before the bubble's first frame (on a loaded machine for longer than the 3 seconds).
//
// Every show and every hide increments `presentationGeneration`; a pending fade, or the
// completion of a running one, acts only while the generation is still the one it was made
// for, so only the newest show can fade or remove the bubble. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/dispatch.h"
#include "platform/core/geometry.h"
#include "platform/ui/window.h"
#include "settings/hot_key_settings.h"
#include "settings/preferences_settings_store.h"

namespace tarnix {

class ShortcutFeedbackPresentationController {
  public:
    using VisibleFrameProvider = std::function<platform::Rect()>;
    using DelayedScheduler = std::function<void(std::chrono::milliseconds, platform::WorkItem)>;
    // The screen rectangles of tarnix's own shown windows and toolbars, which the bubble keeps
    // clear of; none asks the platform (the bubble's own window left out).
    using ControlFramesProvider = std::function<std::vector<platform::Rect>()>;

    static constexpr std::chrono::milliseconds kFadeDelay{3000};
    static constexpr double kFadeDuration = 1.0;  // seconds
    static constexpr double kMargin = 28;

    explicit ShortcutFeedbackPresentationController(
        PreferencesSettingsStoring& settingsStore,
        VisibleFrameProvider visibleFrameProvider = defaultVisibleFrame,
        DelayedScheduler scheduler = platform::mainQueueAsyncAfter,
        ControlFramesProvider controlFramesProvider = nullptr);
    ~ShortcutFeedbackPresentationController();

    // Shows the combination, or hides the bubble at once when isEnabled is false.
    void show(const HotKeySettings& shortcut, bool isEnabled);

    PreferencesSettingsStoring& settingsStore() { return settingsStore_; }

    // The visible frame of the screen under the pointer, else of the main screen, else
    // (0, 0, 1280, 720).
    static platform::Rect defaultVisibleFrame();
    // The bubble's frame for a text width inside a visible frame: its bottom-right corner, 28
    // points in; where that covers one of `avoid`, the free place nearest to it (beside or above
    // what it would cover, or another corner); the corner again when no place is free.
    static platform::Rect panelFrame(double textWidth, const platform::Rect& visibleFrame,
                                     const std::vector<platform::Rect>& avoid = {});

    uint64_t presentationGeneration() const { return presentationGeneration_; }
    platform::Window* panel() const { return panel_.get(); }

  private:
    void hide();
    void bubbleDrawn();
    void scheduleFade(uint64_t generation);
    void fade(uint64_t generation);
    std::unique_ptr<platform::Window> makePanel(const platform::Rect& frame) const;

    PreferencesSettingsStoring& settingsStore_;
    VisibleFrameProvider visibleFrameProvider_;
    DelayedScheduler scheduler_;
    ControlFramesProvider controlFramesProvider_;
    std::optional<platform::WorkItem> fadeWorkItem_;
    uint64_t presentationGeneration_ = 0;
    // The show whose first frame is still to come; its fade is scheduled on that frame.
    std::optional<uint64_t> awaitingFirstFrame_;
    std::unique_ptr<platform::Window> panel_;
    std::shared_ptr<ShortcutFeedbackPresentationController*> self_;
};

}  // namespace tarnix
