/*
 * Turns screen rectangles into panel sizes and positions, keeping no state between calls. For the
 * notice, the measured text width gives a size, and both its frame and its inner layout are worked
 * out from a size. That frame may cover the selection; the search at the end looks for a place
 * clear of it and can come back empty.
 */
#include "scroll/scroll_capture_presentation_geometry.h"

#include <algorithm>

namespace tarnix {

using platform::Rect;
using platform::Size;

Size maximumPreviewContentSize(const Rect& visibleFrame) {
    return {300, std::clamp(visibleFrame.height() * 0.6, 240.0, 480.0)};
}

// A toolbar at (400, 100) and a button at (620, 108) give (220, 8).
Rect finishButtonFrameInControlPanel(const ScrollCaptureControlGeometry& geometry) {
    return geometry.finishButtonFrame.standardized().offsetBy(-geometry.toolbarFrame.minX(),
                                                              -geometry.toolbarFrame.minY());
}

Size warningPanelSize(double measuredTextWidth, const Rect& visibleFrame) {
    const Rect v = visibleFrame.standardized();
    // The label gets the panel width less 94, so adding 96 leaves it 2 points wider than the text:
    // 300 points of text make a 396-point notice.
    const double width = std::min(std::max(measuredTextWidth + 96, kScrollCaptureWarningDefaultSize.width),
                                  std::max(v.width() - 16, 120.0));
    // This limit wins over the 120 floor: a usable width of 100 gives 100.
    return {std::min(width, v.width()), std::min(kScrollCaptureWarningDefaultSize.height, v.height())};
}

Rect warningPanelFrame(Size size, const Rect& selectionFrame, const Rect& visibleFrame) {
    const Rect v = visibleFrame.standardized();
    // Cutting the size first keeps the upper bounds below from falling under the lower ones.
    const Size s{std::min(size.width, v.width()), std::min(size.height, v.height())};
    Rect region = selectionFrame.standardized().intersection(v);
    if (region.isNull() || region.isEmpty()) region = v;
    double x = region.midX() - s.width / 2;
    double y = region.midY() - s.height / 2;
    x = std::min(std::max(x, v.minX()), v.maxX() - s.width);
    y = std::min(std::max(y, v.minY()), v.maxY() - s.height);
    return {x, y, s.width, s.height};
}

WarningNoticeLayout warningNoticeLayout(Size panelSize) {
    WarningNoticeLayout layout;
    layout.background = {0, 0, panelSize.width, panelSize.height};
    layout.accentBar = {0, 0, 5, panelSize.height};
    layout.icon = {20, 11, 22, 22};
    layout.closeButton = {panelSize.width - 34, 10, 24, 24};
    layout.label = {54, 8, std::max(panelSize.width - 94, 24.0), 22};
    return layout;
}

}  // namespace tarnix

namespace tarnix {

std::optional<platform::Rect> frameClearOfSelection(const platform::Rect& preferred,
                                                    const platform::Rect& selectionFrame,
                                                    const platform::Rect& visibleFrame, double spacing,
                                                    const std::optional<platform::Rect>& keepClear) {
    const Rect s = selectionFrame.standardized();
    const std::optional<Rect> k = keepClear ? std::optional<Rect>(keepClear->standardized()) : std::nullopt;
    const auto isClear = [&](const Rect& r) { return !r.intersects(s) && !(k && r.intersects(*k)); };
    if (isClear(preferred)) return preferred;
    const Rect v = visibleFrame.standardized();
    const double w = preferred.width(), h = preferred.height();
    const double centredX = std::min(std::max(s.midX() - w / 2, v.minX()), v.maxX() - w);
    const double centredY = std::min(std::max(s.midY() - h / 2, v.minY()), v.maxY() - h);
    // Measured from the lower of the two bottoms: 300 and 250 with spacing 12 and height 100 give
    // 138. Without `keepClear` it repeats the first candidate.
    const double belowBoth = std::min(s.minY(), k ? k->minY() : s.minY()) - spacing - h;
    const Rect candidates[] = {
        {centredX, s.minY() - spacing - h, w, h}, {centredX, belowBoth, w, h},
        {centredX, s.maxY() + spacing, w, h},     {s.maxX() + spacing, centredY, w, h},
        {s.minX() - spacing - w, centredY, w, h},
    };
    // A size larger than the usable area can't be clamped into it, so its candidates fail here.
    for (const Rect& candidate : candidates)
        if (v.contains(candidate) && isClear(candidate)) return candidate;
    return std::nullopt;
}

}  // namespace tarnix
