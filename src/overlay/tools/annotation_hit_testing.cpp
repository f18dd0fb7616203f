/*
 * Answers what a point addresses by testing annotations in view space, from the end of the stored
 * list to its start, so the last one stored wins where several overlap. Most searches share
 * topmost(), which drops erased annotations before running the caller's test;
 * topmostAnnotationIndex() walks the list itself because it must see erased ones too. Queries
 * about the selected annotation's handles first go through editableSelectedIndex(), which turns a
 * missing, out-of-range or masked selection into no answer. The active tool then narrows the
 * kinds, by its selectable bits or its drawing kind. Returned indexes are positions in the scene's
 * list and lose their meaning once that list changes.
 */
#include "overlay/tools/annotation_hit_testing.h"

#include <algorithm>
#include <cmath>

#include "overlay/core/number_mark_rules.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// The topmost index that is not erased and passes the test.
template <typename Test>
std::optional<size_t> topmost(const std::vector<CaptureAnnotation>& annotations,
                              const AnnotationHitTesting::ErasedAnnotations& erased, Test test) {
    // The decrement happens inside the condition, so three annotations are visited as 2, 1, 0, and
    // an empty list ends at once without the unsigned index being used after it wraps.
    for (size_t i = annotations.size(); i-- > 0;) {
        const CaptureAnnotation& a = annotations[i];
        // The map is keyed by annotation id, so the presence of a key is enough and the masks
        // behind it need not be read. The empty check saves a lookup per annotation when nothing
        // is erased.
        if (!erased.empty() && erased.contains(a.id)) continue;
        // The search stops at the first success, so whatever the test wrote into its captures
        // still describes the returned annotation. The two line searches below depend on this.
        if (test(a)) return i;
    }
    return std::nullopt;
}

}  // namespace

// ---- the selected annotation --------------------------------------------------------------

bool AnnotationHitTesting::isEditable(size_t index) const {
    // An index left over from a longer list counts as not editable, and the check must come before
    // the element is read.
    if (index >= scene_.annotations.size()) return false;
    const platform::Uuid& id = scene_.annotations[index].id;
    // This scans the masks themselves instead of the erased map. With no masks the condition holds
    // trivially and the annotation is editable.
    return std::none_of(scene_.eraserMasks.begin(), scene_.eraserMasks.end(),
                        [&](const EraserMask& mask) { return mask.affectedAnnotationIDs.contains(id); });
}

std::optional<size_t> AnnotationHitTesting::editableSelectedIndex() const {
    // The selection is tested for presence before it is dereferenced, and the whole conjunction is
    // the condition of the choice, so the result is either the selected index or nothing.
    return scene_.selectedIndex && isEditable(*scene_.selectedIndex) ? scene_.selectedIndex : std::nullopt;
}

std::optional<CaptureAnnotation> AnnotationHitTesting::selectedEditableAnnotation() const {
    const auto selected = editableSelectedIndex();
    if (!selected) return std::nullopt;
    // The copy keeps its stored, selection-local coordinates; it is not moved into view space
    // here.
    return scene_.annotations[*selected];
}

bool AnnotationHitTesting::selectedAnnotationIsNumberMark() const {
    const auto selected = editableSelectedIndex();
    return selected && scene_.annotations[*selected].kind == CaptureAnnotationKind::numberSequence;
}

bool AnnotationHitTesting::canStepSelectedNumberMark(int delta) const {
    if (!scene_.selectedIndex) return false;
    // The rule gets the whole list, not just the selected mark. Editability is not asked here;
    // numberMarkControl() has settled it before it calls this.
    return number_marks::canStep(scene_.annotations, *scene_.selectedIndex, delta);
}

// ---- handles of the selected annotation ---------------------------------------------------

std::optional<OverlayResizeHandle> AnnotationHitTesting::selectedAnnotationResizeHandle(Point point) const {
    const auto selected = editableSelectedIndex();
    if (!selected) return std::nullopt;
    const CaptureAnnotation& a = scene_.annotations[*selected];
    // A selected annotation of a kind the active tool does not select offers no knobs.
    if (!selects(a.kind)) return std::nullopt;
    return AnnotationGeometry::knobAt(viewSpace(a), point);
}

std::optional<OverlayResizeHandle> AnnotationHitTesting::selectionFillingTextEdgeHandle(
    const CaptureAnnotation& annotation, Point point) const {
    // Without a locked selection there are no edges for a text box to fill.
    if (!scene_.lockedSelection) return std::nullopt;
    return AnnotationGeometry::selectionFillingTextEdgeHandle(viewSpace(annotation), *scene_.lockedSelection,
                                                              point);
}

std::optional<OverlayResizeHandle> AnnotationHitTesting::selectedResizeHandle(Point point) const {
    // Knobs win over edges: the edge test is reached when no knob was hit, and then for a text
    // alone.
    if (auto handle = selectedAnnotationResizeHandle(point)) return handle;
    const auto selected = editableSelectedIndex();
    if (!selected) return std::nullopt;
    const CaptureAnnotation& a = scene_.annotations[*selected];
    if (a.kind != CaptureAnnotationKind::text) return std::nullopt;
    return selectionFillingTextEdgeHandle(a, point);
}

std::optional<size_t> AnnotationHitTesting::textDeleteHandleIndex(Point point) const {
    const auto selected = editableSelectedIndex();
    if (!scene_.annotating || !selected || !selects(CaptureAnnotationKind::text)) return std::nullopt;
    const auto badge = AnnotationGeometry::textDeleteBadgeRect(viewSpace(scene_.annotations[*selected]));
    // A negative inset grows the rectangle on each side, so a badge 16 pt wide takes presses over
    // 22 pt.
    if (!badge || !badge->insetBy(-3, -3).contains(point)) return std::nullopt;
    return selected;
}

std::optional<size_t> AnnotationHitTesting::rotationHandleIndex(Point point) const {
    if (!scene_.annotating) return std::nullopt;
    const auto& annotations = scene_.annotations;
    // Every unerased mosaic rectangle offers its knob, selected or not, while a text must be the
    // selected one. The text is recognised by address, which works because topmost() hands over
    // references into this same list; the bound check comes first so that an outdated selection is
    // never used as a subscript.
    return topmost(annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        const bool candidate =
            a.kind == CaptureAnnotationKind::mosaicRectangle ||
            (a.kind == CaptureAnnotationKind::text && scene_.selectedIndex &&
             *scene_.selectedIndex < annotations.size() && &annotations[*scene_.selectedIndex] == &a);
        if (!candidate || !selects(a.kind)) return false;
        const auto knob = AnnotationGeometry::rotationKnobPosition(viewSpace(a));
        // The distance is measured in a straight line and the limit is included: an offset of (6,
        // 8) is exactly 10 and hits, while (8, 8) is about 11.3 and misses.
        return knob && std::hypot(knob->x - point.x, knob->y - point.y) <= 10;
    });
}

std::optional<std::pair<size_t, NumberMarkControl>> AnnotationHitTesting::numberMarkControl(
    Point point) const {
    if (!scene_.annotating || !selectedAnnotationIsNumberMark() ||
        !selects(CaptureAnnotationKind::numberSequence))
        return std::nullopt;
    // The index is present here, since selectedAnnotationIsNumberMark() is true only with an
    // editable selection.
    const size_t selected = *scene_.selectedIndex;
    const CaptureAnnotation a = viewSpace(scene_.annotations[selected]);
    // The order of this list settles overlaps: two controls less than 6 pt apart share some area
    // once each is grown by 3 pt, and the earlier one takes the press.
    for (auto control : {NumberMarkControl::remove, NumberMarkControl::resize, NumberMarkControl::increment,
                         NumberMarkControl::decrement, NumberMarkControl::restartNumbering}) {
        // A step that cannot be applied is passed over, so the point may still reach a later
        // control, or none.
        if (control == NumberMarkControl::increment && !canStepSelectedNumberMark(1)) continue;
        if (control == NumberMarkControl::decrement && !canStepSelectedNumberMark(-1)) continue;
        const auto r = AnnotationGeometry::numberMarkControlRect(a, control);
        if (r && r->insetBy(-3, -3).contains(point)) return std::pair(selected, control);
    }
    return std::nullopt;
}

// ---- annotations under a point ------------------------------------------------------------

std::optional<size_t> AnnotationHitTesting::topmostAnnotationIndex(Point point) const {
    // This loop does not use topmost(), which would skip erased annotations. Neither the tool nor
    // the selection matters here.
    for (size_t i = scene_.annotations.size(); i-- > 0;)
        if (AnnotationGeometry::containsPoint(viewSpace(scene_.annotations[i]), point)) return i;
    return std::nullopt;
}

std::optional<size_t> AnnotationHitTesting::topmostToolAnnotationIndex(Point point) const {
    const AnnotationHitTool& tool = scene_.tool;
    if (!tool.text && !tool.numberMark && !tool.magnifier && !tool.drawing) return std::nullopt;
    // Drawing with the brush finds no existing annotation, whatever kinds its selectable bits
    // name.
    if (tool.drawing && tool.shapeKind == CaptureAnnotationKind::brush) return std::nullopt;
    return topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        // The kind is tested first, which spares the conversion to view space for annotations the
        // tool does not select.
        return selects(a.kind) && AnnotationGeometry::selectableBodyContains(viewSpace(a), point);
    });
}

std::optional<size_t> AnnotationHitTesting::textAnnotationIndex(Point point) const {
    const AnnotationHitTool& tool = scene_.tool;
    if (!tool.text && !(tool.drawing && tool.shapeKind == CaptureAnnotationKind::text)) return std::nullopt;
    return topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        return a.kind == CaptureAnnotationKind::text &&
               AnnotationGeometry::rotatedBodyContains(viewSpace(a), point, 6);
    });
}

std::optional<size_t> AnnotationHitTesting::textBorderAnnotationIndex(Point point) const {
    const AnnotationHitTool& tool = scene_.tool;
    if (!tool.text && !(tool.drawing && tool.shapeKind == CaptureAnnotationKind::text)) return std::nullopt;
    return topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        // The gate is the same as in textAnnotationIndex(), but the hit must lie near the border,
        // so a caller can tell the edge of a text from its interior.
        return a.kind == CaptureAnnotationKind::text &&
               AnnotationGeometry::rotatedBorderContains(viewSpace(a), point, 6);
    });
}

std::optional<size_t> AnnotationHitTesting::numberMarkIndex(Point point) const {
    const AnnotationHitTool& tool = scene_.tool;
    if (!tool.numberMark && !(tool.drawing && tool.shapeKind == CaptureAnnotationKind::numberSequence))
        return std::nullopt;
    // The box is standardized before it is grown, so a box with negative extents is tested as the
    // area it covers. A mark 24 pt wide takes points over 36 pt.
    return topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        return a.kind == CaptureAnnotationKind::numberSequence &&
               viewSpace(a).rect.standardized().insetBy(-6, -6).contains(point);
    });
}

std::optional<std::pair<size_t, AnnotationHitTesting::ArrowLineHitTarget>> AnnotationHitTesting::arrowLineHit(
    Point point) const {
    if (!scene_.tool.drawing || scene_.tool.shapeKind != CaptureAnnotationKind::arrowLine)
        return std::nullopt;
    // The test below overwrites this for each arrow line it tries. Because the search ends at the
    // first part that is not none, the value left behind belongs to the returned index.
    ArrowLineHitTarget target = ArrowLineHitTarget::none;
    const auto index = topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        // The kind alone does not guarantee line data, so an annotation without it is skipped
        // before the line is dereferenced.
        if (a.kind != CaptureAnnotationKind::arrowLine || !a.arrowLine) return false;
        target = SelectionToolbarGeometry::arrowLineHitTarget(*viewSpace(a).arrowLine, point, 7);
        return target != ArrowLineHitTarget::none;
    });
    if (!index) return std::nullopt;
    return std::pair(*index, target);
}

std::optional<std::pair<size_t, AnnotationHitTesting::BrushRotationHitTarget>>
AnnotationHitTesting::markerLineHandleHit(Point point) const {
    if (!scene_.tool.drawing || scene_.tool.shapeKind != CaptureAnnotationKind::marker) return std::nullopt;
    BrushRotationHitTarget target = BrushRotationHitTarget::none;
    // The found end travels out through the capture, as in arrowLineHit(), so the index and the
    // end come from the same line.
    const auto index = topmost(scene_.annotations, scene_.erased, [&](const CaptureAnnotation& a) {
        if (a.kind != CaptureAnnotationKind::marker || !a.markerLine) return false;
        target = AnnotationGeometry::markerLineHandleHit(*viewSpace(a).markerLine, point);
        return target != BrushRotationHitTarget::none;
    });
    if (!index) return std::nullopt;
    return std::pair(*index, target);
}

std::optional<size_t> AnnotationHitTesting::topmostUnmaskedMagnifierIndex() const {
    // No point and no tool is involved: this finds the last stored magnifier that no eraser mask
    // lists.
    return topmost(scene_.annotations, scene_.erased,
                   [](const CaptureAnnotation& a) { return a.kind == CaptureAnnotationKind::magnifier; });
}

}  // namespace tarnix
