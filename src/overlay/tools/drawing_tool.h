#pragma once
// The drawing tools: shapes (rectangles and ellipses), arrows and lines, pen and marker
// strokes, mosaic and blur. Each holds the draft of the annotation being drawn: a press starts
// it, each drag step moves its free end (with the family's Shift constraint) or adds to its
// stroke, and the release leaves it as one annotation. What a press starts (editing an
// existing annotation, moving the selection, or drawing) is the view's choice; once it
// starts a drawing it hands the points to the active drawing tool.
//
// Points are in view space (y-up), the draft's geometry in selection space. Main thread only.

#include <optional>
#include <vector>

#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class DrawingTool : public OverlayTool {
  public:
    DrawingTool(OverlayToolHost& host, CaptureAnnotationKind kind) : host_(host), kind_(kind) {}
    ~DrawingTool() override = default;

    // The kind this tool draws (one of its family's kinds).
    CaptureAnnotationKind kind() const { return kind_; }

    // The view routes the pointer and the keys of a drawing (the interface's defaults: the
    // tool takes no event and draws no decoration of its own).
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
    std::optional<CaptureAnnotation> draftAnnotation() const;
    void clearDraft();
    // The free end a pointer at `point` gives: the family's Shift constraint, if any.
    virtual platform::Point constrainedShapePoint(platform::Point point, uint64_t modifierFlags) const;

  protected:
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

    OverlayToolHost& host_;
    const CaptureAnnotationKind kind_;
    std::optional<platform::Point> shapeStartPoint_;
    std::optional<platform::Point> shapeCurrentPoint_;
    std::vector<platform::Point> draftPoints_;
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

  protected:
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

  protected:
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
    void shapeDraft(CaptureAnnotation& draft, platform::Point start, platform::Point current,
                    const platform::Rect& selection) const override;
    bool isFreehand() const override { return kind_ == CaptureAnnotationKind::mosaicStroke; }
    void freehandStrokeDidChange() override;
};

}  // namespace tarnix
