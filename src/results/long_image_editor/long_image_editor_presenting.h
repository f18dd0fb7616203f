#pragma once
// The long-image editor as the capture coordinator drives it: a tall image (a finished
// scrolling capture or a full-screen capture) in a titled, resizable window with the
// selection overlay over its visible slice. The coordinator builds it through a factory,
// retitles it, shows it, and gets the complete annotated image back through the copy, save
// and pin callbacks. Main thread only.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "overlay/core/scroll_capture_seed.h"
#include "platform/drawing/image.h"
#include "settings/app_language.h"

namespace tarnix {

// Chooses the window title ("Long Capture Editor" / "Full Screen Capture Editor"), the window
// fitting and the overlay's frame rule.
enum class LongImageEditorTitleStyle { longCapture, fullScreenCapture };

// Each callback takes the complete rendered image (every annotation burnt in); the editor
// ignores the returned flag and stays open.
struct LongImageEditorActions {
    std::function<bool(const platform::Image&)> copy;
    std::function<bool(const platform::Image&)> save;
    std::function<bool(const platform::Image&)> pin;
};

class LongImageEditorPresenting {
  public:
    virtual ~LongImageEditorPresenting() = default;
    // Retitles the window for the style; the full-screen style also widens the window to fit
    // the image. No effect when the style is unchanged.
    virtual void setTitleStyle(LongImageEditorTitleStyle style) = 0;
    // Called once when the editor ends (its window closed). It runs on a later turn of the
    // main loop, so the holder may release the editor inside it.
    virtual void setOnClose(std::function<void()> handler) = 0;
    // Shows the window, makes it key and front and opens the editing overlay over the
    // visible part of the image.
    virtual void present() = 0;
    virtual void applyLanguage(AppLanguage language) = 0;
};

// What the coordinator's editor factory is given: the image, the seed whose annotations and
// eraser masks (in the seed's overlay space, y up) the document starts with, and the actions.
// It answers the editor, or an error text when none can be opened (the coordinator then
// offers the fallback save).
using LongImageEditorFactory =
    std::function<std::expected<std::shared_ptr<LongImageEditorPresenting>, std::string>(
        const platform::Image& image, const ScrollCaptureSeed& seed, LongImageEditorActions actions)>;

}  // namespace tarnix
