/*
 * Maps each render stage to its enumerator's spelling through one switch; the views returned point
 * at string literals, so they stay valid for the life of the program and nothing is allocated.
 */
#include "annotation/long_image_render_error.h"

namespace tarnix {

std::string_view toString(LongImageRenderStage stage) {
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when a stage is added to the enum.
    switch (stage) {
        case LongImageRenderStage::sourceImage:
            return "sourceImage";
        case LongImageRenderStage::outputContext:
            return "outputContext";
        case LongImageRenderStage::sourceCropCGImage:
            return "sourceCropCGImage";
        case LongImageRenderStage::sourceCrop:
            return "sourceCrop";
        case LongImageRenderStage::sourceSampleContext:
            return "sourceSampleContext";
        case LongImageRenderStage::sourceSampleImage:
            return "sourceSampleImage";
        case LongImageRenderStage::fullImage:
            return "fullImage";
        case LongImageRenderStage::annotationRegionSource:
            return "annotationRegionSource";
        case LongImageRenderStage::annotationRegionContext:
            return "annotationRegionContext";
        case LongImageRenderStage::annotationRegionImage:
            return "annotationRegionImage";
        case LongImageRenderStage::finalCropCGImage:
            return "finalCropCGImage";
        case LongImageRenderStage::finalCrop:
            return "finalCrop";
        case LongImageRenderStage::finalSampleContext:
            return "finalSampleContext";
        case LongImageRenderStage::finalSampleImage:
            return "finalSampleImage";
        case LongImageRenderStage::tileImage:
            return "tileImage";
        case LongImageRenderStage::finalImage:
            return "finalImage";
    }
    // Reached only by a value outside the named enumerators, such as an integer cast to the enum;
    // each named stage has returned above.
    return "unknown";
}

}  // namespace tarnix
