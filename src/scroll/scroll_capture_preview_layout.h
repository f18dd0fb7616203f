#pragma once
// The preview panel's geometry during a scrolling capture: the panel's frame on screen, the
// scaled stitched image inside it and the viewport box over the part of the stitched image that
// is under the selection. Pure state, no windows: the presentation controller applies the frames
// to its panel and views.
//
// Spaces: `panelFrame` is in screen space (points, y-up). `imageFrame` and `boxFrame` are in the
// panel's document space: points, origin at the panel's top-left corner, y growing downward, so
// a row of the stitched output maps to a y proportional to it. Heights of the stitched output
// and of the viewport are in pixels.
//
// The image is always scaled to fit the panel, so the document never outgrows the visible part
// and the panel never scrolls: the box only moves over the image.

#include <optional>

#include "platform/core/geometry.h"
#include "scroll/scroll_capture_presentation_records.h"

namespace tarnix {

enum class ScrollCapturePreviewVerticalAnchor { top, bottom };

class ScrollCapturePreviewLayout {
  public:
    struct Placement {
        platform::Rect growthFrame;     // where the panel may grow
        platform::Rect selectionFrame;  // the captured region
        platform::Rect visibleFrame;    // the usable area of its screen
    };

    // `maximumContentSize` caps the panel; `captureViewportPointHeight` is the selection's
    // height in points (at least 1), the scale between user scrolls and output pixels.
    ScrollCapturePreviewLayout(platform::Size maximumContentSize, double captureViewportPointHeight);

    // A new placement: before the first preview the panel takes the whole growth frame; after
    // it the panel keeps its content size and moves into the new growth frame.
    void updatePlacement(const Placement& placement);
    // A new stitched preview of `imagePointSize`.
    void applyPreview(platform::Size imagePointSize, ScrollCapturePreviewEdge edge,
                      const ScrollCapturePreviewViewport& viewport);
    // One user scroll; false when it changed nothing.
    bool applyViewportScroll(const ScrollCaptureScrollActivity& activity);

    const platform::Rect& panelFrame() const { return panelFrame_; }
    const platform::Rect& imageFrame() const { return imageFrame_; }
    const platform::Rect& boxFrame() const { return boxFrame_; }
    bool hasPreview() const { return currentViewport_.has_value(); }
    // The box's top as a row of the stitched output, unclamped; none before the first preview.
    std::optional<double> viewportTopPixel() const { return viewportTopPixel_; }
    ScrollCapturePreviewEdge followEdge() const { return followEdge_; }

  private:
    // Sizes the panel to `contentSize` within the growth frame, growing upward from its bottom.
    void resizePanel(platform::Size contentSize);
    // The size an image takes when scaled to fit `limit`, never enlarged.
    static platform::Size fittedSize(platform::Size image, platform::Size limit);
    platform::Size growthLimit() const;
    double boxTopForPreview(double maxTop, int previousOutputHeight, int outputHeight);

    platform::Size maximumContentSize_;
    double captureViewportPointHeight_;
    Placement placement_;
    platform::Rect panelFrame_;
    platform::Rect imageFrame_;
    platform::Rect boxFrame_;
    platform::Size imagePointSize_;
    ScrollCapturePreviewEdge followEdge_ = ScrollCapturePreviewEdge::bottom;
    std::optional<ScrollCapturePreviewViewport> currentViewport_;
    int previewOutputHeight_ = 0;
    std::optional<double> viewportTopPixel_;
    bool indicatorPositionIsWheelDriven_ = false;
    ScrollCaptureDirection lastViewportDirection_ = ScrollCaptureDirection::none;
    std::optional<ScrollCapturePreviewVerticalAnchor> initialVerticalAnchor_;
};

}  // namespace tarnix
