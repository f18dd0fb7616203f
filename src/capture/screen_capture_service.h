#pragma once
// ScreenCaptureService: still images of the screen for the capture coordinator.
//
// Coordinates: rectangles passed in are in screen space (points, origin at the bottom-left
// corner of the primary screen, y up). Each display is known twice: as a platform::Screen
// (frame in points, scale) and as a capturable display of the grabber (its rectangle in
// root-window pixels); they are matched by display number. A region is converted into the
// display's top-left, y-down local points and then into root pixels with the display's scale.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/screen.h"
#include "platform/drawing/image.h"
#include "platform/x11/screen_grabber.h"

namespace tarnix {

enum class ScreenCaptureServiceError {
    emptySelection,
    displayNotFound,
    selectionOutsideDisplay,
    streamStopped,
    frameTimedOut,
    frameRequestPending,
    streamUnavailable
};
const char* errorDescription(ScreenCaptureServiceError error);

// A failed capture as the coordinator reports it: the name of the error's type (for the
// diagnostic "error_type") and its description (for the system log).
struct CaptureFailure {
    std::string errorType;
    std::string description;
    static CaptureFailure from(ScreenCaptureServiceError error);
    static CaptureFailure from(platform::ScreenGrabError error);
    friend bool operator==(const CaptureFailure&, const CaptureFailure&) = default;
};
using CaptureResult = std::expected<platform::Image, CaptureFailure>;

class ScreenCaptureService {
  public:
    struct DisplayTarget {
        platform::CapturableDisplay display;
        platform::Rect screenFrame;
        double scale = 1;
    };
    using ScreenList = std::function<std::vector<platform::Screen>()>;

    explicit ScreenCaptureService(platform::ScreenGrabber& grabber,
                                  ScreenList screens = &platform::Screen::screens);

    // The displays and applications of the moment, cached while the set of displays stays the same.
    std::expected<platform::ShareableContent, CaptureFailure> shareableContent();
    // The part of the rectangle on the display that shows most of it, at that display's scale.
    // A capture taken right after our overlay closed reads the window tree: the screen may
    // still show the overlay until the compositing manager has repainted.
    CaptureResult captureImage(const platform::Rect& rect, bool excludingCurrentApplication,
                               platform::Composition composition = platform::Composition::screen);
    // Every display at its desktop position on one canvas the size of the union of the
    // screens (transparent where no display is), at the largest scale among them.
    CaptureResult captureAllScreens(bool excludingCurrentApplication,
                                    platform::Composition composition = platform::Composition::screen);
    // Warms the shareable-content cache and the grab path.
    void warmUp();
    // Whether any screen is active (a desktop whose monitors are all off has none).
    bool hasScreens() const;

    std::vector<DisplayTarget> displayTargets(const platform::ShareableContent& content) const;
    static std::optional<DisplayTarget> target(const std::vector<DisplayTarget>& targets,
                                               const platform::Rect& rect);

  private:
    CaptureResult grabDisplayPart(const DisplayTarget& target, const platform::Rect& clipped, bool exclude,
                                  platform::Composition composition);
    CaptureResult composeUnion(const std::vector<DisplayTarget>& targets, const platform::Rect& unionFrame,
                               bool exclude, platform::Composition composition);

    platform::ScreenGrabber& grabber_;
    ScreenList screens_;
    std::optional<platform::ShareableContent> cachedShareableContent_;
    std::vector<platform::Screen> cachedScreens_;  // the layout the cached content was read for
};

}  // namespace tarnix
