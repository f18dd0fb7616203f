/*
 * Builds, in one pass each, an index from annotation id to the masks listing it and the set of
 * number groups among annotations.
 */
#include "overlay/document/eraser_mask_index.h"

#include "overlay/core/number_mark_rules.h"

namespace tarnix {

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks) {
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> index;
    // A mask is copied under each id it lists; one with none adds nothing.
    for (const auto& mask : masks)
        for (const auto& id : mask.affectedAnnotationIDs) index[id].push_back(mask);
    return index;
}

NumberGroupIDs numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations) {
    NumberGroupIDs groups;
    for (const auto& a : annotations)
        if (number_marks::isNumberTypeMark(a)) groups.insert(a.numberSequenceGroupID);
    return groups;
}

}  // namespace tarnix
