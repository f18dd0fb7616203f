/*
 * Groups copies of the eraser masks by the annotation identifiers they list, so a mask listing two
 * annotations appears twice.
 */
#include "overlay/tools/eraser_mask_index.h"

namespace tarnix {

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks) {
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> index;
    for (const auto& mask : masks)
        for (const auto& id : mask.affectedAnnotationIDs) index[id].push_back(mask);
    return index;
}

}  // namespace tarnix
