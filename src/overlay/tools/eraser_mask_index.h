#pragma once
// The index of eraser masks by the annotations they hide: for every annotation identifier a
// mask lists, the masks that list it, in the order of the mask list (the order they were
// drawn). An identifier missing from the index is an annotation no mask erases.

#include <unordered_map>
#include <vector>

#include "annotation/capture_annotation.h"

namespace tarnix {

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks);

}  // namespace tarnix
