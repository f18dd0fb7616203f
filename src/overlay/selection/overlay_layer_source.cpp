// What the annotation layers read of the view: one call of the view's own state per method.

#include "overlay/layers/overlay_layer_source.h"

#include "overlay/selection/selection_overlay_view.h"

namespace tarnix {

// Gives the annotation layers their view of the overlay through the OverlayLayerSource interface,
// so they need not know the view class. It stores no state but a reference to the view, and
// answers from the view's current state on each call. Some answers are references into the view
// and others are values made for the call. Geometry is worked out after converting an annotation
// with viewSpaceAnnotation. Two methods do more than read: one draws a number mark and one resets
// the event timestamp.
class SelectionOverlayView::LayerSource final : public OverlayLayerSource {
  public:
    // The reference does not own the view, so this object must not be used after the view is
    // destroyed.
    explicit LayerSource(SelectionOverlayView& view) : view_(view) {}

    // Returns the view's own list without copying. A caller that keeps the reference across a
    // change of the document must not rely on earlier iterators or element addresses.
    const std::vector<CaptureAnnotation>& annotations() const override { return view_.annotations_; }
    const std::vector<EraserMask>& eraserMasks() const override { return view_.eraserMasks_; }
    const std::unordered_map<platform::Uuid, std::vector<EraserMask>>& eraserMasksByAnnotationID()
        const override {
        return view_.eraserMasksByAnnotationID_;
    }
    const std::unordered_set<platform::Uuid>& suppressedAnnotationIDs() const override {
        return view_.suppressedAnnotationIDs_;
    }
    uint64_t documentRevision() const override { return view_.document_.revision; }
    std::optional<platform::Rect> lockedSelectionRect() const override { return view_.lockedSelectionRect_; }
    double selectionCornerRadius() const override { return view_.selection_.cornerRadius(); }
    platform::Path selectionPath(const platform::Rect& rect) const override {
        return view_.selectionPath(rect);
    }
    platform::Rect bounds() const override { return view_.bounds(); }
    double backingScaleFactor() const override { return view_.backingScaleFactor(); }
    const SelectionOverlayConfiguration& configuration() const override { return view_.configuration_; }

    const std::optional<platform::Image>& backgroundImage() const override { return view_.backgroundImage_; }
    const std::optional<platform::Image>& backgroundSamplingImage() const override {
        return view_.backgroundSamplingImage_;
    }
    const platform::Size& backgroundSamplingImageSize() const override {
        return view_.backgroundSamplingImageSize_;
    }
    const platform::Image* backgroundBitmap() const override { return view_.backgroundBitmap(); }
    bool isRefreshingSelectionBackground() const override { return view_.isRefreshingSelectionBackground_; }
    bool isScrollCaptureShown() const override { return view_.scrollCaptureOverlayState_.isActive(); }
    bool isSelectionWheelZooming() const override { return view_.selection_.isZoomAnimating(); }

    OverlayInteractionMode interactionMode() const override { return view_.interactionMode_; }
    std::optional<size_t> selectedAnnotationIndex() const override { return view_.selectedAnnotationIndex_; }
    std::optional<CaptureAnnotation> draftAnnotation() const override { return view_.draftAnnotation(); }
    // Both tests are needed: the shape kind is a tool setting and does not by itself say that a
    // drawing tool is active.
    bool isDrawingRedaction() const override {
        return view_.activeTool_.isDrawing() && isRedaction(view_.toolSettings_.currentShapeKind);
    }
    bool isAnnotationEditable(size_t index) const override { return view_.isAnnotationEditable(index); }
    bool isSelectableByActiveTool(CaptureAnnotationKind kind) const override {
        return view_.isSelectableByActiveTool(kind);
    }
    // Asks whichever tool is active for its draft id. With no active tool there is no draft.
    std::optional<platform::Uuid> magnifierDraftID() const override {
        const OverlayTool* tool = view_.activeOverlayTool_.get();
        return tool ? tool->draftAnnotationID() : std::nullopt;
    }
    bool isDrawnByTextEditor(const CaptureAnnotation& annotation) const override {
        return view_.isDrawnByTextEditor(annotation);
    }
    // Gives an index only while the text editor itself shows visible text. An edit that is open
    // without it yields nothing, just like no edit at all.
    std::optional<size_t> liveEditedTextIndex() const override {
        const std::optional<size_t> index = view_.textEditing_.editingTextAnnotationIndex();
        return index && view_.textEditing_.textEditorShowsVisibleText() ? index : std::nullopt;
    }
    // The index and the text come from separate calls, each asking the tool again, so both should
    // be read within the same drawing pass to describe one draft.
    std::optional<size_t> numberMarkDraftIndex() const override {
        const std::optional<OverlayTypedDraft> draft = typedDraft();
        return draft ? std::optional(draft->index) : std::nullopt;
    }
    // An empty string can mean either no draft or a draft with nothing typed yet.
    // numberMarkDraftIndex tells the two apart.
    std::string numberMarkDraftText() const override {
        const std::optional<OverlayTypedDraft> draft = typedDraft();
        return draft ? draft->text : std::string();
    }

    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const override {
        return view_.viewSpaceAnnotation(annotation);
    }
    // Takes the annotation as stored and converts it here. Passing one already converted by
    // viewSpaceAnnotation would convert it twice.
    platform::Rect erasableBounds(const CaptureAnnotation& annotation) const override {
        return AnnotationGeometry::erasableBounds(view_.viewSpaceAnnotation(annotation));
    }
    platform::Rect clippedDrawingBounds(const CaptureAnnotation& annotation) const override {
        return view_.clippedDrawingBounds(annotation);
    }
    // May be empty, so the caller has to check before drawing or placing the handle.
    std::optional<platform::Point> rotationHandlePosition(
        const CaptureAnnotation& annotation) const override {
        return AnnotationGeometry::rotationKnobPosition(view_.viewSpaceAnnotation(annotation));
    }
    std::vector<EraserMask> topOriginEraserMasks() const override { return view_.topOriginEraserMasks(); }

    bool selectedAnnotationIsNumberMark() const override {
        return view_.hitTesting().selectedAnnotationIsNumberMark();
    }
    // Like the other geometry methods it expects the stored annotation, and the result can be
    // empty for a given control.
    std::optional<platform::Rect> numberMarkControlRect(const CaptureAnnotation& annotation,
                                                        NumberMarkControl control) const override {
        return AnnotationGeometry::numberMarkControlRect(view_.viewSpaceAnnotation(annotation), control);
    }
    bool canStepSelectedNumberMark(int delta) const override {
        return view_.canStepSelectedNumberMark(delta);
    }
    // With inSelectionSpace set, the mark is converted to view space before drawing; otherwise its
    // coordinates are used as given. The active tool supplies the look of a mark being edited, and
    // without a tool the mark is drawn with no edit look.
    void drawNumberMark(platform::GraphicsContext& g, const CaptureAnnotation& annotation,
                        bool inSelectionSpace, bool suppressingContent) override {
        const OverlayTool* tool = view_.activeOverlayTool_.get();
        drawOverlayNumberMark(g, inSelectionSpace ? view_.viewSpaceAnnotation(annotation) : annotation,
                              tool ? tool->editLookOf(annotation) : std::nullopt, suppressingContent);
    }

    const AnnotationMoveSnapshot& moveSnapshot() const override { return view_.annotationMove_; }

    std::optional<platform::Rect> drawingDirtyRect() const override { return view_.currentDrawingDirtyRect_; }
    const std::vector<platform::Rect>& rectsBeingDrawn() const override { return view_.rectsBeingDrawn(); }
    // mouseMoved stores the time of the latest pointer event here.
    double lastAnnotationEventTimestamp() const override { return view_.lastAnnotationEventTimestamp_; }
    // Writes back into the view: zero marks the stored time as used up until the next pointer
    // event sets it again.
    void clearAnnotationEventTimestamp() override { view_.lastAnnotationEventTimestamp_ = 0; }

  private:
    // What the active tool's edit in place has typed, if anything.
    std::optional<OverlayTypedDraft> typedDraft() const {
        // Two cases end in an empty result: no active tool, or a tool with nothing typed. Callers
        // need no null check of their own.
        const OverlayTool* tool = view_.activeOverlayTool_.get();
        return tool ? tool->typedDraft() : std::nullopt;
    }

    // A reference and not a copy, so a change in the view shows in the next call without any
    // update step.
    SelectionOverlayView& view_;
};

// The caller owns the result and must let go of it no later than the view. It is handed out as the
// base interface, since the concrete class is defined only in this source file.
std::unique_ptr<OverlayLayerSource> SelectionOverlayView::makeLayerSource() {
    return std::make_unique<LayerSource>(*this);
}

}  // namespace tarnix
