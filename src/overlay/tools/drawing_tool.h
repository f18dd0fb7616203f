#pragma once
// The drawing tools: shapes (rectangles and ellipses), arrows and lines, pen and marker
// strokes, mosaic and blur. Each takes its presses, drags and releases from the view and holds
// the draft of the annotation being drawn. A press first edits what is already there (the
// selected annotation's delete badge, rotation handle and knobs, the family's line handles, the
// body of an annotation of its family); a press on the selection's own handles is left to the
// view; any other press starts a draft. Each drag step moves the draft's free end (with the
// family's Shift constraint) or adds to its stroke, and the release hands the finished
// annotation to the document, which records its history entry. A drag whose press started
// nothing picks the drawing up.
//
// Points are in view space (y-up), the draft's geometry in selection space. Main thread only.

#include <optional>
#include <vector>

#include "overlay/tools/overlay_tool.h"
#include "overlay/tools/overlay_tool_context.h"

namespace tarnix {

class DrawingTool : public OverlayTool {
  public:
    DrawingTool(OverlayToolContext& context, CaptureAnnotationKind kind) : context_(context), kind_(kind) {}
    ~DrawingTool() override = default;

    // The kind this tool draws (one of its family's kinds).
    CaptureAnnotationKind kind() const { return kind_; }

    // The pointer: a press edits an annotation or starts a draft (the selection's handles are
    // left to the view); drags step the draft, or pick the drawing up after a press that
    // started nothing; the release adds the annotation the draft leaves, when it is big enough.
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override;
    bool mouseDragged(platform::Point point, uint64_t modifierFlags) override;
    bool mouseUp(platform::Point point, uint64_t modifierFlags) override;
    // The knobs, handles and bodies a press would edit, else the cursor of the family's
    // drawing.
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    // A press addresses the annotation of the family it would edit.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override {
        return context_.topmostToolAnnotationIndex(point);
    }
    // A drawing under way is dropped; a finished one is already in the document.
    void cancel() override { clearDraft(); }
    void commit() override {}

    // The draft.
    // A press starts a drawing at a (clamped) point.
    void beginDraft(platform::Point point);
    // A drag whose press started nothing picks the drawing up: from the press point when one
    // was kept, else from here.
    void resumeDraft(platform::Point point);
    // A drag step to a point clamped to the view; answers the area to redisplay (null: none).
    platform::Rect updateDraft(platform::Point point, uint64_t modifierFlags);
    // The annotation the draft would leave, in selection space; none before a press or
    // without a locked selection.
    std::optional<CaptureAnnotation> draftAnnotation() const override;
    void clearDraft() override;
    // The free end a pointer at `point` gives: the family's Shift constraint, if any.
    virtual platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const;

  protected:
    // A press the family turns into a drawing before any annotation is edited.
    virtual bool pressStartsDrawingFirst(platform::Point /*point*/) const { return false; }
    // A press on a line handle of the family's own annotations; answers whether it began a drag.
    virtual bool pressLineHandle(platform::Point /*point*/) { return false; }
    // The cursor where a press would start a drawing.
    virtual OverlayCursorStyle drawingCursorStyle(platform::Point /*point*/) const {
        return OverlayCursorStyle::crosshair;
    }
    // A press that draws before any annotation is edited, away from the selection's knobs (a
    // redaction); and one outside the locked selection, which no knob of the selection takes.
    virtual bool startsDrawingOverAnnotations(platform::Point /*point*/) const { return false; }
    virtual bool startsDrawingOutsideSelection(platform::Point /*point*/) const { return false; }
    // The family's geometry of a draft from `start` to `current` (view space); `draft` already
    // carries its kind and the working style.
    virtual void shapeDraft(CaptureAnnotation& draft, platform::Point start, platform::Point current,
                            const platform::Rect& selection) const;
    // Freehand kinds keep every sampled point of the stroke.
    virtual bool isFreehand() const { return false; }
    // A sampled point joined the freehand stroke.
    virtual void freehandStrokeDidChange() {}
    // The stroke in selection space: the sampled points, or the segment from start to current.
    std::vector<platform::Point> freehandPointsInSelectionSpace(platform::Point start,
                                                                platform::Point current,
                                                                const platform::Rect& selection) const;
    bool isShiftDown(uint64_t modifierFlags) const;

    OverlayToolContext& context_;
    const CaptureAnnotationKind kind_;
    std::optional<platform::Point> shapeStartPoint_;
    std::optional<platform::Point> shapeCurrentPoint_;
    std::vector<platform::Point> draftPoints_;

  private:
    void startDrawing(platform::Point point);
    void stepDrawing(platform::Point point, uint64_t modifierFlags);
    void finishDrawing(platform::Point point, uint64_t modifierFlags);
};

// Rectangles and ellipses: Shift draws a square or a circle.
class ShapeTool final : public DrawingTool {
  public:
    using DrawingTool::DrawingTool;
    OverlayToolFamily family() const override { return OverlayToolFamily::shape; }
    platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const override;
};

// Arrows and lines: a straight arrow with its bend point halfway and the chosen arrowheads.
class ArrowLineTool final : public DrawingTool {
  public:
    using DrawingTool::DrawingTool;
    OverlayToolFamily family() const override { return OverlayToolFamily::arrowLine; }
    // A press addresses the arrow whose end, bend point or body lies under it.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override;

  protected:
    // An arrow's end or bend point drags it; its body moves it.
    bool pressLineHandle(platform::Point point) override;
    void shapeDraft(CaptureAnnotation& draft, platform::Point start, platform::Point current,
                    const platform::Rect& selection) const override;
};

// The pen (a freehand stroke, straight with Shift) and the marker (one straight band, snapped
// to 45 degrees with Shift).
class PenTool final : public DrawingTool {
  public:
    using DrawingTool::DrawingTool;
    OverlayToolFamily family() const override { return OverlayToolFamily::pen; }
    platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const override;
    // A press addresses the marker band whose end lies under it first.
    std::optional<size_t> addressedAnnotationIndex(platform::Point point) const override;

  protected:
    // A marker band's end drags it.
    bool pressLineHandle(platform::Point point) override;
    // The pen's cursor; the marker's, light over a dark desktop.
    OverlayCursorStyle drawingCursorStyle(platform::Point point) const override;
    void shapeDraft(CaptureAnnotation& draft, platform::Point start, platform::Point current,
                    const platform::Rect& selection) const override;
    bool isFreehand() const override { return kind_ == CaptureAnnotationKind::brush; }
};

// Mosaic and blur: a freehand stroke (straight along the nearer axis with Shift) or a
// rectangle, redacted with the kind and strength chosen on the options toolbar.
class MosaicTool final : public DrawingTool {
  public:
    using DrawingTool::DrawingTool;
    OverlayToolFamily family() const override { return OverlayToolFamily::mosaic; }
    platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const override;

  protected:
    // Redaction is drawn before anything is edited: off the selection's handles, a press on
    // no knob and no mosaic, or outside the selection, starts one.
    bool pressStartsDrawingFirst(platform::Point point) const override;
    bool startsDrawingOverAnnotations(platform::Point point) const override;
    bool startsDrawingOutsideSelection(platform::Point point) const override;
    // The stroke's dot where a drag would paint inside the locked selection, else the crosshair.
    OverlayCursorStyle drawingCursorStyle(platform::Point point) const override;
    void shapeDraft(CaptureAnnotation& draft, platform::Point start, platform::Point current,
                    const platform::Rect& selection) const override;
    bool isFreehand() const override { return kind_ == CaptureAnnotationKind::mosaicStroke; }
    void freehandStrokeDidChange() override;
};

}  // namespace tarnix
