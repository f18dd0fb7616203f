#pragma once
// The records a scrolling capture exchanges with its coordinator: the session's states and
// pause reasons, warnings, key commands, preview edges, scroll activity, the updates the
// session reports, and the one error type of its operations.

#include <cerrno>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "platform/drawing/image.h"
#include "scroll/scroll_capture_presentation_records.h"
#include "stitch/scroll_capture_bridge.h"
#include "stitch/scroll_capture_bridge_error.h"
#include "stitch/stitch_records.h"

namespace tarnix {

using stitch::ScrollCaptureAppendKind;
using stitch::ScrollCaptureAppendUpdate;

std::string_view toString(ScrollCaptureDirection direction);  // "none", "down", "up"
std::string appendKindName(int64_t kind);                     // "appended", ... or the number

// temporaryStorageFull: the disk holding the temporary files is full; the frames stitched so
// far are kept, and a finish may succeed once space is freed.
enum class ScrollCapturePauseReason {
    resourceLimit,
    maximumHeightReached,
    captureFailure,
    temporaryStorageFull
};

struct ScrollCaptureSessionState {
    enum class Kind { paused, idle, preparing, capturing, finishing, finished, cancelled };
    Kind kind = Kind::idle;
    ScrollCapturePauseReason reason = ScrollCapturePauseReason::captureFailure;  // only when paused

    static ScrollCaptureSessionState paused(ScrollCapturePauseReason reason) {
        return {Kind::paused, reason};
    }
    static ScrollCaptureSessionState idle() { return {Kind::idle}; }
    static ScrollCaptureSessionState preparing() { return {Kind::preparing}; }
    static ScrollCaptureSessionState capturing() { return {Kind::capturing}; }
    static ScrollCaptureSessionState finishing() { return {Kind::finishing}; }
    static ScrollCaptureSessionState finished() { return {Kind::finished}; }
    static ScrollCaptureSessionState cancelled() { return {Kind::cancelled}; }

    bool isPaused() const { return kind == Kind::paused; }
    friend bool operator==(const ScrollCaptureSessionState& a, const ScrollCaptureSessionState& b) {
        return a.kind == b.kind && (a.kind != Kind::paused || a.reason == b.reason);
    }
};
// "capturing", "paused(resourceLimit)", ...
std::string toString(const ScrollCaptureSessionState& state);

enum class ScrollCaptureMatchWarning { lowConfidence, noMovement };
enum class ScrollCaptureTerminalCommand { finish, cancel };
// One update of a running session; the alternatives in the order the coordinator lists them.
struct ScrollCapturePresentationUpdate {
    struct State {
        ScrollCaptureSessionState state;
    };
    struct Append {
        ScrollCaptureAppendUpdate update;
    };
    struct Preview {
        platform::Image image;
        ScrollCapturePreviewEdge edge = ScrollCapturePreviewEdge::bottom;
        ScrollCapturePreviewViewport viewport;
    };
    struct ViewportScroll {
        ScrollCaptureScrollActivity activity;
    };
    struct Warning {
        std::optional<ScrollCaptureMatchWarning> warning;  // none clears it
    };
    struct TerminalCommand {
        ScrollCaptureTerminalCommand command;
    };
    struct EnteredSuperLongMode {
        int64_t outputHeight = 0;
    };
    std::variant<State, Append, Preview, ViewportScroll, Warning, TerminalCommand, EnteredSuperLongMode>
        value;
};

// The failure of a session, stitcher or capturer operation.
struct ScrollCaptureError {
    enum class Kind {
        invalidState,                    // called in a state that does not allow it (state)
        initialFrameRejected,            // an append kind the session cannot accept there (appendKind)
        operationCancelled,              // finished or cancelled by another call meanwhile
        acceptedAppendWithoutDirection,  // an accepted append without a direction
        cancelled,                       // the calling task was cancelled
        stitcher,                        // the engine's error (bridgeError)
        capture,                         // the frame source's error (typeName, message)
    };
    Kind kind = Kind::capture;
    ScrollCaptureSessionState state;
    int64_t appendKind = 0;
    stitch::ScrollCaptureBridgeError bridgeError = stitch::ScrollCaptureBridgeError::notInitialized;
    std::string captureTypeName;
    std::string message;
    int systemError = 0;  // errno of the file operation that failed (a PNG export), or 0

    static ScrollCaptureError invalidState(ScrollCaptureSessionState state);
    static ScrollCaptureError initialFrameRejected(int64_t kind);
    static ScrollCaptureError operationCancelled();
    static ScrollCaptureError acceptedAppendWithoutDirection();
    static ScrollCaptureError cancellation();
    static ScrollCaptureError fromStitcher(stitch::ScrollCaptureBridgeError error);
    static ScrollCaptureError fromCapture(std::string typeName, std::string message);

    // The name of the error's type, as "error_type" records it.
    std::string typeName() const;
    std::string description() const;
    // The disk (or the user's quota) filled up while a file was written.
    bool isOutOfSpace() const {
        return systemError == ENOSPC || systemError == EDQUOT ||
               (kind == Kind::stitcher &&
                bridgeError == stitch::ScrollCaptureBridgeError::temporaryStorageFull);
    }
    // The standard cancellation, or the engine's user-cancelled export.
    bool isCancellation() const {
        return kind == Kind::cancelled ||
               (kind == Kind::stitcher &&
                bridgeError == stitch::ScrollCaptureBridgeError::pngExportCancelled);
    }
    friend bool operator==(const ScrollCaptureError&, const ScrollCaptureError&) = default;
};

template <typename T>
using ScrollCaptureResult = std::expected<T, ScrollCaptureError>;

}  // namespace tarnix
