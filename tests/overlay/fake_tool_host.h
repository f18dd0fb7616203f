/*
 * A tool under test calls the public overrides, and the host answers from plain fields a test can
 * set or from the document, history and edit commands it owns. Document changes come back through
 * the observer base, which marks the numbers in `numberState` stale, and steps made by `commands`
 * come back through the private edit-command callbacks, which set `selected`. Hit queries pass
 * through `orReal`, which picks between a field set by the test and real hit testing over the
 * current state. A test sets fields, drives a tool, then reads `calls`, `selected`, `mode` and the
 * history.
 */
#pragma once
// A small stand-in for the overlay view behind the tools' host interface, so that the real tool
// objects can be driven without a view: a real annotation document with its history and edit
// commands, a locked selection at (50, 50), the working style, the pointer's mode, and the names
// of the host calls a tool made, in order.
//
// The document operations do what the view does with them (an add records its history entry, a
// deletion goes through the real edit commands, a change in place records none), so that a test
// can read the history a tool left and undo it. The hit tests of the context answer what a test
// sets; with `realHits` the ones left unset answer the real queries over the document.

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "overlay/document/annotation_document.h"
#include "overlay/document/annotation_history.h"
#include "overlay/document/eraser_mask_index.h"
#include "overlay/tools/annotation_hit_testing.h"
#include "overlay/tools/number_mark_state.h"
#include "overlay/tools/overlay_edit_commands.h"
#include "overlay/tools/overlay_tool.h"
#include "platform/ui/view.h"

namespace tarnix::testing {

// The view a live text editor lies in; it draws nothing itself.
class FakeEditorParentView final : public platform::View {
  public:
    using platform::View::View;
    void draw(platform::GraphicsContext&, const platform::Rect&) override {}
};

// The two callback interfaces are private bases, so only this class can hand itself out as one of
// them; it does so when it builds `commands` and when it registers as the document's observer.
// Tests and tools see the tool host interface alone.
class FakeToolHost final : public OverlayToolHost,
                           private OverlayEditCommandsHost,
                           private AnnotationDocumentObserver {
  public:
    using Mode = OverlayInteractionMode;
    using Point = platform::Point;
    using Rect = platform::Rect;

    FakeToolHost() {
        style.strokeWidth = 7;
        redaction = {CaptureMosaicRedactionType::gaussianBlur, 12};
        // This runs in the body, after the member initialisers, so `numberState` already exists
        // when the first document change is reported.
        document.observer = this;
    }
    // The document's observer pointer and the references `annotations` and `masks` name this very
    // object. A member-wise copy would keep them pointing into the source, so copying is ruled
    // out.
    FakeToolHost(const FakeToolHost&) = delete;
    FakeToolHost& operator=(const FakeToolHost&) = delete;

    // ---- What a test sets and reads.
    AnnotationDocument document;
    AnnotationHistory history;
    // Members are built in the order they are declared, so `document` and `history` must stay
    // above this one. `selected` and `numberState` are declared later and do not exist yet at this
    // point, so the host passed here may be called back only once construction is over.
    OverlayEditCommands commands{document, history, *this};
    // This is an alias of the document's own list, not a copy. A test may fill it directly, but a
    // direct write skips the observer, records no history and does not mark the document edited.
    std::vector<CaptureAnnotation>& annotations = document.annotations;
    std::vector<EraserMask>& masks = document.eraserMasks;
    CaptureAnnotationStyle style;
    CaptureMosaicRedaction redaction;
    std::optional<Rect> locked = Rect(50, 50, 300, 200);
    // An index into `annotations`, not an identity. `discardTextDraft`, `setAnnotations` and
    // `replaceAnnotation` leave it as it is, so after such a call it can name another annotation
    // or none.
    std::optional<size_t> selected;
    Mode mode = Mode::annotating;
    // Not every override leaves a name here. `setInteractionMode`, `endGesture`,
    // `clearAnnotationSelection`, `setWorkingStyle`, `setNumberStyle`, `setAnnotations`,
    // `replaceEraserMasks` and `refreshAddedTextEntry` are seen only through the state they
    // change, and `notifyHistoryChanged` through its counter.
    std::vector<std::string> calls;
    // The context's hit tests as a test sets them.
    std::optional<OverlayResizeHandle> knob, edgeHandle;
    // `bodyIndex` answers both `topmostAnnotationIndex` and `topmostToolAnnotationIndex`, so a
    // test that needs the two to differ has to leave it unset and use `realHits`.
    std::optional<size_t> bodyIndex, badgeIndex, rotationIndex;
    std::optional<std::pair<size_t, BrushRotationHitTarget>> markerHit;
    std::optional<std::pair<size_t, ArrowLineHitTarget>> arrowHit;
    bool selectionEditable = true;
    // The frozen desktop is dark under every point (the eraser's and eyedropper's light
    // cursors), and the light cursors suit every point (the marker's).
    bool darkBackground = false;
    bool lightCursor = false;
    // The real hit tests for what is left unset, with the active tool they see.
    bool realHits = false;
    AnnotationHitTool hitTool;
    // The tools' remembered settings and state.
    NumberMarkState numberState;
    CaptureNumberMarkType markType = CaptureNumberMarkType::number;
    // Stays empty until a tool calls `setNumberStyle`, so a test can tell "never remembered" from
    // "remembered with the same values".
    std::optional<CaptureAnnotationStyle> numberStyle;
    // The watermark tool's surroundings.
    std::optional<WatermarkPanelPlacement> panelPlacement;
    // The rectangle has the width and height of the default locked selection, moved to the origin,
    // and the size is twice that. Nothing derives it from `locked`, so a test that changes the
    // selection must set this as well when the watermark tool is involved.
    SelectionOverlaying::WatermarkCanvas watermarkCanvas{Rect(0, 0, 300, 200), platform::Size(600, 400)};
    int historyNotifications = 0;
    // The view the live text editor lies in, made when the editor first asks (it needs the
    // widget tests' application).
    std::unique_ptr<FakeEditorParentView> parentView;

    bool called(const std::string& name) const {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
    // The name must match the recorded text exactly; a misspelt one counts 0 instead of failing.
    // The cast turns the signed result of `std::count` into an unsigned one.
    size_t callCount(const std::string& name) const {
        return size_t(std::count(calls.begin(), calls.end(), name));
    }

    // ---- OverlayToolContext: the document and its history.
    const std::vector<CaptureAnnotation>& toolAnnotations() const override { return annotations; }
    const std::vector<EraserMask>& toolEraserMasks() const override { return masks; }
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& a) const override {
        return AnnotationGeometry::toViewSpace(a, locked);
    }
    std::optional<size_t> topmostAnnotationIndex(Point p) const override {
        return orReal(bodyIndex, [&](const AnnotationHitTesting& h) { return h.topmostAnnotationIndex(p); });
    }
    size_t addAnnotation(CaptureAnnotation annotation) override {
        calls.push_back("addAnnotation");
        // Appends, so the new annotation lies on top. The index is read after the insertion: with
        // two annotations present, the new one goes in at 2, the size becomes 3 and the index is
        // 2. The history entry copies the stored element, because the parameter has been moved
        // from by then.
        document.insertAnnotation(annotations.size(), std::move(annotation));
        const size_t index = annotations.size() - 1;
        history.record({AnnotationHistoryEntry::Add{annotations[index], index}});
        document.markEdited();
        return index;
    }
    // The name is recorded before the command runs, so `calls` shows the attempt even when the
    // result is false.
    bool deleteAnnotation(size_t index) override {
        calls.push_back("deleteAnnotation");
        return commands.deleteAnnotation(index);
    }
    bool deleteSelectedAnnotation() override {
        calls.push_back("deleteSelectedAnnotation");
        // The command gets hit testing built at this moment, which carries `selected`, and the
        // number mark whose controls are revealed. Both have to be current, so neither may be kept
        // from an earlier call.
        return commands.deleteSelectedAnnotation(hitTesting(), numberState.revealedNumberControlsIndex());
    }
    void addEraserMask(EraserMask mask) override {
        calls.push_back("addEraserMask");
        commands.addEraserMask(mask);
    }
    void commitEdits() override { calls.push_back("commitEdits"); }

    // ---- The selected annotation and the editing gestures.
    std::optional<size_t> selectedAnnotationIndex() const override { return selected; }
    // Takes the index as given, without the checks of `selectAnnotationAdoptingStyle`, and leaves
    // the working style alone.
    void selectAnnotation(std::optional<size_t> index) override {
        calls.push_back("selectAnnotation");
        selected = index;
    }
    void clearAnnotationSelection() override { selected.reset(); }
    std::optional<OverlayResizeHandle> selectedResizeHandle(Point p) const override {
        return orReal(knob, [&](const AnnotationHitTesting& h) { return h.selectedResizeHandle(p); });
    }
    std::optional<size_t> topmostToolAnnotationIndex(Point p) const override {
        return orReal(bodyIndex,
                      [&](const AnnotationHitTesting& h) { return h.topmostToolAnnotationIndex(p); });
    }
    std::optional<size_t> textDeleteHandleIndex(Point p) const override {
        return orReal(badgeIndex, [&](const AnnotationHitTesting& h) { return h.textDeleteHandleIndex(p); });
    }
    std::optional<size_t> rotationHandleIndex(Point p) const override {
        return orReal(rotationIndex, [&](const AnnotationHitTesting& h) { return h.rotationHandleIndex(p); });
    }
    std::optional<std::pair<size_t, BrushRotationHitTarget>> markerLineHandleHit(Point p) const override {
        return orReal(markerHit, [&](const AnnotationHitTesting& h) { return h.markerLineHandleHit(p); });
    }
    std::optional<std::pair<size_t, ArrowLineHitTarget>> arrowLineHit(Point p) const override {
        return orReal(arrowHit, [&](const AnnotationHitTesting& h) { return h.arrowLineHit(p); });
    }
    // This and the next three gesture starts only leave their names; mode and selection stay as
    // they were. `beginAnnotationMove` further down differs in that it also switches the mode.
    void beginAnnotationResize(OverlayResizeHandle) override { calls.push_back("beginAnnotationResize"); }
    void beginAnnotationBodyMove(size_t, Point) override { calls.push_back("beginAnnotationBodyMove"); }
    void beginAnnotationRotation(size_t, Point) override { calls.push_back("beginAnnotationRotation"); }
    void beginLineHandleDrag(size_t, Point, std::optional<BrushRotationHitTarget>,
                             std::optional<ArrowLineHitTarget>) override {
        calls.push_back("beginLineHandleDrag");
    }

    // ---- The selection and the view.
    std::optional<Rect> lockedSelection() const override { return locked; }
    std::optional<Rect> shownSelection() const override { return locked; }
    Rect viewBounds() const override { return Rect(0, 0, 800, 600); }
    // Equal to the view's bounds, so view and screen coordinates coincide and a test needs no
    // conversion.
    Rect screenBounds() const override { return viewBounds(); }
    bool isOnToolbars(Point) const override { return false; }
    std::optional<OverlayResizeHandle> selectionEdgeHandle(Point) const override { return edgeHandle; }
    bool allowsSelectionEditing() const override { return selectionEditable; }
    bool isScrollCaptureRunning() const override { return false; }

    // ---- Style.
    const CaptureAnnotationStyle& workingStyle() const override { return style; }
    CaptureArrowType startArrowType() const override { return CaptureArrowType::normal; }
    CaptureArrowType endArrowType() const override { return CaptureArrowType::none; }
    CaptureMosaicRedaction mosaicRedaction() const override { return redaction; }
    void adoptDrawnStyle(const CaptureAnnotation&) override { calls.push_back("adoptDrawnStyle"); }

    // ---- The pointer's gesture and redisplay.
    Mode interactionMode() const override { return mode; }
    void setInteractionMode(Mode m) override { mode = m; }
    // Besides dropping the selection this leaves the annotating mode, and `hitTesting` passes on
    // whether that mode is active, so real hit tests see a different state until `endDrawing` or
    // `endGesture` restores it.
    void beginDrawing(Point) override {
        calls.push_back("beginDrawing");
        selected.reset();
        mode = Mode::drawingShape;
    }
    void endDrawing(Point) override {
        calls.push_back("endDrawing");
        mode = Mode::annotating;
    }
    void endGesture(Point) override { mode = Mode::annotating; }
    void mosaicDraftDidChange() override { calls.push_back("mosaicDraftDidChange"); }
    void redisplay() override {}
    void redisplayRect(const Rect&) override {}
    void updateCursorAt(Point) override {}

    // ---- OverlayToolHost.
    AnnotationHitTesting hitTesting() const override {
        // Rebuilt from `masks` on each call, because a test may write to the masks directly and no
        // notification would then reach the host.
        erased_ = eraserMasksByAnnotationID(masks);
        AnnotationHitTool tool = hitTool;
        return AnnotationHitTesting(
            {annotations, masks, erased_, locked, selected, mode == Mode::annotating, tool});
    }
    bool isBackgroundDarkAt(Point) const override { return darkBackground; }
    bool prefersLightCursor(Point) const override { return lightCursor; }
    OverlayEraserMode eraserMode() const override { return OverlayEraserMode::point; }
    ColorSamplerLoupe& colorSamplerLoupe() override {
        // The interface returns a reference, so there is no empty answer to give. Throwing makes a
        // test that strays into the colour sampler stop with a readable message.
        throw std::logic_error("the fake tool host holds no colour sampler loupe");
    }
    CaptureMagnifierShape magnifierShape() const override { return CaptureMagnifierShape::circle; }
    double magnifierZoom() const override { return 2; }
    CaptureNumberMarkType numberMarkType() const override { return markType; }
    void setNumberStyle(const CaptureAnnotationStyle& s) override { numberStyle = s; }
    NumberMarkState& numberMarkState() override { return numberState; }

    void replaceAnnotation(size_t index, CaptureAnnotation annotation) override {
        calls.push_back("replaceAnnotation");
        document.changeAnnotation(index,
                                  [&](CaptureAnnotation& changed) { changed = std::move(annotation); });
    }
    // For changes a tool has already made in place: the redo steps no longer fit the document and
    // are discarded, but no undo step is added. A tool that wants one calls `recordHistoryEntry`.
    void documentDidChange() override {
        calls.push_back("documentDidChange");
        history.discardRedo();
        document.markEdited();
    }
    // Unites the two bare rectangles in view space and adds nothing for stroke width or handles.
    // Boxes of (60, 60, 20, 20) and (90, 60, 20, 20) give (60, 60, 50, 20).
    Rect annotationChangeDirtyRect(const CaptureAnnotation& from, const CaptureAnnotation& to,
                                   size_t) const override {
        return viewSpaceAnnotation(from).rect.unionWith(viewSpaceAnnotation(to).rect);
    }

    void setAnnotations(std::vector<CaptureAnnotation> list) override {
        document.setAnnotations(std::move(list));
    }
    void replaceEraserMasks(std::vector<EraserMask> list) override {
        document.setEraserMasks(std::move(list));
    }
    void fitWatermarksToSelection() override { calls.push_back("fitWatermarksToSelection"); }
    void recordHistoryEntry(AnnotationHistoryEntry entry) override {
        calls.push_back("recordHistoryEntry");
        history.record(std::move(entry));
        document.markEdited();
    }
    bool notifyHistoryChanged() override {
        ++historyNotifications;
        return true;
    }
    SelectionOverlaying::WatermarkCanvas newWatermarkCanvas() const override { return watermarkCanvas; }
    std::optional<platform::Date> documentCreatedAt() const override { return std::nullopt; }
    AnnotationToolPreferencesContext toolPreferencesContext() const override { return {}; }
    std::optional<WatermarkPanelPlacement> watermarkPanelPlacement() const override { return panelPlacement; }
    AppLanguage interfaceLanguage() const override { return AppLanguage::zhHans; }
    void watermarkToolDidEnd() override { calls.push_back("watermarkToolDidEnd"); }

    platform::View& editorParentView() override {
        // Created once and kept, so an editor that asks again gets the same parent. The host owns
        // it, and the reference ends with the host.
        if (!parentView) parentView = std::make_unique<FakeEditorParentView>(Rect(0, 0, 800, 600));
        return *parentView;
    }
    // As the view: only an annotation the active tool selects and no mask erases.
    void selectAnnotationAdoptingStyle(size_t index) override {
        calls.push_back("selectAnnotationAdoptingStyle");
        const AnnotationHitTesting hits = hitTesting();
        // A refusal also drops whatever was selected before and leaves the working style
        // untouched. The call's name is recorded in both cases, so a test has to read `selected`
        // to learn the outcome.
        if (!hits.isEditable(index) || !hits.selects(annotations[index].kind)) {
            selected.reset();
            return;
        }
        selected = index;
        style = annotations[index].style;
    }
    void setWorkingStyle(const CaptureAnnotationStyle& s, bool) override { style = s; }
    void switchToTextTool() override { calls.push_back("switchToTextTool"); }
    void discardTextDraft(size_t index) override {
        calls.push_back("discardTextDraft");
        // An index past the end is ignored, though the call is still recorded. The id has to be
        // read before the erase, since afterwards the same index names the next annotation or
        // nothing.
        if (index >= annotations.size()) return;
        history.forgetAdded(annotations[index].id);
        document.eraseAnnotation(index);
    }
    void removeEditedText(size_t index, const std::optional<CaptureAnnotation>& restorable) override {
        calls.push_back("removeEditedText");
        document.eraseAnnotation(index);
        // With a restorable annotation the deletion becomes a history step, and the eraser masks
        // taken out for its id travel with it. Without one, the text goes with no step recorded
        // and the masks are left alone.
        if (restorable)
            commands.recordDeleted(*restorable, index, document.removeEraserMasks({restorable->id}));
    }
    void refreshAddedTextEntry(const CaptureAnnotation& annotation) override {
        history.refreshAdded(annotation);
    }
    void invalidateErasedComposites() override {}
    platform::Color textCaretColor(Point) override { return platform::Color::black(); }
    void focusOverlay() override { calls.push_back("focusOverlay"); }
    bool isOverlayActive() const override { return true; }
    bool isTeachingPen() const override { return false; }
    void beginSelectionResize(OverlayResizeHandle) override { calls.push_back("beginSelectionResize"); }
    void resizeSelectedAnnotation(Point) override { calls.push_back("resizeSelectedAnnotation"); }
    void beginAnnotationMove(size_t, Point) override {
        calls.push_back("beginAnnotationMove");
        mode = Mode::movingShape;
    }
    void moveSelectedAnnotation(Point) override { calls.push_back("moveSelectedAnnotation"); }
    void annotatingPress(Point) override { calls.push_back("annotatingPress"); }
    void clearTeachingPenToolbarAnchor(Point) override {}
    void forwardMouseDragged(const platform::MouseEvent&) override { calls.push_back("forwardMouseDragged"); }
    void forwardMouseUp(const platform::MouseEvent&) override { calls.push_back("forwardMouseUp"); }
    void forwardRightMouseDown(const platform::MouseEvent&) override {
        calls.push_back("forwardRightMouseDown");
    }

    // One step of the history back, settled as the view settles it (the step's selection).
    bool undo() {
        // The answer is whether the undo stack became shorter, for example from 3 entries to 2. A
        // step that takes no entry off the stack answers false, whatever else it changed.
        const size_t before = history.undoEntries.size();
        commands.undo();
        return history.undoEntries.size() < before;
    }

  private:
    template <class T, class Query>
    std::optional<T> orReal(const std::optional<T>& set, Query query) const {
        // A set field wins even with `realHits` on: `bodyIndex` = 2 answers 2 without running the
        // query. An unset field answers nothing while `realHits` is off and the real query while
        // it is on, so "no hit" cannot be forced for a single query once `realHits` is on. Hit
        // testing is built only when it is needed.
        if (set || !realHits) return set;
        return query(hitTesting());
    }

    // OverlayEditCommandsHost: the selection follows a step; nothing else is derived here.
    void settleHistoryStep(const HistoryStepResult& step) override { selected = step.selecting; }
    void settleAfterHistoryChange(const std::vector<CaptureAnnotationKind>&, std::optional<size_t> selecting,
                                  const std::optional<NumberGroupIDs>&) override {
        selected = selecting;
    }
    void unrecordedUndoDidRemove(const CaptureAnnotation&) override { selected.reset(); }
    void historyDidStep() override {}
    void annotationWillBeDeleted(const CaptureAnnotation&) override {}
    // After a removal the old index could name a neighbour, so the selection is dropped instead of
    // being shifted.
    void annotationDidDelete(const CaptureAnnotation&, bool) override { selected.reset(); }
    void eraserMaskDidAdd() override {}
    void redisplayAll() override {}

    // AnnotationDocumentObserver: the numbers the number marks found are stale after a change.
    void annotationsDidChange() override { numberState.annotationsDidChange(); }
    void eraserMasksDidChange() override {}
    void erasedAnnotationDidChange() override {}

    // Mutable because the const hit queries refill it through `hitTesting`. As a member it lives
    // as long as the host and not just for one call, but the next call overwrites it.
    mutable AnnotationHitTesting::ErasedAnnotations erased_;
};

}  // namespace tarnix::testing
