/*
 * Remembers only the last item written: a successful write is counted, fills its own field and
 * empties the other, while a null image is refused and leaves everything as it was.
 */
#pragma once
// A pasteboard in memory, for tests.

#include <optional>

#include "platform/ui/pasteboard.h"

namespace tarnix::platform {

class PasteboardFake : public Pasteboard {
  public:
    std::optional<Image> image;
    std::optional<std::string> text;
    int writeCount = 0;
    bool writeImage(const Image& value) override {
        if (value.isNull()) return false;
        ++writeCount;
        image = value;
        text.reset();
        return true;
    }
    bool writeText(const std::string& value) override {
        ++writeCount;
        text = value;
        image.reset();
        return true;
    }
};

}  // namespace tarnix::platform
