#pragma once
// Writes the stitched picture as an 8-bit RGBA PNG without holding it in memory: the
// picture is composed once into a file-backed scratch mapping, then encoded row by row with
// per-row filter choice and zlib deflate, bands of rows deflated on several threads at once
// and written in order as IDAT chunks.
// The file is written to a hidden part file beside the destination and renamed into place
// only when complete and synchronised, so the destination never holds a partial file.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "stitch/scroll_capture_bridge_error.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {

// One export's own cancellation: the export with this ticket stops once the shared slot
// holds its ticket, so a cancel meant for another export never reaches it.
struct PNGExportCancellation {
    const std::atomic<uint64_t>* cancelledTicket = nullptr;
    uint64_t ticket = 0;
    bool requested() const {
        return cancelledTicket && ticket != 0 && cancelledTicket->load(std::memory_order_relaxed) == ticket;
    }
};

struct StreamingPNGRequest {
    std::filesystem::path destination;
    std::filesystem::path temporaryDirectory;  // for the scratch mapping; disk-backed
    PNGExportCancellation cancellation;
    std::function<void(double)> progress;  // optional, fractions 0..1 that never decrease
    int* systemError = nullptr;            // optional: errno of a failed file operation
};

// Uses one worker per processor.
std::expected<void, ScrollCaptureBridgeError> encodeStreamingPNG(const ScrollStitchSession& session,
                                                                 const StreamingPNGRequest& request);
// workers: threads that filter and deflate bands of rows at once; 0 means one per processor.
// The file is the same whatever the number.
std::expected<void, ScrollCaptureBridgeError> encodeStreamingPNG(const ScrollStitchSession& session,
                                                                 const StreamingPNGRequest& request,
                                                                 unsigned workers);

// The part file is removed on every way out but success, exceptions included.
// ".<name>.<uuid>.part"; a name too long for the 255-byte file-name limit has its stem
// shortened (on a UTF-8 character boundary) and keeps its extension.
std::string partFileName(const std::string& destinationName, const std::string& uuid);
// The engine's own random UUID text: it does not link the platform layer, which has one too.
std::string makeUUIDString();

}  // namespace tarnix::stitch
