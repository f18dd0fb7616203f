/*
 * Turns a bridge error value into the code, the domain and the message reported for it. The three
 * functions only look at their argument and share no state, so they can be called in any order and
 * from any thread. Code and domain belong together: a cancelled export takes both from the
 * cancelled constants, while the other values use a small group number within the bridge's own
 * domain. The returned strings live as long as the program, so a caller may keep the pointers and
 * must not free them.
 */
#include "stitch/scroll_capture_bridge_error.h"

namespace tarnix::stitch {

using E = ScrollCaptureBridgeError;

// Many values share one number, so the number alone does not identify an error: engineAppendFailed
// and engineExportFailed both give 7, and only describe tells them apart.
int errorCode(E error) {
    switch (error) {
        case E::notInitialized:
        case E::invalidExpectedAdvance:
        case E::expectedAdvanceTooLarge:
        case E::destinationNotFile:
        case E::exportAlreadyRunning:
            return 1;
        case E::invalidImageSize:
        case E::noReadablePixels:
        case E::unsupportedPixelDimensions:
        case E::invalidImageScale:
        case E::rebaseScaleChanged:
            return 2;
        case E::invalidPreviewHeight:
            return 3;
        case E::invalidPreviewWidth:
            return 4;
        case E::appendBeforeRebase:
        case E::appendBeforePreview:
        case E::appendBeforeFinalImage:
        case E::appendBeforeExport:
        case E::noStitchedImage:
            return 5;
        case E::engineAppendFailed:
        case E::engineRebaseFailed:
        case E::enginePreviewFailed:
        case E::engineFinalImageFailed:
        case E::engineExportFailed:
            return 7;
        // Needs its own case. Under default it would become 6, which errorDomain would still pair
        // with the cancelled domain.
        case E::pngExportCancelled:
            return kUserCancelledErrorCode;
        // Takes the resource errors, canonicalBufferAllocation to pngPublish, which have no case
        // above. A new enum value without a case lands here as 6 too, and the default label keeps
        // compiler switch warnings quiet about it, so a value of another group must be added by
        // hand.
        default:
            return 6;
    }
}

const char* errorDomain(E error) {
    // Must single out the same value as errorCode does; a second cancelled error would need a
    // change in both.
    return error == E::pngExportCancelled ? kCancelledErrorDomain : kScrollCaptureBridgeErrorDomain;
}

// Has no default label, so a compiler with switch warnings on can point at an enum value that
// lacks a message.
const char* describe(E error) {
    switch (error) {
        case E::notInitialized:
            return "The scroll capture bridge was not initialized with a byte limit.";
        case E::invalidExpectedAdvance:
            return "The expected scroll advance is invalid.";
        case E::expectedAdvanceTooLarge:
            return "The expected scroll advance is too large.";
        case E::destinationNotFile:
            return "The PNG destination must be a file URL.";
        case E::exportAlreadyRunning:
            return "A PNG export is already running.";
        case E::invalidImageSize:
            return "The image must have a finite, non-zero size.";
        case E::noReadablePixels:
            return "The image has no readable pixel representation.";
        case E::unsupportedPixelDimensions:
            return "The image pixel dimensions are unsupported.";
        case E::invalidImageScale:
            return "The image scale is invalid.";
        case E::rebaseScaleChanged:
            return "The rebase image scale changed.";
        case E::invalidPreviewHeight:
            return "Preview height must be a positive 32-bit pixel count.";
        case E::invalidPreviewWidth:
            return "Preview width must be a positive 32-bit pixel count.";
        case E::appendBeforeRebase:
            return "Append an image before rebasing the matcher.";
        case E::appendBeforePreview:
            return "Append an image before requesting a preview.";
        case E::appendBeforeFinalImage:
            return "Append an image before requesting the final image.";
        case E::appendBeforeExport:
            return "Append an image before exporting PNG.";
        case E::noStitchedImage:
            return "No stitched image is available.";
        case E::canonicalBufferAllocation:
            return "Unable to allocate the canonical image buffer.";
        case E::colorSpaceCreation:
            return "Unable to create an RGB color space.";
        case E::bgraConversion:
            return "Unable to convert the image to BGRA pixels.";
        case E::stitchedImageAllocation:
            return "Unable to allocate the stitched image.";
        case E::stitchedImageCreation:
            return "Unable to create the stitched image.";
        case E::stitchedImageTooLarge:
            return "The stitched image is too large.";
        case E::temporaryStorageCreation:
            return "Unable to create temporary image storage.";
        case E::temporaryStorageSizing:
            return "Unable to size temporary image storage.";
        case E::temporaryStorageMapping:
            return "Unable to map temporary image storage.";
        case E::temporaryStorageFull:
            return "Not enough disk space for temporary image storage.";
        case E::stitchedImageComposition:
            return "Unable to compose the stitched image.";
        case E::temporaryPNGStorageCreation:
            return "Unable to create temporary PNG storage.";
        case E::pngHeaderWrite:
            return "Unable to write the PNG header.";
        case E::pngCompressionInit:
            return "Unable to initialize PNG compression.";
        case E::pngEncoding:
            return "Unable to encode the stitched PNG.";
        case E::pngFinish:
            return "Unable to finish writing the PNG.";
        case E::pngPublish:
            return "Unable to publish the completed PNG.";
        case E::engineAppendFailed:
            return "The scroll stitch engine failed to append the image.";
        case E::engineRebaseFailed:
            return "The scroll stitch engine failed to rebase the matcher.";
        case E::enginePreviewFailed:
            return "The scroll stitch engine failed to create a preview.";
        case E::engineFinalImageFailed:
            return "The scroll stitch engine failed to create the final image.";
        case E::engineExportFailed:
            return "The scroll stitch engine failed to export PNG.";
        case E::pngExportCancelled:
            return "PNG export was cancelled.";
    }
    // Reached only by a number cast to the enum that matches none of the cases. Without this
    // return the function would run off its end, which is undefined behaviour; the caller gets an
    // empty string rather than a null pointer.
    return "";
}

}  // namespace tarnix::stitch
