#pragma once
// ScrollCaptureBridgeWorker: the production stitcher of a scrolling capture. Every engine call
// runs on the background pool, never on the main thread, and its result comes back to the
// awaiting task on the main thread. The worker owns the bridge (and with it the engine).
// Cancelling the awaiting task does not interrupt an append, a preview or the final image:
// the engine finishes the call. A PNG export is stopped by cancelPNGWrite(), also before it
// has begun; the engine then removes its part file and the export fails as cancelled.
//
// ContinuousScrollCaptureClock: sleeps on the main loop's monotonic timer.

#include <atomic>
#include <memory>

#include "scroll/scroll_capture_seams.h"
#include "stitch/bridge/scroll_capture_image_bridge.h"

namespace tarnix {

class ScrollCaptureBridgeWorker final : public ScrollStitching {
  public:
    explicit ScrollCaptureBridgeWorker(std::unique_ptr<stitch::ScrollCaptureImageBridge> bridge);

    platform::Task<ScrollCaptureResult<ScrollCaptureAppendUpdate>> appendImage(
        platform::Image image) override;
    platform::Task<ScrollCaptureResult<ScrollCaptureAppendUpdate>> appendImage(
        platform::Image image, ScrollCaptureDirection preferredDirection, double expectedAdvance) override;
    platform::Task<ScrollCaptureResult<platform::Image>> previewImage(int64_t maximumHeight) override;
    platform::Task<ScrollCaptureResult<platform::Image>> finalImage() override;
    platform::Task<ScrollCaptureResult<void>> writePNG(std::filesystem::path destination,
                                                       std::function<void(double)> progress) override;
    void cancelPNGWrite() override;

  private:
    struct Shared {
        std::unique_ptr<stitch::ScrollCaptureImageBridge> bridge;
        std::atomic<uint64_t> exportTicket{0};
    };
    static ScrollCaptureResult<ScrollCaptureAppendUpdate> appendOnPool(const std::shared_ptr<Shared>& shared,
                                                                       const platform::Image& frame,
                                                                       ScrollCaptureDirection preferred,
                                                                       double advance);
    static ScrollCaptureResult<platform::Image> previewOnPool(const std::shared_ptr<Shared>& shared,
                                                              int64_t height);
    static ScrollCaptureResult<platform::Image> finalImageOnPool(const std::shared_ptr<Shared>& shared);
    static ScrollCaptureResult<void> writeOnPool(const std::shared_ptr<Shared>& shared,
                                                 const std::filesystem::path& path,
                                                 const std::function<void(double)>& onProgress,
                                                 uint64_t exportTicket);
    static platform::Task<ScrollCaptureResult<void>> runWritePNG(std::shared_ptr<Shared> shared,
                                                                 uint64_t ticket,
                                                                 std::filesystem::path destination,
                                                                 std::function<void(double)> progress);
    std::shared_ptr<Shared> shared_;
};

// The byte budget of a capture's engine: a sixteenth of the physical memory, between 512 MiB
// and 4 GiB.
uint64_t scrollCaptureByteBudget(uint64_t physicalMemoryBytes);
uint64_t physicalMemoryBytes();

class ContinuousScrollCaptureClock final : public ScrollCaptureClock {
  public:
    platform::Task<bool> sleep(std::chrono::milliseconds duration) override;
};

}  // namespace tarnix
