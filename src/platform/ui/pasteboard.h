#pragma once
// The general pasteboard (the X11 CLIPBOARD selection). The running tarnix owns what it
// writes, so a copied capture stays available after the overlay closes; image data are
// encoded only when another application asks for them, so a copy returns at once.

#include <memory>
#include <string>

#include "platform/drawing/image.h"

namespace tarnix::platform {

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    // Replaces the pasteboard's contents with one item: image/png and, where the toolkit can
    // write TIFF, image/tiff of the same image. False for a null image (nothing changes).
    virtual bool writeImage(const Image& image) = 0;
    // Replaces the contents with plain text.
    virtual bool writeText(const std::string& text) = 0;
};

std::unique_ptr<Pasteboard> makePasteboard();

}  // namespace tarnix::platform
