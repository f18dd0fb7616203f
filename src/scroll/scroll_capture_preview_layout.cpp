/*
 * Turns placements, previews and user scrolls into three frames: the panel, the image in it and
 * the viewport box. A preview resizes the panel first, then fits the image to that panel, then
 * places the box on the image, so each step depends on the one before. The box's position is
 * remembered as a row of the stitched output, not in points, so it survives rescaling as the
 * output grows. Scrolls are ignored until a first preview has arrived; after the first accepted
 * one, scrolls and growth move the box instead of the growing edge alone.
 */
#include "scroll/scroll_capture_preview_layout.h"

#include <algorithm>

namespace tarnix {

using platform::Rect;
using platform::Size;

// The height is raised to at least 1 because applyViewportScroll divides by it.
ScrollCapturePreviewLayout::ScrollCapturePreviewLayout(Size maximumContentSize,
                                                       double captureViewportPointHeight)
    : maximumContentSize_(maximumContentSize),
      captureViewportPointHeight_(std::max(captureViewportPointHeight, 1.0)) {}

void ScrollCapturePreviewLayout::updatePlacement(const Placement& placement) {
    placement_ = placement;
    if (!hasPreview()) {
        panelFrame_ = placement.growthFrame;
        return;
    }
    resizePanel(panelFrame_.size);
}

// The smaller of the growth frame and the content cap, at least 1 by 1 so that later divisions by
// panel or image sizes never meet zero.
Size ScrollCapturePreviewLayout::growthLimit() const {
    const Size growth = placement_.growthFrame.standardized().size;
    return {std::max(1.0, std::min(growth.width, maximumContentSize_.width)),
            std::max(1.0, std::min(growth.height, maximumContentSize_.height))};
}

// The image must have non-zero sides; applyPreview raises them to 1 first. An image of 400 by 3000
// in a limit of 200 by 600 has ratios 0.5 and 0.2, so it takes 0.2 and becomes 80 by 600. The
// floor of 1 keeps a very long, thin image from losing its width.
Size ScrollCapturePreviewLayout::fittedSize(Size image, Size limit) {
    const double sx = limit.width / image.width;
    const double sy = limit.height / image.height;
    const double scale = sx < 1 ? std::min(sx, sy) : (sy < 1 ? sy : 1);
    return {std::max(1.0, image.width * scale), std::max(1.0, image.height * scale)};
}

// The panel keeps to the side of the growth frame nearest the selection. With a growth frame from
// 0 to 200 left of the selection, a panel 80 wide starts at 120.
void ScrollCapturePreviewLayout::resizePanel(Size contentSize) {
    const Size limit = growthLimit();
    const Size size{std::min(std::max(contentSize.width, 1.0), limit.width),
                    std::min(std::max(contentSize.height, 1.0), limit.height)};
    const Rect growth = placement_.growthFrame.standardized();
    const Rect selection = placement_.selectionFrame.standardized();
    double x;
    if (selection.maxX() <= growth.minX()) {
        x = growth.minX();  // the frame lies right of the selection
    } else if (selection.minX() < growth.maxX()) {
        // Uses the centre of the previous frame, so panelFrame_ must not be overwritten before
        // this.
        x = panelFrame_.midX() - size.width / 2;  // it overlaps the selection horizontally
    } else {
        x = growth.maxX() - size.width;  // it lies left of the selection
    }
    double y = growth.minY();
    const Rect v = placement_.visibleFrame.standardized();
    // The outer min wins when the panel is larger than the usable area: its right and top edges
    // stay inside.
    x = std::min(std::max(x, v.minX()), v.maxX() - size.width);
    y = std::min(std::max(y, v.minY()), v.maxY() - size.height);
    panelFrame_ = {x, y, size.width, size.height};
}

void ScrollCapturePreviewLayout::applyPreview(Size imagePointSize, ScrollCapturePreviewEdge edge,
                                              const ScrollCapturePreviewViewport& viewport) {
    // Saved before the new height is stored at the end; boxTopForPreview needs both to tell how
    // many rows were added.
    const int previousOutputHeight = previewOutputHeight_;
    followEdge_ = edge;
    currentViewport_ = viewport;
    imagePointSize_ = {std::max(imagePointSize.width, 1.0), std::max(imagePointSize.height, 1.0)};
    resizePanel(fittedSize(imagePointSize_, growthLimit()));

    // The document is the panel's content; the image is centred in it.
    const Size document{std::max(panelFrame_.width(), 1.0), std::max(panelFrame_.height(), 1.0)};
    const Size image = fittedSize(imagePointSize_, panelFrame_.size);
    imageFrame_ = {std::max(0.0, (document.width - image.width) / 2),
                   std::max(0.0, (document.height - image.height) / 2), image.width, image.height};

    const int out = std::max(viewport.outputHeight, 1);
    // With a viewport of 800 rows, an output of 3200 and an image 600 high, the box is 150 high,
    // maxTop is 2400 and a box at the bottom starts 450 below the image's top. The box is at least
    // 4 points high unless the image itself is lower.
    const double fraction = std::clamp(double(viewport.viewportHeight) / out, 0.0, 1.0);
    const double boxHeight =
        std::min(image.height, std::max(4.0, std::min(document.height, fraction * image.height)));
    // Derived from the drawn box height, not the viewport's rows, so a box enlarged to 4 points
    // still ends at the image's bottom edge.
    const double maxTop = std::max(0.0, (image.height - boxHeight) * out / image.height);
    const double top = std::clamp(boxTopForPreview(maxTop, previousOutputHeight, out), 0.0, maxTop);
    boxFrame_ = {imageFrame_.minX(), imageFrame_.minY() + top * image.height / out, image.width, boxHeight};
    previewOutputHeight_ = out;
}

// Before any user scroll the box sits at the growing edge. Afterwards it stays over the rows it
// covered: rows added above push it down; rows added below after a downward scroll take it to
// the bottom, where the newest rows are.
double ScrollCapturePreviewLayout::boxTopForPreview(double maxTop, int previousOutputHeight,
                                                    int outputHeight) {
    if (!indicatorPositionIsWheelDriven_) {
        viewportTopPixel_ = followEdge_ == ScrollCapturePreviewEdge::top ? 0 : maxTop;
        return *viewportTopPixel_;
    }
    // An unchanged or smaller output leaves the stored row as it is. On growth from 3200 to 3600
    // rows above, a box at row 500 moves to 900 and so covers the same content. The caller clamps
    // only the drawn position.
    const bool grew = previousOutputHeight > 0 && outputHeight > previousOutputHeight;
    if (!grew) {
        if (!viewportTopPixel_) viewportTopPixel_ = 0;
        return *viewportTopPixel_;
    }
    double top = viewportTopPixel_.value_or(0);
    if (followEdge_ == ScrollCapturePreviewEdge::top) {
        top += outputHeight - previousOutputHeight;
    } else if (lastViewportDirection_ == ScrollCaptureDirection::down) {
        top = maxTop;
    }
    viewportTopPixel_ = top;
    return top;
}

bool ScrollCapturePreviewLayout::applyViewportScroll(const ScrollCaptureScrollActivity& activity) {
    // The negated comparison also turns away a distance that is not a number.
    if (activity.direction == ScrollCaptureDirection::none || !(activity.distance > 0) || !currentViewport_ ||
        imageFrame_.height() <= 0 || boxFrame_.height() <= 0)
        return false;
    const bool first = !initialVerticalAnchor_;
    // The first scroll starts from the end it moves away from, the bottom for an upward one and
    // the top otherwise, whatever row a preview had chosen. The anchor is set once, so the panel
    // is settled once too.
    if (first) {
        initialVerticalAnchor_ = activity.viewportDirection == ScrollCaptureDirection::up
                                     ? ScrollCapturePreviewVerticalAnchor::bottom
                                     : ScrollCapturePreviewVerticalAnchor::top;
        // The panel settles at the bottom of its growth frame, inside the usable area.
        const Rect v = placement_.visibleFrame.standardized();
        panelFrame_.origin.y = std::min(v.maxY() - panelFrame_.height(),
                                        std::max(placement_.growthFrame.standardized().minY(), v.minY()));
    }
    // Converts points scrolled on screen to output rows: a viewport of 1600 pixels over 800 points
    // gives 2, so a scroll of 50 points moves the box 100 rows.
    const double pixelsPerPoint = currentViewport_->viewportHeight / captureViewportPointHeight_;
    const double magnitude = activity.distance * pixelsPerPoint;
    const double delta = activity.viewportDirection == ScrollCaptureDirection::down ? magnitude : -magnitude;

    // The opposite scale, from output rows to points in the panel. At 600 points for 3200 rows,
    // 100 rows move the box 18.75 points.
    const double pointsPerPixel = imageFrame_.height() / std::max(currentViewport_->outputHeight, 1);
    const double lowestBoxY = std::max(imageFrame_.minY(), imageFrame_.maxY() - boxFrame_.height());
    const double maxTop =
        (lowestBoxY - imageFrame_.minY()) / (pointsPerPixel <= 0.0001 ? 0.0001 : pointsPerPixel);
    double start;
    if (first) {
        start = *initialVerticalAnchor_ == ScrollCapturePreviewVerticalAnchor::bottom ? maxTop : 0;
    } else {
        start = viewportTopPixel_.value_or((boxFrame_.minY() - imageFrame_.minY()) /
                                           std::max(pointsPerPixel, 0.0001));
    }
    const double top = std::min(maxTop, std::max(0.0, start + delta));
    viewportTopPixel_ = top;
    lastViewportDirection_ = activity.viewportDirection;
    boxFrame_.origin.y = imageFrame_.minY() + pointsPerPixel * top;
    indicatorPositionIsWheelDriven_ = true;
    return true;
}

}  // namespace tarnix
