/*
 * Answers every request for a stream of a screen region with an error; the frame handler is left
 * unnamed and is never called.
 */
#include "platform/region_frame_stream.h"

namespace tarnix::platform {

RegionFrameStreamStart startRegionFrameStream(Rect regionInScreenPoints, FrameHandler,
                                              RegionFrameStreamOptions) {
    // Placement comes first so that a region that cannot be placed reports its own error rather
    // than streamUnavailable.
    auto placement = placeRegionFrameStream(regionInScreenPoints, regionFrameStreamDisplays());
    if (!placement) return std::unexpected(placement.error());
    return std::unexpected(RegionFrameStreamError::streamUnavailable);
}

}  // namespace tarnix::platform
