#pragma once
// ScrollCaptureBridge: the one interface through which a scrolling capture reaches the
// stitching engine. It creates the engine lazily on the first append that stores a frame,
// turns engine results into ScrollCaptureAppendUpdate, serves previews, composes the final
// picture into a file-backed mapping and streams the picture into a PNG file. Failures are
// ScrollCaptureBridgeError values; no exception crosses this interface.
//
// Frames come in canonical form (ScrollFrame, bottom row first, BGRA premultiplied) with
// their pixels-per-point scale; the platform adapter in bridge/ converts platform images.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "stitch/mapped_scratch.h"
#include "stitch/scroll_capture_bridge_error.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {

struct ScrollCaptureAppendUpdate {
    int64_t kind = 0;
    int64_t direction = 0;
    int64_t appendedHeight = 0;
    int64_t outputHeight = 0;
    double confidence = 0.0;
    friend bool operator==(const ScrollCaptureAppendUpdate&, const ScrollCaptureAppendUpdate&) = default;

    static ScrollCaptureAppendUpdate fromResult(const AppendResult& result);
};

// A canonical frame and its pixels per point.
struct ScaledFrame {
    SharedFrame frame;
    double scale = 1.0;
};

// A preview with the picture's top row first (as images need), and the scale to show it at.
struct ScrollCapturePreview {
    ScrollFrame pixels;
    double scale = 1.0;
};

enum class StitchedPixelOrder { bgra, rgba };

// The full stitched picture in a file-backed mapping, top row first; releases the mapping
// (and with it the temporary file) when destroyed unless detached.
struct StitchedImageMapping {
    MappedScratch storage;
    int32_t width = 0;
    int32_t height = 0;
    int64_t bytesPerRow = 0;
    double scale = 1.0;
};

struct BridgeEnvironment {
    std::filesystem::path temporaryDirectory;
    Parallelism parallelism;
};

class ScrollCaptureBridge {
  public:
    // Nothing for a budget of 0 bytes.
    static std::unique_ptr<ScrollCaptureBridge> create(uint64_t maximumAcceptedBytes,
                                                       BridgeEnvironment environment);

    // expectedAdvance is in points; 0 means no expectation.
    std::expected<ScrollCaptureAppendUpdate, ScrollCaptureBridgeError> appendFrame(
        const ScaledFrame& frame, int64_t preferredDirection = 0, double expectedAdvance = 0.0);
    std::expected<bool, ScrollCaptureBridgeError> rebaseFrame(const ScaledFrame& frame);
    std::expected<ScrollCapturePreview, ScrollCaptureBridgeError> previewWithMaximumHeight(
        int64_t maximumHeight);
    std::expected<ScrollCapturePreview, ScrollCaptureBridgeError> previewWithMaximumWidth(
        int64_t maximumWidth);
    std::expected<StitchedImageMapping, ScrollCaptureBridgeError> finalImage(
        StitchedPixelOrder order = StitchedPixelOrder::bgra);
    // ticket 0 takes a fresh ticket; a reserved ticket lets its export be cancelled before it starts.
    std::expected<void, ScrollCaptureBridgeError> writePNG(const std::filesystem::path& destination,
                                                           const std::function<void(double)>& progress = {},
                                                           uint64_t ticket = 0);
    // Each export has its own ticket, so a cancel applies to the export it was meant for.
    uint64_t reservePNGExport() { return lastTicket_.fetch_add(1) + 1; }
    // May be called from any thread: cancels the running export; with none running it does nothing.
    void cancelPNGWrite();
    // Cancels the export of this ticket, whether it runs now or starts later.
    void cancelPNGWrite(uint64_t ticket) { cancelledTicket_.store(ticket); }
    // errno of the file operation that failed the last export, 0 when it was not one.
    int lastPNGWriteSystemError() const { return lastSystemError_; }

    bool hasImage() const { return hasImage_; }
    double scale() const { return scale_; }
    const ScrollStitchSession* engine() const { return engine_.get(); }

  private:
    ScrollCaptureBridge(uint64_t maximumAcceptedBytes, BridgeEnvironment environment);
    std::expected<ScrollCapturePreview, ScrollCaptureBridgeError> wrapPreview(
        std::optional<ScrollFrame> preview) const;
    std::expected<StitchedImageMapping, ScrollCaptureBridgeError> composeFinalImage(StitchedPixelOrder order);
    std::expected<void, ScrollCaptureBridgeError> runExport(const std::filesystem::path& destination,
                                                            const std::function<void(double)>& progress,
                                                            uint64_t ticket);

    uint64_t maximumAcceptedBytes_;
    BridgeEnvironment environment_;
    std::unique_ptr<ScrollStitchSession> engine_;
    double scale_ = 1.0;
    bool hasImage_ = false;
    std::atomic<uint64_t> lastTicket_{0};
    std::atomic<uint64_t> runningTicket_{0};
    std::atomic<uint64_t> cancelledTicket_{0};
    std::atomic<bool> exportRunning_{false};
    int lastSystemError_ = 0;
};

}  // namespace tarnix::stitch
