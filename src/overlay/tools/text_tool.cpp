// The text tool: its press on the canvas, the pending press on an existing text (a release
// edits it, a drag moves or resizes it) and the press that reaches the overlay through the
// live editor.

#include "overlay/tools/text_tool.h"

#include <algorithm>
#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/tools/in_place_text_editor.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// How far from a text's border, in view points, a press still counts as being on the border.
constexpr double kTextEdgeTolerance = 6;
// A pointer that has moved exactly this far is still waiting; the drag starts beyond it.
constexpr double kPendingDragThreshold = 3;

const char* optionalHandleName(std::optional<OverlayResizeHandle> handle) {
    return handle ? resizeHandleName(*handle) : "none";
}

// For log lines only: -1 stands for no index.
long indexOrNone(std::optional<size_t> index) {
    return index ? long(*index) : -1;
}

// The room left of a new draft's text: the outline's padding, at least 8 pt.
double draftPadding(const CaptureAnnotationStyle& style) {
    // An outline of width 3 needs 4 and so gets the minimum of 8; one of width 9.5 gets 11. A
    // width that is not finite falls back to 8.
    if (!style.textOutlineEnabled || !std::isfinite(style.textOutlineWidth)) return 8;
    const double c = std::ceil(std::max(style.textOutlineWidth, 0.0) + 1);
    return c >= 8 ? c : 8;
}

// A text draft takes over the working style without its stroke width, pattern and fill, which
// belong to other shapes. The negated test also replaces a NaN text size with 8.
CaptureAnnotationStyle draftStyle(CaptureAnnotationStyle style) {
    style.strokeWidth = 0;
    style.strokePattern = CaptureStrokePattern::solid;
    style.fillEnabled = false;
    if (!(style.textSize > 0)) style.textSize = 8;
    return style;
}

}  // namespace

TextTool::TextTool(OverlayToolHost& host, InPlaceTextEditor& editor) : host_(host), editor_(editor) {
    editor_.attachTextTool(lifetime_);
}

// The delete badge and the rotation knobs come first; a knob of the locked selection resizes
// the selection unless a text or the selected annotation's knob lies there too.
bool TextTool::mouseDown(Point point, int /*clickCount*/, uint64_t /*modifierFlags*/) {
    // Returning false leaves the press unhandled by this tool, and no edit has been committed by
    // then.
    if (host_.textDeleteHandleIndex(point) || host_.rotationHandleIndex(point)) return false;
    const std::optional<Rect> locked = host_.lockedSelection();
    if (!locked) return false;
    std::optional<OverlayResizeHandle> selectionHandle;
    // The two cheaper claims on the point are ruled out first, so the selection's handle is looked
    // up only when neither a knob of the selected annotation nor a text lies under the pointer.
    if (!host_.selectedResizeHandle(point) && !host_.hitTesting().textAnnotationIndex(point))
        selectionHandle = host_.selectionResizeHandleAt(point);
    if (selectionHandle) {
        host_.beginSelectionResize(*selectionHandle);
        return true;
    }
    return handleTextToolMouseDown(point, locked->standardized());
}

// A press on a text waits: below 3 pt nothing moves, beyond it the text moves or resizes.
bool TextTool::mouseDragged(Point point, uint64_t /*modifierFlags*/) {
    if (host_.interactionMode() != OverlayInteractionMode::annotating || !dragPendingTextEdit(point))
        return false;
    // The pending press is still set while the pointer stays within the threshold, so nothing is
    // redrawn until a move or resize has begun or the blank text is gone.
    if (!pendingTextEditAnnotationIndex_) host_.redisplay();
    return true;
}

bool TextTool::mouseUp(Point point, uint64_t /*modifierFlags*/) {
    // The mode is tested first because releasing consumes the pending press; in another mode the
    // press stays as it was.
    return host_.interactionMode() == OverlayInteractionMode::annotating && releasePendingTextEdit(point);
}

// The first match wins, in the order in which presses are claimed: delete badge, knob and border
// of a selected text, rotation knob, selection handle, and the text cursor for the rest.
std::optional<OverlayCursorStyle> TextTool::cursorStyle(Point point) const {
    using S = OverlayCursorStyle;
    const AnnotationHitTesting hits = host_.hitTesting();
    if (hits.textDeleteHandleIndex(point)) return S::arrow;
    if (host_.interactionMode() != OverlayInteractionMode::annotating) return S::textInput;
    const std::optional<OverlayResizeHandle> knob = hits.selectedResizeHandle(point);
    if (const auto selected = hits.selectedEditableAnnotation();
        selected && selected->kind == CaptureAnnotationKind::text) {
        // The knob is asked before the border because knobs lie on the border, where the move
        // cursor would otherwise hide them.
        if (knob) return resizeCursorStyle(*knob);
        if (hits.textBorderAnnotationIndex(point)) return S::move;
    }
    if (hits.rotationHandleIndex(point)) return S::rotationHandle;
    // A selection handle shows its resize cursor only where no annotation and no knob competes.
    // The text test is made separately from the topmost test, and a text found that way keeps the
    // text cursor.
    if (const auto selectionHandle = host_.selectionResizeHandleAt(point);
        selectionHandle && !hits.topmostToolAnnotationIndex(point) && !knob) {
        return hits.textAnnotationIndex(point) ? S::textInput : resizeCursorStyle(*selectionHandle);
    }
    return S::textInput;
}

std::optional<size_t> TextTool::addressedAnnotationIndex(Point point) const {
    const AnnotationHitTesting hits = host_.hitTesting();
    // A text under the point is preferred even where another annotation is the topmost one.
    if (auto index = hits.textAnnotationIndex(point)) return index;
    return hits.topmostToolAnnotationIndex(point);
}

void TextTool::clearPendingTextEdit() {
    pendingTextEditAnnotationIndex_.reset();
    pendingTextEditStartPoint_.reset();
    pendingTextEditResizeHandle_.reset();
    // Back to the default that a release starts editing; only a press on a border turns it off.
    pendingTextEditShouldBeginEditing_ = true;
}

// Records what a release or drag will do with the text just pressed. The index must be valid, as
// it is not checked here, and the text must already be selected, because the handle lookup works
// on the selected annotation.
void TextTool::armPendingTextEdit(size_t index, Point point) {
    const CaptureAnnotation& annotation = host_.toolAnnotations()[index];
    pendingTextEditAnnotationIndex_ = index;
    pendingTextEditStartPoint_ = point;
    const AnnotationHitTesting hits = host_.hitTesting();
    std::optional<OverlayResizeHandle> handle = hits.selectedAnnotationResizeHandle(point);
    // Second chance for a handle, used when the selected annotation's own knobs were missed.
    if (!handle) handle = hits.selectionFillingTextEdgeHandle(annotation, point);
    pendingTextEditResizeHandle_ = handle;
    pendingTextEditShouldBeginEditing_ = true;
    // Inside the text a release begins editing. On the border it does so only with a left or right
    // handle; with another handle or none, a release just selects the text.
    if (AnnotationGeometry::rotatedBorderContains(host_.viewSpaceAnnotation(annotation), point,
                                                  kTextEdgeTolerance)) {
        pendingTextEditShouldBeginEditing_ =
            handle == OverlayResizeHandle::left || handle == OverlayResizeHandle::right;
    }
}

bool TextTool::handleTextToolMouseDown(Point point, const Rect& selectionRect) {
    InPlaceTextEditor& editing = editor_;
    // The commit comes before the hit test, because it may remove a blank text and so change which
    // index lies under the point.
    editing.commitTextEditing();
    const std::optional<size_t> hit = host_.hitTesting().textAnnotationIndex(point);
    platform::systemLogf("tarnix text mouseDown point=(%.0f, %.0f) insideSelection=%s existingTextHit=%ld",
                         point.x, point.y, platform::yesNo(selectionRect.contains(point)), indexOrNone(hit));
    if (hit) {
        // Selecting comes before arming, so that the handles tested are those of the text just
        // pressed.
        host_.selectAnnotationAdoptingStyle(*hit);
        armPendingTextEdit(*hit, point);
        platform::systemLogf(
            "tarnix text existing selected index=%ld rect=%s pendingDrag=yes pendingResize=%s "
            "beginEditing=%s",
            long(*hit), platform::rectFrameLogText(editing.viewRect(host_.toolAnnotations()[*hit])).c_str(),
            optionalHandleName(pendingTextEditResizeHandle_),
            platform::yesNo(pendingTextEditShouldBeginEditing_));
        host_.redisplay();
        return true;
    }
    const CaptureAnnotationStyle& style = host_.workingStyle();
    const double padding = draftPadding(style);
    const Size size = CaptureAnnotationRenderer::measureText("", style);
    // The box starts one padding to the left of the click and is centred on it vertically, so the
    // first character appears at the pointer. With padding 8 and a size of 17 x 20, a click at
    // (200, 100) gives a box at (192, 90).
    const Rect inView(point.x - padding, point.y - size.height * 0.5, size.width, size.height);
    CaptureAnnotation draft;
    draft.kind = CaptureAnnotationKind::text;
    // Annotations are stored relative to the selection's origin. With a selection at (50, 40), a
    // view box at (192, 90) is stored at (142, 50).
    draft.rect = inView.offsetBy(-selectionRect.minX(), -selectionRect.minY());
    draft.style = draftStyle(style);
    draft.text = std::string();
    // The draft has to be in the document before editing begins, since the editor is installed for
    // an annotation index.
    const size_t index = host_.addAnnotation(draft);
    host_.documentDidChange();
    editing.beginTextEditing(index, true, std::nullopt);
    platform::systemLogf("tarnix text draft created index=%ld rect=(%.0f, %.0f, %.0f, %.0f)", long(index),
                         inView.minX(), inView.minY(), inView.width(), inView.height());
    host_.redisplay();
    return true;
}

bool TextTool::textEditorMouseDownForwardingHandler(const platform::MouseEvent& event) {
    InPlaceTextEditor& editing = editor_;
    const Point p = event.locationInWindow;
    host_.clearTeachingPenToolbarAnchor(p);
    const std::optional<size_t> hit = host_.hitTesting().textAnnotationIndex(p);
    const std::optional<Rect> locked = host_.lockedSelection();
    const std::string selection =
        locked ? platform::rectFrameLogText(locked->standardized()) : std::string("nil");
    platform::systemLogf(
        "tarnix text editor forwarding mouseDown point=(%.0f, %.0f) mode=%d textTool=%s editing=%ld hit=%ld "
        "selectionRect=%s",
        p.x, p.y, int(host_.interactionMode()), platform::yesNo(true),
        indexOrNone(editing.editingTextAnnotationIndex()), indexOrNone(hit), selection.c_str());
    // Outside annotating mode the press is returned as unhandled, after the toolbar anchor has
    // been cleared and the press logged.
    if (host_.interactionMode() != OverlayInteractionMode::annotating) return false;
    // The editor's latest text is written to the annotation before the second hit test. The
    // earlier hit may rest on an outdated box and serves the log only.
    editing.syncTextAnnotationFromEditor();
    const std::optional<size_t> target = host_.hitTesting().textAnnotationIndex(p);
    if (!target) {
        // A press beside the edited text ends the edit and acts as any press of the tool. That
        // press may switch tools, which ends this object: only the host is used after it.
        editing.commitTextEditing();
        // Copied to a local because reading the member after the press would go through an object
        // that may no longer exist.
        OverlayToolHost& host = host_;
        host.annotatingPress(p);
        host.redisplay();
        return true;
    }
    host_.selectAnnotation(*target);
    host_.setWorkingStyle(host_.toolAnnotations()[*target].style, true);
    // The editor stays alive here: a release can then simply move its caret, and only a real drag
    // ends the edit.
    armPendingTextEdit(*target, p);
    editing.setShouldRestoreWindowLevelAfterForwardedTextDrag(editing.textEditor() != nullptr);
    platform::systemLogf(
        "tarnix text editor prepared existing drag index=%ld rect=%s pendingResize=%s beginEditing=%s "
        "editorAlive=%s",
        long(*target), platform::rectFrameLogText(editing.viewRect(host_.toolAnnotations()[*target])).c_str(),
        optionalHandleName(pendingTextEditResizeHandle_), platform::yesNo(pendingTextEditShouldBeginEditing_),
        platform::yesNo(editing.textEditor() != nullptr));
    host_.redisplay();
    return true;
}

bool TextTool::dragPendingTextEdit(Point point) {
    // No pending press, or one whose index has fallen out of the list, is left for the caller to
    // handle as another kind of drag.
    if (!pendingTextEditAnnotationIndex_ || !pendingTextEditStartPoint_ ||
        *pendingTextEditAnnotationIndex_ >= host_.toolAnnotations().size()) {
        return false;
    }
    InPlaceTextEditor& editing = editor_;
    const size_t index = *pendingTextEditAnnotationIndex_;
    const Point start = *pendingTextEditStartPoint_;
    const double distance = std::hypot(point.x - start.x, point.y - start.y);
    // From (10, 10), a pointer at (12, 12) is 2.83 away and waits, while (13, 12) is 3.61 away and
    // starts the drag. Waiting still returns true, so the drag is not passed on.
    if (distance <= kPendingDragThreshold) {
        platform::systemLogf(
            "tarnix text drag pending below threshold index=%ld point=(%.0f, %.0f) start=(%.0f, %.0f) "
            "distance=%.2f",
            long(index), point.x, point.y, start.x, start.y, distance);
        return true;
    }
    // A text under edit has to leave its editor before it can move or change size. A false result
    // means that the text was blank and was removed, so there is nothing left to drag.
    if (editing.editingTextAnnotationIndex() == index && !editing.endTextEditingForDrag(index)) {
        // The blank text is gone: its index no longer names it.
        clearPendingTextEdit();
        editing.setShouldRestoreWindowLevelAfterForwardedTextDrag(false);
        return true;
    }
    // The handle is copied first, because clearing the pending press resets it. Clearing before
    // the move or resize also ends the waiting, so later drags do not come through here again.
    const std::optional<OverlayResizeHandle> handle = pendingTextEditResizeHandle_;
    clearPendingTextEdit();
    if (handle) {
        host_.beginAnnotationResize(*handle);
        host_.resizeSelectedAnnotation(point);
    } else {
        // The move is anchored at the press, not at the current point, so the distance covered
        // while waiting is included and the text does not lag behind the pointer.
        host_.beginAnnotationMove(index, start);
        host_.moveSelectedAnnotation(point);
    }
    return true;
}

bool TextTool::releasePendingTextEdit(Point point) {
    if (!pendingTextEditAnnotationIndex_) return false;
    InPlaceTextEditor& editing = editor_;
    // The caret goes where the button was pressed, not where it was released; the two may differ
    // by up to the drag threshold.
    const Point click = pendingTextEditStartPoint_.value_or(point);
    const bool shouldBegin = pendingTextEditShouldBeginEditing_;
    const size_t index = *pendingTextEditAnnotationIndex_;
    // All pending values have been copied by now. Clearing them before the edit begins or ends
    // keeps the old press from being acted on twice.
    clearPendingTextEdit();
    const bool underEdit = editing.editingTextAnnotationIndex() == index;
    if (!shouldBegin) {
        const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
        // The id is remembered because the index may name another text, or none, after the commit.
        const std::optional<platform::Uuid> id =
            index < annotations.size() ? std::optional(annotations[index].id) : std::nullopt;
        if (underEdit) {
            editing.commitTextEditing();
        } else {
            editing.forgetTextEdit();
        }
        // Committing may have removed a blank text before this one.
        host_.selectAnnotation(std::nullopt);
        // Finds the text again by its id. If it is no longer in the list, nothing stays selected.
        for (size_t i = 0; id && i < annotations.size(); ++i) {
            if (annotations[i].id == *id) host_.selectAnnotation(i);
        }
        editing.setShouldRestoreWindowLevelAfterForwardedTextDrag(false);
    } else if (underEdit && editing.textEditor()) {
        // The text is already in its editor, so only the caret moves and the edit in progress goes
        // on.
        editing.setTextCaret(click);
        editing.setShouldRestoreWindowLevelAfterForwardedTextDrag(false);
    } else {
        // Also reached when the text counts as under edit but its editor is gone; the edit is then
        // begun anew. The false argument marks an existing text, where a new draft passes true.
        editing.beginTextEditing(index, false, click);
    }
    // The release may have changed what is selected or edited, so the cursor is worked out again
    // for the point under the pointer.
    host_.updateCursorAt(point);
    host_.redisplay();
    return true;
}

}  // namespace tarnix
