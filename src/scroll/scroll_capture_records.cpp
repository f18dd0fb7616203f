/*
 * Gives the capture's directions, append results, session states and errors their text. An error
 * is built by one of the factory functions, which set its kind and the details that kind needs;
 * typeName and description later switch on the kind and read only those details. A new kind
 * therefore needs a factory and a branch in both functions. description builds on the state and
 * append names above, so changing those strings changes error messages too.
 */
#include "scroll/scroll_capture_records.h"

namespace tarnix {

std::string_view toString(ScrollCaptureDirection direction) {
    switch (direction) {
        case ScrollCaptureDirection::down:
            return "down";
        case ScrollCaptureDirection::up:
            return "up";
        case ScrollCaptureDirection::none:
            break;
    }
    return "none";
}

// Takes the raw number instead of the enum, so a value without a name here can still be reported:
// it comes out as its decimal digits.
std::string appendKindName(int64_t kind) {
    switch (kind) {
        case int64_t(ScrollCaptureAppendKind::initial):
            return "initial";
        case int64_t(ScrollCaptureAppendKind::appended):
            return "appended";
        case int64_t(ScrollCaptureAppendKind::unchanged):
            return "unchanged";
        case int64_t(ScrollCaptureAppendKind::alreadyCaptured):
            return "alreadyCaptured";
        case int64_t(ScrollCaptureAppendKind::marginsAdjusted):
            return "marginsAdjusted";
        case int64_t(ScrollCaptureAppendKind::rejected):
            return "rejected";
        case int64_t(ScrollCaptureAppendKind::limitReached):
            return "limitReached";
        default:
            return std::to_string(kind);
    }
}

// The reason is read only for a paused state and is added in brackets, as in
// "paused(captureFailure)".
std::string toString(const ScrollCaptureSessionState& state) {
    using K = ScrollCaptureSessionState::Kind;
    switch (state.kind) {
        case K::paused:
            switch (state.reason) {
                case ScrollCapturePauseReason::resourceLimit:
                    return "paused(resourceLimit)";
                case ScrollCapturePauseReason::maximumHeightReached:
                    return "paused(maximumHeightReached)";
                case ScrollCapturePauseReason::captureFailure:
                    return "paused(captureFailure)";
                case ScrollCapturePauseReason::temporaryStorageFull:
                    return "paused(temporaryStorageFull)";
            }
            // Reached when the reason matches none of the cases; the state is still named.
            return "paused";
        case K::idle:
            return "idle";
        case K::preparing:
            return "preparing";
        case K::capturing:
            return "capturing";
        case K::finishing:
            return "finishing";
        case K::finished:
            return "finished";
        case K::cancelled:
            return "cancelled";
    }
    return "unknown";
}

// Keeps a copy of the state at the time of the error, so the message does not follow later changes
// of the session.
ScrollCaptureError ScrollCaptureError::invalidState(ScrollCaptureSessionState state) {
    ScrollCaptureError e;
    e.kind = Kind::invalidState;
    e.state = state;
    return e;
}

// Keeps the append result as its raw number; description turns it into a name through
// appendKindName.
ScrollCaptureError ScrollCaptureError::initialFrameRejected(int64_t appendKind) {
    ScrollCaptureError e;
    e.kind = Kind::initialFrameRejected;
    e.appendKind = appendKind;
    return e;
}

// Differs from cancellation() in kind, type name and message: this one reports as a session error,
// the other as "CancellationError".
ScrollCaptureError ScrollCaptureError::operationCancelled() {
    ScrollCaptureError e;
    e.kind = Kind::operationCancelled;
    return e;
}

ScrollCaptureError ScrollCaptureError::acceptedAppendWithoutDirection() {
    ScrollCaptureError e;
    e.kind = Kind::acceptedAppendWithoutDirection;
    return e;
}

ScrollCaptureError ScrollCaptureError::cancellation() {
    ScrollCaptureError e;
    e.kind = Kind::cancelled;
    return e;
}

// Stores the stitcher's own code, which typeName tests and description hands to stitch::describe.
ScrollCaptureError ScrollCaptureError::fromStitcher(stitch::ScrollCaptureBridgeError error) {
    ScrollCaptureError e;
    e.kind = Kind::stitcher;
    e.bridgeError = error;
    return e;
}

// Both strings are taken by value and moved into the error, so a caller that passes temporaries
// pays for no copy.
ScrollCaptureError ScrollCaptureError::fromCapture(std::string typeName, std::string message) {
    ScrollCaptureError e;
    e.kind = Kind::capture;
    e.captureTypeName = std::move(typeName);
    e.message = std::move(message);
    return e;
}

// Groups several kinds under one reported name, so the name alone does not identify the kind; the
// four session kinds share the first.
std::string ScrollCaptureError::typeName() const {
    switch (kind) {
        case Kind::invalidState:
        case Kind::initialFrameRejected:
        case Kind::operationCancelled:
        case Kind::acceptedAppendWithoutDirection:
            return "ScrollCaptureSessionError";
        case Kind::cancelled:
            return "CancellationError";
        case Kind::stitcher:
            // A cancelled PNG export is the one stitcher error reported under a different type
            // name.
            return bridgeError == stitch::ScrollCaptureBridgeError::pngExportCancelled
                       ? "CocoaError"
                       : "ScrollCaptureBridgeError";
        case Kind::capture:
            // An empty name falls back to the general capture service name, so a capture error has
            // a type name either way.
            return captureTypeName.empty() ? "ScreenCaptureServiceError" : captureTypeName;
    }
    return "ScrollCaptureError";
}

// For a session paused by a capture failure, the first case ends with "while
// paused(captureFailure).".
std::string ScrollCaptureError::description() const {
    switch (kind) {
        case Kind::invalidState:
            return "The scrolling capture cannot do this while " + toString(state) + ".";
        case Kind::initialFrameRejected:
            return "The stitcher answered " + appendKindName(appendKind) + " where it was not expected.";
        case Kind::operationCancelled:
            return "The scrolling capture was finished or cancelled meanwhile.";
        case Kind::acceptedAppendWithoutDirection:
            return "The stitcher accepted a frame without a direction.";
        case Kind::cancelled:
            return "The operation was cancelled.";
        case Kind::stitcher:
            return stitch::describe(bridgeError);
        case Kind::capture:
            // Passed on word for word, so it is empty if the capture error came without a message.
            return message;
    }
    // Reached only by a kind outside the cases above, and gives an empty string.
    return {};
}

}  // namespace tarnix
