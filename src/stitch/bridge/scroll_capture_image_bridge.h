#pragma once
// The scroll-capture bridge as the rest of the program uses it: platform images in and out.
// This thin adapter converts platform::Image (RGBA premultiplied, row 0 at the top) to the
// engine's canonical frame (BGRA premultiplied, bottom row first) and its scale, and wraps
// previews and the final picture back into platform images. Everything else is the engine's
// ScrollCaptureBridge.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/drawing/image.h"
#include "stitch/scroll_capture_bridge.h"

namespace tarnix::stitch {

// The canonical frame of an image and its pixels per point, or the bridge error that says
// why the image cannot be used.
std::expected<ScaledFrame, ScrollCaptureBridgeError> normalizeImage(const platform::Image& image);

class ScrollCaptureImageBridge {
  public:
    // Nothing for a budget of 0. The production caller uses platform::temporaryDirectory().
    static std::unique_ptr<ScrollCaptureImageBridge> create(uint64_t maximumAcceptedBytes);
    static std::unique_ptr<ScrollCaptureImageBridge> create(uint64_t maximumAcceptedBytes,
                                                            BridgeEnvironment environment);

    std::expected<ScrollCaptureAppendUpdate, ScrollCaptureBridgeError> appendImage(
        const platform::Image& image, int64_t preferredDirection = 0, double expectedAdvance = 0.0);
    std::expected<bool, ScrollCaptureBridgeError> rebaseImage(const platform::Image& image);
    std::expected<platform::Image, ScrollCaptureBridgeError> previewImageWithMaximumHeight(
        int64_t maximumHeight);
    std::expected<platform::Image, ScrollCaptureBridgeError> previewImageWithMaximumWidth(
        int64_t maximumWidth);
    // The full picture over a file-backed mapping that lives exactly as long as the image.
    std::expected<platform::Image, ScrollCaptureBridgeError> finalImage();
    std::expected<void, ScrollCaptureBridgeError> writePNG(const std::filesystem::path& destination,
                                                           const std::function<void(double)>& progress = {});
    void cancelPNGWrite() { bridge_->cancelPNGWrite(); }

    ScrollCaptureBridge& engineBridge() { return *bridge_; }

  private:
    explicit ScrollCaptureImageBridge(std::unique_ptr<ScrollCaptureBridge> bridge)
        : bridge_(std::move(bridge)) {}
    std::expected<platform::Image, ScrollCaptureBridgeError> toImage(
        std::expected<ScrollCapturePreview, ScrollCaptureBridgeError> preview) const;

    std::unique_ptr<ScrollCaptureBridge> bridge_;
};

// Not used by the program; kept as the identity export hook the bridge offers.
struct SnapshotExportBridge {
    static platform::Image exportImage(const platform::Image& image) { return image; }
};

}  // namespace tarnix::stitch
