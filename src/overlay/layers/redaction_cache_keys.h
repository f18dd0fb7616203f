#pragma once
// The textual keys of the overlay's redaction caches: signatures of the background, of each
// annotation, of eraser masks and of whole annotation lists. Two lists with the same key over
// the same background render the same pixels, so every field that changes the picture is in
// the key: geometry and widths written exactly (shortest round-trip decimal), the text of text
// annotations, the number-mark fields, and the background's identity beside its size (a new
// desktop picture of the same size is a different background).
//
// Annotations are signed as passed; the overlay passes them in view coordinates.

#include <string>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/image.h"

namespace tarnix {

// "bg:" width "x" height (points, truncated) "#" the pixels' identity.
std::string backgroundCacheKey(const platform::Image& background);
// minX, minY, width, height joined by "," (not standardized first).
std::string rectSignature(const platform::Rect& rect);
// x "x" y.
std::string pointSignature(platform::Point point);
// red, green, blue, alpha joined by ",".
std::string colorSignature(const platform::Color& color);
// The thirteen style fields joined by "/".
std::string styleSignature(const CaptureAnnotationStyle& style);
// Kind, rect, rotation, style and every geometry, redaction, text, number and magnifier field
// (watermarks: id, rect and the whole spec).
std::string annotationCacheSignature(const CaptureAnnotation& annotation);
// id ":" standardized rect ":" the affected ids sorted, joined by ",".
std::string eraserMaskSignature(const EraserMask& mask);
// "no-mask" without masks; otherwise "masks:" and the signatures of the masks that affect an
// annotation of the list, sorted by mask id and joined by ";".
std::string eraserMaskCacheKey(const std::vector<CaptureAnnotation>& list,
                               const std::vector<EraserMask>& masks);
// The background key, each annotation's signature in order, and (only when masks exist) the
// eraser-mask key, joined by "|".
std::string mosaicCompositeCacheKey(const std::string& backgroundKey,
                                    const std::vector<CaptureAnnotation>& list,
                                    const std::vector<EraserMask>& masks);

}  // namespace tarnix
