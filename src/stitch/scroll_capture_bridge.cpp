/*
 * Stands between callers and one stitching session: it checks the numbers callers pass, turns
 * engine results, exceptions and storage failures into error values, and flips engine rows into
 * top-down pictures. The session is created by the first append and kept only when that frame is
 * taken as the initial one; session, scale and hasImage_ are set together then. Rebase, previews,
 * the final image and PNG export therefore fail until an append has succeeded. Exports are guarded
 * by atomics, so that a second one is refused and a running one can be cancelled by its ticket.
 */
#include "stitch/scroll_capture_bridge.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "stitch/checked_math.h"
#include "stitch/streaming_png_writer.h"

namespace tarnix::stitch {

using E = ScrollCaptureBridgeError;

ScrollCaptureAppendUpdate ScrollCaptureAppendUpdate::fromResult(const AppendResult& r) {
    ScrollCaptureAppendUpdate u;
    // Kinds outside 1 to 6 and directions other than 1 or 2 become 0, so callers meet no value
    // they do not know.
    u.kind = (r.kind >= 1 && r.kind <= 6) ? r.kind : 0;
    u.direction = (r.direction == 1 || r.direction == 2) ? r.direction : 0;
    u.appendedHeight = int64_t(r.appendedHeight);
    u.outputHeight = int64_t(r.outputHeight);
    u.confidence = r.confidence;
    return u;
}

std::unique_ptr<ScrollCaptureBridge> ScrollCaptureBridge::create(uint64_t maximumAcceptedBytes,
                                                                 BridgeEnvironment environment) {
    // A budget of zero bytes gives no bridge at all, so the result must be checked for null.
    if (maximumAcceptedBytes == 0) return nullptr;
    return std::unique_ptr<ScrollCaptureBridge>(
        new ScrollCaptureBridge(maximumAcceptedBytes, std::move(environment)));
}

ScrollCaptureBridge::ScrollCaptureBridge(uint64_t maximumAcceptedBytes, BridgeEnvironment environment)
    : maximumAcceptedBytes_(maximumAcceptedBytes), environment_(std::move(environment)) {}

std::expected<ScrollCaptureAppendUpdate, E> ScrollCaptureBridge::appendFrame(const ScaledFrame& frame,
                                                                             int64_t preferredDirection,
                                                                             double expectedAdvance) {
    // A scale of 0, a negative or an endless one would let later exports succeed with a
    // picture that previews and the final image refuse.
    if (!std::isfinite(frame.scale) || !(frame.scale > 0)) return std::unexpected(E::invalidImageScale);
    if (!std::isfinite(expectedAdvance) || expectedAdvance < 0)
        return std::unexpected(E::invalidExpectedAdvance);
    // The advance arrives unscaled and the engine wants whole pixels: 120.3 at scale 2 is 240.6
    // and becomes 241. The product of two finite numbers can still overflow to infinity, which the
    // next test refuses along with anything int32_t cannot hold.
    const double pixels = expectedAdvance * frame.scale;
    if (!(pixels <= 2147483647.0)) return std::unexpected(E::expectedAdvanceTooLarge);
    const int32_t advance = int32_t(std::lround(pixels));
    // An unknown direction is not an error; it is passed on as 0.
    const int32_t direction =
        (preferredDirection == 1 || preferredDirection == 2) ? int32_t(preferredDirection) : 0;
    // A spill file the disk refuses is a storage failure, not a frame the engine turned down.
    auto storageError = [](const ScrollStitchSession& session) -> std::optional<E> {
        if (session.spillUnavailable()) return E::temporaryStorageCreation;
        if (session.spillWriteFailed()) return E::temporaryStorageFull;
        return std::nullopt;
    };
    try {
        if (engine_) {
            const AppendResult result = engine_->append(frame.frame, direction, advance);
            // Checked before the result is looked at: after a spill failure the caller gets the
            // storage error, whatever kind the append returned.
            if (auto error = storageError(*engine_)) return std::unexpected(*error);
            return ScrollCaptureAppendUpdate::fromResult(result);
        }
        ScrollStitchConfiguration configuration;
        configuration.maximumAcceptedBytes = maximumAcceptedBytes_;
        // Held locally until the first frame is accepted. An error, an exception or any other kind
        // drops this session, leaves engine_ null, and lets the next append start afresh.
        auto fresh = std::make_unique<ScrollStitchSession>(
            configuration, SessionEnvironment{environment_.temporaryDirectory, environment_.parallelism});
        AppendResult result = fresh->append(frame.frame, direction, advance);
        if (auto error = storageError(*fresh)) return std::unexpected(*error);
        if (result.kind == int32_t(ScrollCaptureAppendKind::initial)) {
            engine_ = std::move(fresh);
            // This first scale stands for the whole capture: rebases are compared with it, and
            // previews and the final image carry it.
            scale_ = frame.scale;
            hasImage_ = true;
        }
        return ScrollCaptureAppendUpdate::fromResult(result);
    } catch (const std::exception&) {
        return std::unexpected(E::engineAppendFailed);
    }
}

std::expected<bool, E> ScrollCaptureBridge::rebaseFrame(const ScaledFrame& frame) {
    if (!engine_ || !hasImage_) return std::unexpected(E::appendBeforeRebase);
    // Written as a negated comparison so that a NaN scale is refused too. With a capture at 2.0,
    // 2.005 passes and 2.02 does not.
    if (!(std::fabs(frame.scale - scale_) <= 0.01)) return std::unexpected(E::rebaseScaleChanged);
    try {
        // A missing frame yields false, the same answer as a rebase the engine declines; errors
        // are kept for wrong state, scale or exceptions.
        return frame.frame && engine_->rebase(*frame.frame);
    } catch (const std::exception&) {
        return std::unexpected(E::engineRebaseFailed);
    }
}

std::expected<ScrollCapturePreview, E> ScrollCaptureBridge::previewWithMaximumHeight(int64_t maximumHeight) {
    // The upper bound keeps the narrowing to int32_t below lossless.
    if (maximumHeight <= 0 || maximumHeight >= (int64_t(1) << 31))
        return std::unexpected(E::invalidPreviewHeight);
    if (!hasImage_) return std::unexpected(E::appendBeforePreview);
    try {
        return wrapPreview(engine_->previewByHeight(int32_t(maximumHeight)));
    } catch (const std::exception&) {
        return std::unexpected(E::enginePreviewFailed);
    }
}

std::expected<ScrollCapturePreview, E> ScrollCaptureBridge::previewWithMaximumWidth(int64_t maximumWidth) {
    if (maximumWidth <= 0 || maximumWidth >= (int64_t(1) << 31))
        return std::unexpected(E::invalidPreviewWidth);
    if (!hasImage_) return std::unexpected(E::appendBeforePreview);
    try {
        return wrapPreview(engine_->previewByWidth(int32_t(maximumWidth)));
    } catch (const std::exception&) {
        return std::unexpected(E::enginePreviewFailed);
    }
}

std::expected<ScrollCapturePreview, E> ScrollCaptureBridge::wrapPreview(
    std::optional<ScrollFrame> preview) const {
    if (!preview || !preview->isValid() || !(scale_ > 0) || !std::isfinite(scale_)) {
        return std::unexpected(E::noStitchedImage);
    }
    ScrollCapturePreview out;
    try {
        out.pixels = *ScrollFrame::make(preview->width, preview->height);
    } catch (const std::bad_alloc&) {
        // Caught here so that running out of memory keeps its own error; the callers' wider
        // handlers would report it as a failed preview.
        return std::unexpected(E::stitchedImageAllocation);
    }
    const size_t rowBytes = size_t(preview->width) * 4;
    for (int32_t y = 0; y < preview->height; ++y) {
        // Engine row 0 is the picture's bottom row, so rows are copied in reverse: with height 3,
        // output row 0 takes engine row 2.
        std::memcpy(out.pixels.mutableRow(y), preview->row(preview->height - 1 - y), rowBytes);
    }
    out.scale = scale_;
    return out;
}

std::expected<StitchedImageMapping, E> ScrollCaptureBridge::finalImage(StitchedPixelOrder order) {
    if (!hasImage_) return std::unexpected(E::appendBeforeFinalImage);
    try {
        return composeFinalImage(order);
    } catch (const std::exception&) {
        return std::unexpected(E::engineFinalImageFailed);
    }
}

std::expected<StitchedImageMapping, E> ScrollCaptureBridge::composeFinalImage(StitchedPixelOrder order) {
    if (!(scale_ > 0) || !std::isfinite(scale_)) return std::unexpected(E::noStitchedImage);
    // The height is asked for with the same flag as produceRows below, because the mapping is
    // sized from it and every row is checked against it.
    const int32_t width = engine_->outputWidth(), height = engine_->outputHeight(true);
    if (width < 1 || height < 1) return std::unexpected(E::noStitchedImage);
    auto bytes = pixelBytes(width, height);
    if (!bytes) return std::unexpected(E::stitchedImageTooLarge);
    auto storage =
        MappedScratch::create(environment_.temporaryDirectory, "tarnix-scroll-final-", uint64_t(*bytes));
    if (!storage) {
        switch (storage.error()) {
            case MappedScratch::Failure::create:
                return std::unexpected(E::temporaryStorageCreation);
            case MappedScratch::Failure::size:
                return std::unexpected(E::temporaryStorageSizing);
            case MappedScratch::Failure::full:
                return std::unexpected(E::temporaryStorageFull);
            case MappedScratch::Failure::map:
                return std::unexpected(E::temporaryStorageMapping);
        }
    }
    const size_t rowBytes = size_t(width) * 4;
    uint8_t* base = storage->data();
    bool ok = engine_->produceRows(true, [&](const uint8_t* row, size_t n, int32_t index, int32_t total) {
        // Refused before any write, since the target address is computed from total and rowBytes;
        // a mismatch could land outside the mapping.
        if (n != rowBytes || total != height) return false;
        // Same flip as in the previews: of 100 rows, index 0 goes to row 99 of the mapping.
        uint8_t* out = base + size_t(total - 1 - index) * rowBytes;
        if (order == StitchedPixelOrder::bgra) {
            std::memcpy(out, row, n);
        } else {
            // Swaps bytes 0 and 2 of each pixel and keeps 1 and 3, turning BGRA into RGBA.
            for (size_t i = 0; i < n; i += 4) {
                out[i] = row[i + 2], out[i + 1] = row[i + 1], out[i + 2] = row[i], out[i + 3] = row[i + 3];
            }
        }
        return true;
    });
    if (!ok) return std::unexpected(E::stitchedImageComposition);
    storage->flushAndAdviseSequential();
    // The mapping moves into the result, so the pixels live on with the caller. Rows are packed
    // without padding.
    return StitchedImageMapping{std::move(*storage), width, height, int64_t(rowBytes), scale_};
}

void ScrollCaptureBridge::cancelPNGWrite() {
    // Ticket 0 means no export is running, and then nothing is marked. Otherwise just the running
    // export's ticket is stored.
    if (uint64_t running = runningTicket_.load(); running != 0) cancelledTicket_.store(running);
}

std::expected<void, E> ScrollCaptureBridge::writePNG(const std::filesystem::path& destination,
                                                     const std::function<void(double)>& progress,
                                                     uint64_t ticket) {
    if (!hasImage_) return std::unexpected(E::appendBeforeExport);
    if (destination.empty() || !destination.has_filename()) return std::unexpected(E::destinationNotFile);
    bool expected = false;
    // The exchange lets one caller through; the others return at once without touching the running
    // export's ticket.
    if (!exportRunning_.compare_exchange_strong(expected, true))
        return std::unexpected(E::exportAlreadyRunning);
    if (ticket == 0) ticket = reservePNGExport();
    runningTicket_.store(ticket);
    std::expected<void, E> result;
    try {
        // Exceptions are turned into a result here so that the two resets below still run;
        // otherwise later exports would be refused as already running.
        result = runExport(destination, progress, ticket);
    } catch (const std::exception&) {
        result = std::unexpected(E::engineExportFailed);
    }
    // The ticket is cleared before the flag is released. The other way round, a new export could
    // start in between and have its ticket wiped, and could then not be cancelled.
    runningTicket_.store(0);
    exportRunning_.store(false);
    return result;
}

std::expected<void, E> ScrollCaptureBridge::runExport(const std::filesystem::path& destination,
                                                      const std::function<void(double)>& progress,
                                                      uint64_t ticket) {
    // Cleared first so that an error number from an earlier export is not taken for this one's.
    lastSystemError_ = 0;
    // The request holds the address of cancelledTicket_, not a copy, so a cancel made during
    // encoding can be seen.
    StreamingPNGRequest request{destination,
                                environment_.temporaryDirectory,
                                {&cancelledTicket_, ticket},
                                progress,
                                &lastSystemError_};
    return encodeStreamingPNG(*engine_, request);
}

}  // namespace tarnix::stitch
