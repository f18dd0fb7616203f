#pragma once
// The index of eraser masks by the annotations they hide: for every annotation identifier a
// mask lists, the masks that list it, in the order of the mask list (the order they were
// drawn). An identifier missing from the index is an annotation no mask erases. Also the
// number groups of a list of annotations, which the history renumbers after a change.

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"

namespace tarnix {

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks);

// The group identifiers of number-type marks; an absent identifier is a group of its own.
using NumberGroupIDs = std::unordered_set<std::optional<platform::Uuid>>;
NumberGroupIDs numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations);

}  // namespace tarnix
