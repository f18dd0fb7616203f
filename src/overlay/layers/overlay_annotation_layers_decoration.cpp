// The decoration of the selected annotation: its dashed frame, knobs, rotation handle and the
// number marks' controls.

#include "overlay/core/overlay_layer_geometry.h"
#include "overlay/core/overlay_selection_decoration.h"
#include "overlay/layers/overlay_annotation_layers.h"

namespace tarnix {

using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using namespace decoration;

// Arrow lines and number marks are handed to their own routines, and watermarks and mosaic strokes
// get no decoration. The remaining kinds share one path here: a frame, then knobs and delete
// badge, then a rotation handle for the kinds that rotate.
void OverlayAnnotationLayers::drawSelectionDecoration(platform::GraphicsContext& g,
                                                      const CaptureAnnotation& annotation) {
    if (annotation.kind == CaptureAnnotationKind::arrowLine) {
        drawArrowLineDecoration(g, annotation);
        return;
    }
    if (annotation.kind == CaptureAnnotationKind::numberSequence) {
        drawNumberMarkDecoration(g, annotation);
        return;
    }
    const CaptureAnnotationKind kind = annotation.kind;
    if (kind == CaptureAnnotationKind::watermark || kind == CaptureAnnotationKind::mosaicStroke) return;
    const Rect R = viewSpaceAnnotation(annotation).rect;
    // The active tool decides about the frame alone. The knobs and the delete badge below are
    // drawn even when this tool cannot select the kind.
    if (source_.isSelectableByActiveTool(kind)) {
        if (kind == CaptureAnnotationKind::mosaicRectangle) {
            if (source_.configuration().showsMosaicRectangleSelectionOutline)
                drawDashedOutline(g, annotation);
        } else {
            const Path frame = kind == CaptureAnnotationKind::ellipse ? Path::ellipse(R)
                               : kind == CaptureAnnotationKind::text
                                   ? rotatedRectPath(R, annotation.rotationAngle)
                                   : Path::rect(R);
            strokeDashed(g, frame, 1.5, {4, 3});
        }
    }
    // A kind outside these two is given the angle 0, so an angle stored on it does not turn its
    // knobs away from its upright frame.
    const bool rotates =
        kind == CaptureAnnotationKind::text || kind == CaptureAnnotationKind::mosaicRectangle;
    drawHandleKnobsAndDeleteBadge(g, kind, R, rotates ? annotation.rotationAngle : 0);
    if (!rotates) return;
    if (const std::optional<Point> p = source_.rotationHandlePosition(annotation))
        drawRotationHandleGlyph(g, squareAround(*p, kRotationHandleSide));
}

void OverlayAnnotationLayers::drawDashedOutline(platform::GraphicsContext& g,
                                                const CaptureAnnotation& annotation) {
    const Rect R = viewSpaceAnnotation(annotation).rect;
    strokeDashed(g, rotatedRectPath(R, annotation.rotationAngle), 0.6, {3, 2});
}

void OverlayAnnotationLayers::drawArrowLineDecoration(platform::GraphicsContext& g,
                                                      const CaptureAnnotation& annotation) {
    // The whole annotation is converted, so start, control and end share the coordinates of the
    // context. An annotation without line data draws nothing.
    const CaptureAnnotation view = viewSpaceAnnotation(annotation);
    if (!view.arrowLine) return;
    const CaptureArrowLine& line = *view.arrowLine;
    strokeDashed(g, quadraticAsCubic(line.start, line.control, line.end), 1.2, {4, 3});
    drawControlKnob(g, line.start, 4);
    drawControlKnob(g, line.end, 4);
    drawControlKnob(g, line.control, 3.5);
}

void OverlayAnnotationLayers::drawNumberMarkDecoration(platform::GraphicsContext& g,
                                                       const CaptureAnnotation& annotation) {
    // Negative insets enlarge the rectangle: a 24 by 24 mark gets a 32 by 32 frame. Standardizing
    // first makes width and height positive, so the margin grows outward.
    const Rect R = viewSpaceAnnotation(annotation).rect.standardized().insetBy(-4, -4);
    strokeDashed(g, Path::rect(R), 1.5, {4, 3});
    // The frame above is drawn for whatever mark is passed in, while the controls also need the
    // source to report a number mark as selected.
    if (!source_.selectedAnnotationIsNumberMark()) return;
    if (auto r = source_.numberMarkControlRect(annotation, NumberMarkControl::remove))
        drawNumberMarkDeleteControl(g, true, *r);
    // Two stacked discs make a blue badge with a white ring 1.2 wide: a 16 wide control gets a
    // blue disc of 13.6.
    auto badgeControl = [&](const Rect& r) {
        g.saveGState();
        g.setFillColor(Color::white());
        g.fillEllipse(r);
        g.setFillColor(kSystemBlue);
        g.fillEllipse(r.insetBy(1.2, 1.2));
        g.restoreGState();
    };
    if (auto r = source_.numberMarkControlRect(annotation, NumberMarkControl::resize)) badgeControl(*r);
    // A mark without a stored type counts as a number, so it gets the step controls too.
    const bool isNumber =
        !annotation.numberMarkType || *annotation.numberMarkType == CaptureNumberMarkType::number;
    if (isNumber) {
        // A step that is not possible does not hide its control; the answer is passed on to the
        // drawing routine.
        if (auto r = source_.numberMarkControlRect(annotation, NumberMarkControl::increment))
            drawNumberMarkStepControl(g, true, source_.canStepSelectedNumberMark(1), *r);
        if (auto r = source_.numberMarkControlRect(annotation, NumberMarkControl::decrement))
            drawNumberMarkStepControl(g, false, source_.canStepSelectedNumberMark(-1), *r);
    }
    // Index 1 or no index gets no restart control. The test stands outside the number branch, so
    // it applies to the other mark types as well.
    if (annotation.numberSequenceIndex && *annotation.numberSequenceIndex > 1) {
        if (auto r = source_.numberMarkControlRect(annotation, NumberMarkControl::restartNumbering)) {
            badgeControl(*r);
            drawRestartNumberingGlyph(g, Color::white(), *r, 1.7);
        }
    }
}

}  // namespace tarnix
