#pragma once
// The capture coordinator's interface to the save-progress window of a super-long capture,
// which is written straight to a PNG file. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/core/geometry.h"
#include "settings/app_language.h"

namespace tarnix {

struct SuperLongSaveProgressContext {
    std::filesystem::path destination;  // the PNG being written
    platform::Rect selectionFrame;      // screen space; the window is centred on it
    AppLanguage language = AppLanguage::zhHans;
    std::function<void()> onCancel;  // the user asked to stop the write; main thread, at most once
};

class SuperLongSaveProgressPresenting {
  public:
    virtual ~SuperLongSaveProgressPresenting() = default;
    // Places the window over the selection's screen and shows it in front.
    virtual void present() = 0;
    // A fraction 0...1: values that are not finite are ignored, others clamped; never goes back.
    virtual void updateProgress(double fraction) = 0;
    virtual void close() = 0;
};

using SuperLongSaveProgressFactory =
    std::function<std::unique_ptr<SuperLongSaveProgressPresenting>(const SuperLongSaveProgressContext&)>;

// The production factory: a SuperLongCaptureSaveProgressWindowController.
std::unique_ptr<SuperLongSaveProgressPresenting> makeSuperLongCaptureSaveProgressWindowController(
    const SuperLongSaveProgressContext& context);

}  // namespace tarnix
