// The magnifier lens in the overlay: an enlarged copy of the background with every annotation
// below the magnifier, clipped to a circle or rectangle and framed. Its source picture is a
// cached composite; while an annotation is dragged it comes from a render of just the lens's
// source rectangle, and the magnifier being moved keeps the picture it showed when the move
// began. Pixels are enlarged as blocks (no interpolation), as in the finished image.

#include <cmath>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/layers/overlay_annotation_layers.h"

namespace tarnix {

using platform::Rect;

namespace {

// A shape other than the circle gives a rectangle. The clip and the border both come from here, so
// the frame follows the edge of the picture.
platform::Path lensShape(const CaptureAnnotation& a, const Rect& lens) {
    return a.magnifierShape == CaptureMagnifierShape::circle ? platform::Path::ellipse(lens)
                                                             : platform::Path::rect(lens);
}

void drawMagnifierBorder(platform::GraphicsContext& g, const CaptureAnnotation& a, const Rect& lens) {
    const double w = a.style.strokeWidth;
    if (!(w > 0)) return;
    // A stroke is centred on its path, so moving the path in by half the width keeps the ink
    // inside the lens: a width of 4 on a 100 wide lens strokes a path 96 wide. A lens no larger
    // than the stroke gets no border.
    const Rect inset = lens.insetBy(w / 2, w / 2);
    if (inset.isNull() || !(inset.width() > 0 && inset.height() > 0)) return;
    g.saveGState();
    g.setStrokeColor(a.style.strokeColor);
    g.setLineWidth(w);
    g.setLineJoin(platform::LineJoin::round);
    g.setLineCap(platform::LineCap::round);
    // Clears a dash pattern left over in the context, so the border is solid.
    g.setLineDash(0, {});
    g.strokePath(lensShape(a, inset));
    g.restoreGState();
}

// The part of an image inside rect (the image's points, y up), as its own image.
std::optional<platform::Image> croppedPoints(const platform::Image& image, const Rect& rect) {
    // Pixel rows run down while points run up, so the top row comes from the rectangle's upper
    // edge. With scale 2 and height 100, y 10 to 30 becomes rows 140 to 180.
    const double sx = image.scaleX(), sy = image.scaleY(), H = image.pointSize().height;
    const Rect pixels = Rect(rect.minX() * sx, (H - rect.maxY()) * sy, rect.width() * sx, rect.height() * sy)
                            .integral()
                            .intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    if (pixels.isNull() || pixels.isEmpty()) return std::nullopt;
    auto crop =
        image.cropped({int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height())});
    return crop ? std::optional(*crop) : std::nullopt;
}

double zoomOf(const CaptureAnnotation& a) {
    return a.magnifierZoom.value_or(CaptureAnnotationRenderer::kMagnifierDefaultZoom);
}

}  // namespace

// Tries a fresh render of the lens's source first, then the picture kept for a moving magnifier,
// then the cached composite. The border is drawn even when none of them yields a picture, so the
// lens stays visible.
void OverlayAnnotationLayers::drawMagnifierAnnotation(platform::GraphicsContext& g,
                                                      const CaptureAnnotation& annotation,
                                                      bool inSelectionSpace) {
    const Rect lens = viewSpaceAnnotation(annotation).rect.standardized();
    if (!(lens.width() > 0 && lens.height() > 0)) return;
    if (inSelectionSpace && drawMagnifierFromMoveSnapshot(g, annotation, lens)) {
        drawMagnifierBorder(g, annotation, lens);
        return;
    }
    // The index is checked against the list before use, and the id is compared because another
    // magnifier may be drawn during the same move.
    const bool isMovedOne = source_.interactionMode() == InteractionMode::movingShape &&
                            source_.selectedAnnotationIndex() &&
                            *source_.selectedAnnotationIndex() < source_.annotations().size() &&
                            source_.annotations()[*source_.selectedAnnotationIndex()].id == annotation.id;
    const std::optional<platform::Image> source = isMovedOne && movingSelectedMagnifierSourceImage_
                                                      ? movingSelectedMagnifierSourceImage_
                                                      : magnifierSourceComposite(annotation);
    const Rect b = source_.bounds();
    if (source && b.width() > 0 && b.height() > 0) {
        const platform::Size size = source->pointSize();
        // The source image may have another point size than the view. With an image 2000 wide over
        // a view of 1000, a lens at x 100 is looked up at x 200.
        const double sx = size.width / b.width(), sy = size.height / b.height();
        const Rect inImage(lens.minX() * sx, lens.minY() * sy, lens.width() * sx, lens.height() * sy);
        // The shift and the lift are given in view units, so they are scaled like the lens;
        // otherwise the picture would be offset by a different amount on a larger image.
        const auto geometry = CaptureAnnotationRenderer::magnifierGeometry(
            inImage, zoomOf(annotation), Rect(0, 0, size.width, size.height),
            CaptureAnnotationRenderer::kMagnifierSourceShift * sx,
            CaptureAnnotationRenderer::kMagnifierDestinationLift * sy);
        if (geometry) {
            const Rect& d = geometry->destination;
            // Back to view units, since the context draws in the view and not in the image.
            const Rect destination(d.minX() / sx, d.minY() / sy, d.width() / sx, d.height() / sy);
            g.saveGState();
            g.clipToPath(lensShape(annotation, lens));
            g.setInterpolation(false);
            g.setBlendMode(platform::BlendMode::copy);
            if (auto pixels = croppedPoints(*source, geometry->source)) g.drawImage(*pixels, destination);
            g.restoreGState();
        }
    }
    drawMagnifierBorder(g, annotation, lens);
}

// Returns true once the picture is drawn and leaves the border to the caller. On false nothing has
// been drawn, so the caller can go on to its other sources.
bool OverlayAnnotationLayers::drawMagnifierFromMoveSnapshot(platform::GraphicsContext& g,
                                                            const CaptureAnnotation& annotation,
                                                            const Rect& lens) {
    const bool isSelected = source_.selectedAnnotationIndex() &&
                            *source_.selectedAnnotationIndex() < source_.annotations().size() &&
                            source_.annotations()[*source_.selectedAnnotationIndex()].id == annotation.id;
    // The magnifier being moved has a kept picture, and rendering it here would replace that
    // picture with one from its new position.
    if (source_.interactionMode() == InteractionMode::movingShape && isSelected &&
        movingSelectedMagnifierSourceImage_)
        return false;
    const bool drawing = source_.interactionMode() == InteractionMode::drawingShape;
    if (!(drawing || source_.interactionMode() == InteractionMode::movingShape) ||
        !source_.drawingDirtyRect())
        return false;
    const std::optional<platform::Image>& base = magnifierBaseImage();
    // The lens rectangle is used on the base image without scaling, which works only while both
    // have the same size in points.
    const Rect b = source_.bounds();
    if (!base || std::fabs(base->pointSize().width - b.width()) > 0.001 ||
        std::fabs(base->pointSize().height - b.height()) > 0.001)
        return false;
    const auto geometry = CaptureAnnotationRenderer::magnifierGeometry(
        lens, zoomOf(annotation), b, CaptureAnnotationRenderer::kMagnifierSourceShift,
        CaptureAnnotationRenderer::kMagnifierDestinationLift);
    if (!geometry) return false;
    std::vector<CaptureAnnotation> below = moveTopOriginAnnotations();
    // A magnifier that is still a draft keeps the whole list below it. Another one keeps the
    // entries under its own position, and one with no known position is refused.
    if (!(drawing && source_.magnifierDraftID() == annotation.id)) {
        const std::optional<size_t> k = moveSnapshotCountBelow(annotation.id);
        if (!k) return false;
        // The limit keeps a larger count from extending the list with blank annotations.
        below.resize(std::min(*k, below.size()));
    }
    const Rect& s = geometry->source;
    // The region is measured from the top: in a view 600 high, a source from y 100 to 150 starts
    // at 450.
    const Rect flipped(s.minX(), b.height() - s.maxY(), s.width(), s.height());
    auto rendered = CaptureAnnotationRenderer::renderRegion(*base, below, moveTopOriginEraserMasks(), flipped,
                                                            {.failingStage = failingRenderStage_});
    // Refused for a redaction it cannot apply: the lens takes its cached source instead.
    if (!rendered) return false;
    const platform::Image& result = *rendered;
    // A result of the wrong size would be stretched and show a false enlargement, so the caller's
    // other source is used instead.
    if (std::fabs(result.pointSize().width - s.width()) > 0.001 ||
        std::fabs(result.pointSize().height - s.height()) > 0.001)
        return false;
    g.saveGState();
    g.clipToPath(lensShape(annotation, lens));
    g.setInterpolation(false);
    g.setBlendMode(platform::BlendMode::copy);
    g.drawImage(result, geometry->destination);
    g.restoreGState();
    return true;
}

// How many entries of the move's snapshot lie below an annotation: the move's own index, or
// counted now when the move keeps none.
std::optional<size_t> OverlayAnnotationLayers::moveSnapshotCountBelow(const platform::Uuid& id) const {
    // When the move has its own index, that index decides: an id missing from it gives no count,
    // and the list is not searched instead.
    if (!source_.moveSnapshot().topOriginIndexByID.empty()) {
        const auto it = source_.moveSnapshot().topOriginIndexByID.find(id);
        return it == source_.moveSnapshot().topOriginIndexByID.end() ? std::nullopt
                                                                     : std::optional(it->second);
    }
    size_t count = 0;
    for (const CaptureAnnotation& a : source_.annotations()) {
        if (a.id == id) return count;
        // Suppressed annotations and those in the text editor are passed over, as in
        // magnifierSourceInputs. For A, a suppressed B, C and then the lens, the count is 2.
        if (!source_.suppressedAnnotationIDs().contains(a.id) && !source_.isDrawnByTextEditor(a)) ++count;
    }
    return std::nullopt;
}

// Collects what the lens picture depends on, which is also what the cache compares. The loop stops
// at the magnifier, so it never shows itself or what lies above it; one that is not in the list
// gets the whole list.
std::optional<OverlayAnnotationLayers::MagnifierSourceInputs> OverlayAnnotationLayers::magnifierSourceInputs(
    const CaptureAnnotation& magnifier) const {
    const std::optional<platform::Image>& base = magnifierBaseImage();
    if (!base) return std::nullopt;
    MagnifierSourceInputs inputs{*base, {}, source_.eraserMasks()};
    for (const CaptureAnnotation& a : source_.annotations()) {
        if (a.id == magnifier.id) break;
        if (!source_.suppressedAnnotationIDs().contains(a.id) && !source_.isDrawnByTextEditor(a))
            inputs.below.push_back(viewSpaceAnnotation(a));
    }
    const platform::Point origin =
        source_.lockedSelectionRect() ? source_.lockedSelectionRect()->origin : platform::Point();
    // Masks are relative to the selection while the annotations here are in view space, so the
    // masks are moved by the selection's origin.
    for (EraserMask& m : inputs.masks) m.rect = m.rect.offsetBy(origin.x, origin.y).standardized();
    return inputs;
}

// The sampling image stands in for a teaching pen without a background. A background that exists
// has priority, and other uses without one get no lens picture.
const std::optional<platform::Image>& OverlayAnnotationLayers::magnifierBaseImage() const {
    return !source_.backgroundImage() && source_.configuration().isTeachingPen
               ? source_.backgroundSamplingImage()
               : source_.backgroundImage();
}

std::optional<platform::Image> OverlayAnnotationLayers::magnifierSourceComposite(
    const CaptureAnnotation& magnifier) {
    std::optional<MagnifierSourceInputs> in = magnifierSourceInputs(magnifier);
    if (!in) return std::nullopt;
    // With nothing below the lens the base is already the finished picture, and masks have nothing
    // to erase, so neither a render nor a cache entry is needed.
    if (in->below.empty()) return in->base;
    if (auto hit = magnifierSourceCompositeCache_.lookup(magnifier.id, in->base, in->below, in->masks))
        return hit;
    std::optional<platform::Image> composite;
    // A failing stage that has been set skips the render and leaves the composite empty, so it
    // follows the same path as a render that failed.
    if (!failingRenderStage_)
        composite = in->masks.empty() ? CaptureAnnotationRenderer::renderAnnotations(in->base, in->below, {})
                                      : CaptureAnnotationRenderer::render(in->base, in->below, in->masks);
    if (!composite) {
        // The plain background would show what a redaction below the lens hides: the lens
        // then shows nothing enlarged, and nothing is cached, so the next frame tries again.
        if (containsMosaicAnnotation(in->below)) return std::nullopt;
        composite = in->base;
    }
    // The annotation and mask lists are moved into the cache here, so they must not be read after
    // this call.
    magnifierSourceCompositeCache_.store(magnifier.id,
                                         {in->base, std::move(in->below), std::move(in->masks), *composite});
    return composite;
}

// Looks up and does not render, so an empty answer can mean no base image or no matching entry.
// That includes a magnifier with nothing below it, because magnifierSourceComposite returns the
// base then without storing it.
std::optional<platform::Image> OverlayAnnotationLayers::cachedMagnifierSourceImage(
    const CaptureAnnotation& magnifier) {
    const std::optional<MagnifierSourceInputs> in = magnifierSourceInputs(magnifier);
    if (!in) return std::nullopt;
    return magnifierSourceCompositeCache_.lookup(magnifier.id, in->base, in->below, in->masks);
}

}  // namespace tarnix
