// The view's side of number marks: the numbering rules on the document (used after deletions
// and history steps whatever tool is on), the controls the pointer reveals, selecting an
// annotation with the adoption of its style (every tool's), and the number tool's edit as the
// rest of the view sees it. The number tool's press, placing, stepping and editing are the
// NumberMarkTool's.

#include "annotation/number_mark.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/number_mark_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
namespace nm = number_marks;

bool SelectionOverlayView::isNumberGroupManual(const nm::GroupID& group) const {
    return nm::isGroupManual(annotations_, group);
}

// The list is changed only inside editAnnotations, which also receives what renumberGroup returns;
// annotations_ is not written directly here.
void SelectionOverlayView::renumberNumberGroup(const nm::GroupID& group) {
    document_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& list) { return nm::renumberGroup(list, group); });
}

void SelectionOverlayView::markNumberGroupManual(const nm::GroupID& group) {
    document_.editAnnotations(
        [&](std::vector<CaptureAnnotation>& list) { return nm::markGroupManual(list, group); });
}

// Without a selection there is nothing to step. The index is passed on without a range check here.
bool SelectionOverlayView::canStepSelectedNumberMark(int delta) const {
    if (!selectedAnnotationIndex_) return false;
    return nm::canStep(annotations_, *selectedAnnotationIndex_, delta);
}

// Tells whether the pointer is near enough to a mark to keep its controls shown. Negative insets
// grow a rectangle: a mark spanning x 100 to 130 answers from 80 to 150, and each control that has
// a rectangle answers 8 units beyond it.
bool SelectionOverlayView::numberMarkControlsRegion(const CaptureAnnotation& mark, Point p) const {
    if (mark.kind != CaptureAnnotationKind::numberSequence) return false;
    const Rect view = viewSpaceAnnotation(mark).rect.standardized();
    if (view.insetBy(-20, -20).contains(p)) return true;
    for (NumberMarkControl control : nm::kAllControls) {
        if (auto rect = numberMarkControlRect(mark, control); rect && rect->insetBy(-8, -8).contains(p))
            return true;
    }
    return false;
}

// Runs on each pointer move. An open number edit is committed once the pointer leaves the edited
// mark's region, before the revealed mark is chosen.
void SelectionOverlayView::updateRevealedNumberControls(Point p) {
    if (const std::optional<size_t> edited = editingNumberAnnotationIndex();
        edited && *edited < annotations_.size() && !numberMarkControlsRegion(annotations_[*edited], p))
        commitNumberEditing();
    const std::optional<size_t> shown = numberMarks_.revealedNumberControlsIndex();
    std::optional<size_t> revealed = numberMarkIndex(p);
    // A mark directly under the pointer wins. Otherwise the mark already shown keeps its controls
    // while the pointer stays in its region, so they don't vanish on the way from the mark to a
    // control. The index is checked against the list because it is kept between moves.
    if (!revealed && shown && *shown < annotations_.size() &&
        numberMarkControlsRegion(annotations_[*shown], p))
        revealed = shown;
    // Most moves change nothing here, and returning early spares a redraw of the whole view.
    if (revealed == shown) return;
    numberMarks_.setRevealedNumberControlsIndex(revealed);
    setNeedsDisplay();
}

void SelectionOverlayView::selectAnnotationAdoptingStyle(size_t index) {
    // An index past the end, an annotation with an eraser mask, or a kind the active tool can't
    // select clears the selection and leaves tool and style alone.
    if (index >= annotations_.size() || eraserMasksByAnnotationID_.contains(annotations_[index].id) ||
        !isSelectableByActiveTool(annotations_[index].kind)) {
        selectedAnnotationIndex_.reset();
        return;
    }
    selectedAnnotationIndex_ = index;
    // A copy, so that the values adopted below are those the annotation had before a tool was
    // activated.
    const CaptureAnnotation a = annotations_[index];
    switch (a.kind) {
        case CaptureAnnotationKind::magnifier:
            toolSwitcher_->activateMagnifierTool();
            // Each branch sets the selection again after activating its tool, so it ends on this
            // annotation whatever the switch did to it. The style also follows the activation,
            // because storeCurrentStyleForActiveTool files it under the tool active at that
            // moment.
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            toolSettings_.style(OptionsToolbarKind::magnifier) = a.style;
            toolSettings_.magnifierShape = a.magnifierShape.value_or(CaptureMagnifierShape::rectangle);
            toolSettings_.magnifierZoom = a.magnifierZoom.value_or(2);
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::numberSequence:
            toolSwitcher_->activateNumberTool();
            selectedAnnotationIndex_ = index;
            // Only a mark of the number type makes the tool continue its group; other marks leave
            // the current group as it is.
            if (nm::isNumberTypeMark(a)) numberMarks_.continueGroup(a.numberSequenceGroupID);
            // Lets a later choice in the type list recolour this mark: applyNumberMarkType tests
            // this flag before it applies the working style to the selection.
            numberMarks_.setSelectedNumberAnnotationCanFollowTypeDropdown(true);
            toolSettings_.numberMarkType = a.numberMarkType.value_or(CaptureNumberMarkType::number);
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            break;
        case CaptureAnnotationKind::text:
            toolSwitcher_->activateTextTool();
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            break;
        default:
            // The remaining kinds share the shape tool, activated with the annotation's own kind.
            toolSwitcher_->activateShapeTool(a.kind);
            selectedAnnotationIndex_ = index;
            toolSettings_.currentStyle = a.style;
            storeCurrentStyleForActiveTool();
            if (a.arrowLine) {
                toolSettings_.startArrowType = a.arrowLine->startArrowType;
                toolSettings_.endArrowType = a.arrowLine->endArrowType;
            }
            // Each redaction type keeps its own strength, so the value goes to the blur or the
            // pixel setting according to the annotation's type, and the other one is unchanged.
            if (a.mosaicRedaction) {
                toolSettings_.mosaicRedactionType = a.mosaicRedaction->type;
                (a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur
                     ? toolSettings_.gaussianBlurValue
                     : toolSettings_.pixelMosaicValue) = a.mosaicRedaction->value;
            }
            // Saved last, once the arrow types and the redaction settings have been taken over
            // too.
            saveToolPreferences();
            // updateCursor builds the cursor from the working stroke colour and width, which have
            // just changed.
            if (a.kind == CaptureAnnotationKind::marker) refreshCursor();
            break;
    }
}

// Without a number tool there is no edit, so the result is empty, and the commit and clear calls
// below do nothing.
std::optional<size_t> SelectionOverlayView::editingNumberAnnotationIndex() const {
    const NumberMarkTool* tool = numberMarkTool();
    return tool ? tool->editingNumberAnnotationIndex() : std::nullopt;
}

void SelectionOverlayView::commitNumberEditing() {
    if (NumberMarkTool* tool = numberMarkTool()) tool->commitNumberEditing();
}

void SelectionOverlayView::clearNumberEditingState() {
    if (NumberMarkTool* tool = numberMarkTool()) tool->clearNumberEditingState();
}

}  // namespace tarnix
