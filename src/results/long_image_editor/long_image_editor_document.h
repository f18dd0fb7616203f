#pragma once
// The long-image editor's document and the arithmetic around it, free of windows: where the
// visible slice lies in the image, how annotations travel between the document (image points,
// top-left origin, y down) and the embedded overlay (the slice's view points, bottom-left
// origin, y up), and how the overlay's edits are merged back.
//
// The merge converts back only what the overlay changed: an annotation or mask that the
// overlay still holds exactly as it was handed over keeps its document value bit for bit, so
// scrolling a document any number of times never moves what was not touched.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/core/uuid.h"
#include "platform/drawing/image.h"

namespace tarnix::long_image {

// The smallest display scale any length is divided by.
inline constexpr double kMinimumDisplayScale = 0.0001;

struct Document {
    platform::Image image;                       // never modified by the editor
    std::vector<CaptureAnnotation> annotations;  // stacking order, later ones above
    std::vector<EraserMask> eraserMasks;
};

struct Geometry {
    platform::Size imageSize;     // points
    platform::Size viewportSize;  // points
    double scrollOffset = 0;      // the visible part's top edge, image points

    // Viewport width over image width; 1 when the image has no width.
    double displayScale() const;
    // The part of the image the viewport shows, in image points.
    platform::Rect visibleImageRect() const;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// How the overlay shows one slice: the slice in image points, the overlay's height in its
// points and the display scale.
struct OverlayMapping {
    platform::Rect sliceRect;
    double overlayHeight = 0;
    double displayScale = 1;
    friend bool operator==(const OverlayMapping&, const OverlayMapping&) = default;
};

// Document space to overlay space: moved by minus the slice origin, scaled by the display
// scale, mirrored into the overlay's height. Redaction strengths are not scaled: a mosaic cell
// or blur radius is a length of the document image, which the editor's scene draws the overlay
// from at any zoom, as the exported image has it.
CaptureAnnotation annotationToOverlay(const CaptureAnnotation& annotation, const OverlayMapping& mapping);
EraserMask maskToOverlay(const EraserMask& mask, const OverlayMapping& mapping);
// The inverse steps in reverse order.
CaptureAnnotation annotationFromOverlay(const CaptureAnnotation& annotation, const OverlayMapping& mapping);
EraserMask maskFromOverlay(const EraserMask& mask, const OverlayMapping& mapping);

// What the overlay hands its editing scene (view points, top-left origin) back in document
// space: scaled by one over the display scale, moved by the slice origin. No mirroring: both
// spaces grow downward.
CaptureAnnotation sceneAnnotationToDocument(const CaptureAnnotation& annotation,
                                            const OverlayMapping& mapping);
EraserMask sceneMaskToDocument(const EraserMask& mask, const OverlayMapping& mapping);
// A rectangle of that space in document space, and back.
platform::Rect sceneRectToDocument(const platform::Rect& rect, const OverlayMapping& mapping);
platform::Rect documentRectToScene(const platform::Rect& rect, const OverlayMapping& mapping);

// What was handed to the overlay (overlay space, by identifier), or what it held at the last
// merge: the reference that tells an edit from an untouched annotation.
struct Presented {
    std::unordered_map<platform::Uuid, CaptureAnnotation> annotations;
    std::unordered_map<platform::Uuid, EraserMask> masks;
};

// The document mapped for the overlay, with the record of what was handed over.
struct OverlayDocument {
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> masks;
    Presented presented;
};
OverlayDocument documentForOverlay(const Document& document, const OverlayMapping& mapping);

// Merges the overlay's annotations and masks into the document by identifier: presented ones
// the overlay no longer holds are deleted (and taken out of every mask's affected set; a mask
// left with none goes too); changed or new ones are converted back and replace in place or are
// appended; untouched ones stay as they are. Updates `presented` to what the overlay holds.
// Answers whether the document changed.
bool mergeOverlayEdits(Document& document, Presented& presented,
                       const std::vector<CaptureAnnotation>& overlayAnnotations,
                       const std::vector<EraserMask>& overlayMasks, const OverlayMapping& mapping);

}  // namespace tarnix::long_image
