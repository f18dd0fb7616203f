#pragma once
// The one error of the renderer's region, strip and crop operations: which step could not make
// its bitmap or image.

#include <string_view>

namespace tarnix {

enum class LongImageRenderStage {
    sourceImage,
    outputContext,
    sourceCropCGImage,
    sourceCrop,
    sourceSampleContext,
    sourceSampleImage,
    fullImage,
    annotationRegionSource,
    annotationRegionContext,
    annotationRegionImage,
    finalCropCGImage,
    finalCrop,
    finalSampleContext,
    finalSampleImage,
    tileImage,
    finalImage,
};

// The stage's name as written in code ("sourceImage", ...).
std::string_view toString(LongImageRenderStage stage);

struct LongImageRenderError {
    // The only case: a bitmap or image of the stage could not be created.
    LongImageRenderStage creationFailed = LongImageRenderStage::sourceImage;
    friend bool operator==(const LongImageRenderError&, const LongImageRenderError&) = default;

    static LongImageRenderError at(LongImageRenderStage stage) { return {stage}; }
    LongImageRenderStage stage() const { return creationFailed; }
};

// The four failure points of a crop, in order: the whole-image lookup, the crop, the sampling
// bitmap and the sampled image.
struct CropStages {
    LongImageRenderStage image;
    LongImageRenderStage crop;
    LongImageRenderStage sampleContext;
    LongImageRenderStage sampleImage;

    static constexpr CropStages source() {
        return {LongImageRenderStage::sourceCropCGImage, LongImageRenderStage::sourceCrop,
                LongImageRenderStage::sourceSampleContext, LongImageRenderStage::sourceSampleImage};
    }
    static constexpr CropStages final() {
        return {LongImageRenderStage::finalCropCGImage, LongImageRenderStage::finalCrop,
                LongImageRenderStage::finalSampleContext, LongImageRenderStage::finalSampleImage};
    }
};

}  // namespace tarnix
