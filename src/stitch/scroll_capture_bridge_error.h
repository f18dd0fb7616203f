#pragma once
// The errors of the scroll-capture bridge. Each value has one message; codes 1 to 7 group
// them in the bridge's error domain. A cancelled PNG export is the user-cancelled error
// (code 3072) of a domain of its own instead, so callers can tell it apart.

namespace tarnix::stitch {

inline constexpr const char* kScrollCaptureBridgeErrorDomain = "com.tarnix.scroll-capture-bridge";
inline constexpr const char* kCancelledErrorDomain = "com.tarnix.user-cancelled";
inline constexpr int kUserCancelledErrorCode = 3072;

enum class ScrollCaptureBridgeError {
    // code 1: misuse
    notInitialized,
    invalidExpectedAdvance,
    expectedAdvanceTooLarge,
    destinationNotFile,
    exportAlreadyRunning,
    // code 2: unusable image
    invalidImageSize,
    noReadablePixels,
    unsupportedPixelDimensions,
    invalidImageScale,
    rebaseScaleChanged,
    // code 3 and 4: preview limits
    invalidPreviewHeight,
    invalidPreviewWidth,
    // code 5: nothing stitched yet
    appendBeforeRebase,
    appendBeforePreview,
    appendBeforeFinalImage,
    appendBeforeExport,
    noStitchedImage,
    // code 6: resources
    canonicalBufferAllocation,
    colorSpaceCreation,
    bgraConversion,
    stitchedImageAllocation,
    stitchedImageCreation,
    stitchedImageTooLarge,
    temporaryStorageCreation,
    temporaryStorageSizing,
    temporaryStorageMapping,
    temporaryStorageFull,
    stitchedImageComposition,
    temporaryPNGStorageCreation,
    pngHeaderWrite,
    pngCompressionInit,
    pngEncoding,
    pngFinish,
    pngPublish,
    // code 7: an exception escaped the engine
    engineAppendFailed,
    engineRebaseFailed,
    enginePreviewFailed,
    engineFinalImageFailed,
    engineExportFailed,
    // the user-cancelled error
    pngExportCancelled,
};

int errorCode(ScrollCaptureBridgeError error);
const char* errorDomain(ScrollCaptureBridgeError error);
const char* describe(ScrollCaptureBridgeError error);

}  // namespace tarnix::stitch
