/*
 * Passes each request of a capture to a static function on the background pool, which calls the
 * bridge and translates its error into a ScrollCaptureError. The bridge sits in a shared state
 * together with the ticket of the current PNG export. writePNG() reserves that ticket and stores
 * it, runWritePNG() awaits the write and clears it, and cancelPNGWrite() uses it to name the
 * export to stop. The memory functions compute the engine's byte budget, and the clock reports
 * whether a sleep ended without cancellation.
 */
#include "scroll/scroll_capture_bridge_worker.h"

#include <unistd.h>

#include <algorithm>

namespace tarnix {

namespace {

using AppendResult = ScrollCaptureResult<ScrollCaptureAppendUpdate>;
using ImageResult = ScrollCaptureResult<platform::Image>;

template <typename T>
ScrollCaptureResult<T> fromBridge(std::expected<T, stitch::ScrollCaptureBridgeError> result) {
    if (!result) return std::unexpected(ScrollCaptureError::fromStitcher(result.error()));
    return std::move(*result);
}

}  // namespace

// The engine calls, run on the background pool (functions, not lambdas: a coroutine frame may
// hold only types with linkage).
AppendResult ScrollCaptureBridgeWorker::appendOnPool(const std::shared_ptr<Shared>& shared,
                                                     const platform::Image& frame,
                                                     ScrollCaptureDirection preferred, double advance) {
    // The direction crosses the bridge as a plain integer, so the enumerators' values must agree
    // with what the bridge expects.
    return fromBridge(shared->bridge->appendImage(frame, int64_t(preferred), advance));
}

ImageResult ScrollCaptureBridgeWorker::previewOnPool(const std::shared_ptr<Shared>& shared, int64_t height) {
    return fromBridge(shared->bridge->previewImageWithMaximumHeight(height));
}

ImageResult ScrollCaptureBridgeWorker::finalImageOnPool(const std::shared_ptr<Shared>& shared) {
    return fromBridge(shared->bridge->finalImage());
}

ScrollCaptureResult<void> ScrollCaptureBridgeWorker::writeOnPool(
    const std::shared_ptr<Shared>& shared, const std::filesystem::path& path,
    const std::function<void(double)>& onProgress, uint64_t exportTicket) {
    auto written = shared->bridge->engineBridge().writePNG(path, onProgress, exportTicket);
    if (!written) {
        auto error = ScrollCaptureError::fromStitcher(written.error());
        // Read within the same pool call as the failed write, before the awaiting task resumes and
        // can begin another export.
        error.systemError = shared->bridge->engineBridge().lastPNGWriteSystemError();
        return std::unexpected(error);
    }
    return {};
}

ScrollCaptureBridgeWorker::ScrollCaptureBridgeWorker(std::unique_ptr<stitch::ScrollCaptureImageBridge> bridge)
    : shared_(std::make_shared<Shared>()) {
    shared_->bridge = std::move(bridge);
}

platform::Task<AppendResult> ScrollCaptureBridgeWorker::appendImage(platform::Image image) {
    // Direction none and advance 0 stand for a frame about whose movement the caller has no hint.
    co_return co_await appendImage(std::move(image), ScrollCaptureDirection::none, 0.0);
}

platform::Task<AppendResult> ScrollCaptureBridgeWorker::appendImage(platform::Image image,
                                                                    ScrollCaptureDirection direction,
                                                                    double expectedAdvance) {
    co_return co_await platform::runInBackground(&appendOnPool, shared_, std::move(image), direction,
                                                 expectedAdvance);
}

platform::Task<ImageResult> ScrollCaptureBridgeWorker::previewImage(int64_t maximumHeight) {
    co_return co_await platform::runInBackground(&previewOnPool, shared_, maximumHeight);
}

platform::Task<ImageResult> ScrollCaptureBridgeWorker::finalImage() {
    co_return co_await platform::runInBackground(&finalImageOnPool, shared_);
}

platform::Task<ScrollCaptureResult<void>> ScrollCaptureBridgeWorker::writePNG(
    std::filesystem::path destination, std::function<void(double)> progress) {
    // The ticket is taken now, before the task's body runs, so a cancel that comes before the
    // background work begins still stops this export.
    const uint64_t ticket = shared_->bridge->engineBridge().reservePNGExport();
    // The slot holds one ticket: a later writePNG() replaces it, and cancelPNGWrite() then aims at
    // the newer export.
    shared_->exportTicket.store(ticket);
    return runWritePNG(shared_, ticket, std::move(destination), std::move(progress));
}

// Static, with the shared state taken by value: the coroutine frame keeps the bridge alive until
// the export ends, even if the worker is destroyed meanwhile.
platform::Task<ScrollCaptureResult<void>> ScrollCaptureBridgeWorker::runWritePNG(
    std::shared_ptr<Shared> shared, uint64_t ticket, std::filesystem::path destination,
    std::function<void(double)> progress) {
    auto result = co_await platform::runInBackground(&writeOnPool, shared, std::move(destination),
                                                     std::move(progress), ticket);
    // Clears the slot if it still holds this export's ticket. If export 7 ends after export 8 was
    // reserved, the slot holds 8, the exchange fails and 8 can still be cancelled. A failed
    // exchange overwrites its first argument, hence the local copy.
    uint64_t expected = ticket;
    shared->exportTicket.compare_exchange_strong(expected, 0);
    co_return result;
}

void ScrollCaptureBridgeWorker::cancelPNGWrite() {
    // Zero means that no export is pending, so a cancel after the end does nothing.
    if (uint64_t ticket = shared_->exportTicket.load(); ticket != 0) {
        shared_->bridge->engineBridge().cancelPNGWrite(ticket);
    }
}

uint64_t scrollCaptureByteBudget(uint64_t physicalMemory) {
    constexpr uint64_t kMiB = 1024 * 1024;
    // 4 GiB of memory gives 256 MiB, raised to 512 MiB; 16 GiB gives 1 GiB; 128 GiB gives 8 GiB,
    // cut to 4 GiB. An unknown size, passed as 0, gets the lower bound.
    return std::clamp<uint64_t>(physicalMemory / 16, 512 * kMiB, 4096 * kMiB);
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; the 0 returned here then stands for an unknown size.
    if (pages <= 0 || pageSize <= 0) return 0;
    // Both factors are widened first, since the product may not fit a 32-bit long.
    return uint64_t(pages) * uint64_t(pageSize);
}

platform::Task<bool> ContinuousScrollCaptureClock::sleep(std::chrono::milliseconds duration) {
    co_await platform::sleepFor(duration);
    // False tells the caller that the wait ended in a cancelled task, so that a sampling loop can
    // leave.
    co_return !platform::isCurrentTaskCancelled();
}

}  // namespace tarnix
