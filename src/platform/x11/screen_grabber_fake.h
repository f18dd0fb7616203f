#pragma once
// A screen made of one image in memory, for tests: grabs cut it, excluding own windows or not
// as the test chooses by giving a second picture for the excluded case.

#include <optional>

#include "platform/x11/screen_grabber.h"

namespace tarnix::platform {

class ScreenGrabberFake : public ScreenGrabber {
  public:
    Image screen;            // what the root window shows, own windows included
    Image screenWithoutOwn;  // the same without them; `screen` when null
    ShareableContent content;
    std::optional<ScreenGrabError> failure;
    int grabCount = 0;
    int contentCount = 0;

    std::expected<ShareableContent, ScreenGrabError> shareableContent() override {
        ++contentCount;
        if (failure) return std::unexpected(*failure);
        return content;
    }
    std::expected<Image, ScreenGrabError> grab(PixelRect r, OwnWindows own, Composition) override {
        ++grabCount;
        if (failure) return std::unexpected(*failure);
        const Image& source =
            own == OwnWindows::exclude && !screenWithoutOwn.isNull() ? screenWithoutOwn : screen;
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > source.pixelWidth() ||
            r.y + r.height > source.pixelHeight())
            return std::unexpected(ScreenGrabError::outsideScreen);
        auto cut = source.cropped(r);
        if (!cut) return std::unexpected(ScreenGrabError::requestFailed);
        return *cut;
    }
};

}  // namespace tarnix::platform
