/*
 * Converts between platform images and the stitcher's frames, and passes the stitching itself to
 * the ScrollCaptureBridge it owns. Captured images are checked and repacked before they are
 * appended or used for a rebase. Previews are copied into new images, while the final image uses
 * the mapped pixels in place and hands their release to QImage. Failures at each stage come back
 * as error values.
 */
#include "stitch/bridge/scroll_capture_image_bridge.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/core/paths.h"

namespace tarnix::stitch {

using E = ScrollCaptureBridgeError;

// The point size is checked before the pixels, so an image that fails both tests reports
// invalidImageSize.
std::expected<ScaledFrame, E> normalizeImage(const platform::Image& image) {
    const platform::Size points = image.pointSize();
    if (!(std::isfinite(points.width) && std::isfinite(points.height) && points.width > 0 &&
          points.height > 0)) {
        return std::unexpected(E::invalidImageSize);
    }
    if (image.isNull()) return std::unexpected(E::noReadablePixels);
    const int64_t width = image.pixelWidth(), height = image.pixelHeight();
    if (width < 1 || width > 2147483647 || height < 1 || height > 2147483647) {
        return std::unexpected(E::unsupportedPixelDimensions);
    }
    // At four bytes per pixel this width gives rows of 2147483644 bytes, the last multiple of four
    // that fits a signed 32-bit integer.
    if (width > 536870911) return std::unexpected(E::canonicalBufferAllocation);
    std::shared_ptr<ScrollFrame> frame;
    // An exception from either allocation becomes the same error as a refused frame, so callers
    // handle a single failure path.
    try {
        auto made = ScrollFrame::make(int32_t(width), int32_t(height));
        if (!made) return std::unexpected(E::canonicalBufferAllocation);
        frame = std::make_shared<ScrollFrame>(std::move(*made));
    } catch (const std::bad_alloc&) {
        return std::unexpected(E::canonicalBufferAllocation);
    }
    // RGBA with row 0 at the top becomes BGRA with the bottom row first.
    for (int32_t y = 0; y < frame->height; ++y) {
        // For a height of 100, frame row 0 reads image row 99.
        const uint8_t* src = image.constRow(int(height - 1 - y));
        uint8_t* dst = frame->mutableRow(y);
        for (int32_t x = 0; x < frame->width; ++x) {
            const uint8_t* s = src + size_t(x) * 4;
            uint8_t* d = dst + size_t(x) * 4;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    }
    // The scale is the average of both axes, and each axis must then agree within one pixel.
    // 200x100 pixels for 100x50 points give 2. For 100x100 points the average is 1.5, which
    // predicts a width of 150 instead of 200, so the image is refused.
    const double scale = (double(height) / points.height + double(width) / points.width) * 0.5;
    if (!(std::isfinite(scale) && scale > 0) || std::fabs(points.width * scale - double(width)) > 1.0 ||
        std::fabs(points.height * scale - double(height)) > 1.0) {
        return std::unexpected(E::invalidImageScale);
    }
    return ScaledFrame{std::move(frame), scale};
}

std::unique_ptr<ScrollCaptureImageBridge> ScrollCaptureImageBridge::create(uint64_t maximumAcceptedBytes) {
    return create(maximumAcceptedBytes, BridgeEnvironment{platform::temporaryDirectory(), {}});
}

std::unique_ptr<ScrollCaptureImageBridge> ScrollCaptureImageBridge::create(uint64_t maximumAcceptedBytes,
                                                                           BridgeEnvironment environment) {
    auto bridge = ScrollCaptureBridge::create(maximumAcceptedBytes, std::move(environment));
    // A bridge that could not be created gives a null pointer here, so callers have to test the
    // result.
    if (!bridge) return nullptr;
    return std::unique_ptr<ScrollCaptureImageBridge>(new ScrollCaptureImageBridge(std::move(bridge)));
}

std::expected<ScrollCaptureAppendUpdate, E> ScrollCaptureImageBridge::appendImage(
    const platform::Image& image, int64_t preferredDirection, double expectedAdvance) {
    auto frame = normalizeImage(image);
    if (!frame) return std::unexpected(frame.error());
    return bridge_->appendFrame(*frame, preferredDirection, expectedAdvance);
}

std::expected<bool, E> ScrollCaptureImageBridge::rebaseImage(const platform::Image& image) {
    // Tested before the conversion, so a rebase without an earlier append fails without copying
    // pixels.
    if (!bridge_->hasImage()) return std::unexpected(E::appendBeforeRebase);
    auto frame = normalizeImage(image);
    if (!frame) return std::unexpected(frame.error());
    return bridge_->rebaseFrame(*frame);
}

std::expected<platform::Image, E> ScrollCaptureImageBridge::previewImageWithMaximumHeight(
    int64_t maximumHeight) {
    return toImage(bridge_->previewWithMaximumHeight(maximumHeight));
}

std::expected<platform::Image, E> ScrollCaptureImageBridge::previewImageWithMaximumWidth(
    int64_t maximumWidth) {
    return toImage(bridge_->previewWithMaximumWidth(maximumWidth));
}

// Takes the whole expected value so that both preview methods pass their errors through here. Rows
// keep their order, unlike in normalizeImage; only red and blue change places.
std::expected<platform::Image, E> ScrollCaptureImageBridge::toImage(
    std::expected<ScrollCapturePreview, E> preview) const {
    if (!preview) return std::unexpected(preview.error());
    const ScrollFrame& pixels = preview->pixels;
    QImage image(pixels.width, pixels.height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::unexpected(E::stitchedImageAllocation);
    for (int32_t y = 0; y < pixels.height; ++y) {
        const uint8_t* src = pixels.row(y);
        uint8_t* dst = image.scanLine(y);
        for (int32_t x = 0; x < pixels.width; ++x) {
            const uint8_t* s = src + size_t(x) * 4;
            uint8_t* d = dst + size_t(x) * 4;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    }
    const double scale = preview->scale;
    // The size is in points: 800 pixels at scale 2 become 400.
    return platform::Image(std::move(image), platform::Size(pixels.width / scale, pixels.height / scale));
}

namespace {

// Holds what is needed to release the mapping once the final image no longer needs it.
struct MappingRecord {
    uint8_t* data = nullptr;
    size_t length = 0;
    int fd = -1;
};

// Has to run exactly once per record, since it releases the mapping and deletes the record. QImage
// calls it when the last copy sharing the pixels goes away.
void releaseMappingRecord(void* info) {
    auto* record = static_cast<MappingRecord*>(info);
    MappedScratch::releaseMapping(record->data, record->length, record->fd);
    delete record;
}

}  // namespace

std::expected<platform::Image, E> ScrollCaptureImageBridge::finalImage() {
    auto mapping = bridge_->finalImage(StitchedPixelOrder::rgba);
    if (!mapping) return std::unexpected(mapping.error());
    // Allocated before the detach, so that on failure the mapping's storage still owns the memory
    // and releases it.
    auto* record = new (std::nothrow) MappingRecord;
    if (!record) return std::unexpected(E::stitchedImageComposition);
    // From here on the record is responsible for the mapping, and each way out has to release it
    // or hand it on.
    mapping->storage.detach(&record->data, &record->length, &record->fd);
    // Wraps the mapped memory without copying, using the mapping's own row stride. The pixels have
    // to stay mapped for as long as the image is in use.
    QImage image(record->data, mapping->width, mapping->height, qsizetype(mapping->bytesPerRow),
                 QImage::Format_RGBA8888_Premultiplied, releaseMappingRecord, record);
    if (image.isNull()) {
        // A null image has not taken over the record, so it is released by hand.
        releaseMappingRecord(record);
        return std::unexpected(E::stitchedImageCreation);
    }
    const double scale = mapping->scale;
    return platform::Image(std::move(image), platform::Size(mapping->width / scale, mapping->height / scale));
}

std::expected<void, E> ScrollCaptureImageBridge::writePNG(const std::filesystem::path& destination,
                                                          const std::function<void(double)>& progress) {
    return bridge_->writePNG(destination, progress);
}

}  // namespace tarnix::stitch
