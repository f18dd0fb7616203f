// What the editors that embed the overlay use to keep it in step with their document, and
// the interface language.

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/watermark_tool.h"
#include "overlay/windows/watermark_panel.h"

namespace tarnix {

using platform::Rect;

namespace {

// The installer shared by the replacing operations.
void installBackground(SelectionOverlayView& view, std::optional<platform::Image> image) {
    // Takes the image by value and moves it on. A caller that still needs its own copy passes the
    // optional as it stands, and one that is done with it passes std::move.
    view.setBackgroundImage(std::move(image));
}

}  // namespace

// Swaps the picture and moves the selection to the given rectangle. With no locked selection the
// rectangle is locked as a new one. With one already locked, the existing annotations go through
// remapAnnotations, and the eraser masks are then reported as changed.
void SelectionOverlayView::replaceBackground(std::optional<platform::Image> image,
                                             const Rect& selectionRect) {
    const bool locked = lockedSelectionRect_.has_value();
    // Passes a copy, because the next two lines still read the image. A move here would leave the
    // optional engaged around a moved-from image.
    installBackground(*this, image);
    backgroundSamplingImageSize_ = image ? image->pointSize() : bounds().size;
    backgroundSamplingImage_ = image;
    const Rect target = selectionRect.standardized();
    if (!locked) {
        lockSelection(target);
    } else {
        remapAnnotations(target);
        eraserMasksDidChange();
    }
    // The drag points are set to opposite corners of the standardized rectangle. An origin of
    // (300, 200) with size -200 by -100 gives start (100, 100) and current (300, 200). A set start
    // point also keeps updateWindowHover from offering windows.
    selectionStartPoint_ = platform::Point(target.minX(), target.minY());
    selectionCurrentPoint_ = platform::Point(target.maxX(), target.maxY());
    setNeedsDisplay();
}

// Leaves the selection and annotations alone, and replaces the suppressed set as a whole instead
// of merging into it.
void SelectionOverlayView::replaceBackground(std::optional<platform::Image> image,
                                             std::unordered_set<platform::Uuid> suppressedIDs) {
    // The size must be read before the image is moved away below. Without an image the view's own
    // size stands in.
    backgroundSamplingImageSize_ = image ? image->pointSize() : bounds().size;
    backgroundSamplingImage_ = image;
    installBackground(*this, std::move(image));
    suppressedAnnotationIDs_ = std::move(suppressedIDs);
    setNeedsDisplay();
}

void SelectionOverlayView::replaceDocument(std::optional<platform::Image> background,
                                           std::vector<CaptureAnnotation> annotations,
                                           std::vector<EraserMask> eraserMasks,
                                           std::unordered_set<platform::Uuid> suppressedIDs,
                                           const Rect& selectionRect) {
    // The selection is remembered by id, since an index means nothing in the new list. With C
    // selected at index 2 of A, B, C, a new list C, A selects index 0.
    std::optional<platform::Uuid> selectedID;
    if (selectedAnnotationIndex_ && *selectedAnnotationIndex_ < annotations_.size()) {
        selectedID = annotations_[*selectedAnnotationIndex_].id;
    }
    backgroundSamplingImageSize_ = background ? background->pointSize() : bounds().size;
    backgroundSamplingImage_ = background;
    installBackground(*this, std::move(background));
    document_.setAnnotations(std::move(annotations));
    document_.setEraserMasks(std::move(eraserMasks));
    suppressedAnnotationIDs_ = std::move(suppressedIDs);
    selectedAnnotationIndex_.reset();
    if (selectedID) {
        for (size_t i = 0; i < annotations_.size(); ++i) {
            if (annotations_[i].id != *selectedID) continue;
            // An annotation touched by one of the new eraser masks is not selected again, even
            // when its id survives.
            const bool erased = std::any_of(
                eraserMasks_.begin(), eraserMasks_.end(),
                [&](const EraserMask& m) { return m.affectedAnnotationIDs.contains(*selectedID); });
            if (!erased) selectedAnnotationIndex_ = i;
        }
    }
    lockSelection(selectionRect.standardized());
    setNeedsDisplay();
}

// Pending edits are written first, the watermark panel before its tool's transaction and then the
// text, so that the lists and the revision read at the end include them.
SelectionOverlayView::Document SelectionOverlayView::commitDocument() {
    if (WatermarkTool* tool = watermarkTool()) {
        if (WatermarkPanel* panel = tool->watermarkPanel()) panel->commitIfNeeded();
        tool->commitWatermarkTransaction();
    }
    commitTextEditing();
    return {annotations_, eraserMasks_, editorDocumentRevision_};
}

// An existing watermark panel counts as editing even if nothing in it has changed. flagsChanged
// relies on this to hold back the Shift shortcut.
bool SelectionOverlayView::isEditingTextOrWatermark() const {
    return textEditing_.textEditorHasValidEdit() || watermarkPanel() != nullptr;
}

void SelectionOverlayView::updateLanguage(AppLanguage language) {
    if (language == settings_.language) return;
    settings_.language = language;
    mainToolbar_->retitleHoveredTooltip();  // toolbar
    setNeedsDisplay();
}

}  // namespace tarnix
