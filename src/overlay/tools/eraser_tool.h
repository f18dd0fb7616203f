#pragma once
// The eraser tool: in point mode a click deletes the topmost annotation under the pointer; in
// rectangle mode a dragged rectangle (a dashed blue outline) becomes an eraser mask over the
// annotations it touches. The mode is a remembered preference the host keeps.

#include <optional>

#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class EraserTool final : public OverlayTool {
  public:
    explicit EraserTool(OverlayToolHost& host) : host_(host) {}

    OverlayToolFamily family() const override { return OverlayToolFamily::eraser; }
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override;
    // A step of the rectangle being dragged.
    bool mouseDragged(platform::Point point, uint64_t modifierFlags) override;
    // The rectangle's release: its last corner, then the mask.
    bool mouseUp(platform::Point point, uint64_t modifierFlags) override;
    void drawDecoration(platform::GraphicsContext& g, OverlayToolLayer layer) override;
    // Crosshair in rectangle mode; else the eraser, light over a dark background.
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    // The rectangle under way goes (the host leaves its mode).
    void cancel() override;

    bool handleEraserMouseDown(platform::Point point);
    // A drag step of the eraser rectangle: its moving corner follows the pointer, kept in the view.
    void dragEraserRectangle(platform::Point point);
    void drawEraserRectangleOutline(platform::GraphicsContext& g);
    void commitEraserRectangle();
    std::optional<platform::Rect> eraserRectangle() const;

  private:
    OverlayToolHost& host_;
    std::optional<platform::Point> eraserRectangleStartPoint_;
    std::optional<platform::Point> eraserRectangleCurrentPoint_;
};

}  // namespace tarnix
