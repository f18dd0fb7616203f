#pragma once
// The derived collections of the eraser masks and number marks that the history needs: the
// masks listing each annotation, and the number groups of a list of annotations.
// Stand-ins until marks lands (their definitions are in standins_tools.cpp).

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/layers/overlay_layer_geometry.h"

namespace tarnix {

// The group identifiers of number marks; an absent identifier is a group of its own.
using NumberGroupIDs = std::unordered_set<std::optional<platform::Uuid>>;

std::unordered_map<platform::Uuid, std::vector<EraserMask>> eraserMasksByAnnotationID(
    const std::vector<EraserMask>& masks);
NumberGroupIDs numberSequenceGroupIDs(const std::vector<CaptureAnnotation>& annotations);


}  // namespace tarnix
