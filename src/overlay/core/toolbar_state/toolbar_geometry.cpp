/*
 * Places the overlay's panels by arithmetic on rectangles passed in, keeping no state between
 * calls. The placement functions build candidate rectangles in order of preference, take the first
 * that fits, and fall back to clamping when none does. The row and palette functions share the
 * step, padding and gap constants of the header, so the width, the icons and the grips agree only
 * when given the same groupGaps. Drag and hit tests then work on the rectangles these layouts
 * produced. The y axis points up, so "below" means a smaller y.
 */
#include "overlay/core/toolbar_state/toolbar_geometry.h"

#include <algorithm>
#include <cmath>

#include "overlay/core/selection_geometry.h"

namespace tarnix::SelectionToolbarState {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr double kGap = 8;
constexpr double kMargin = 8;

}  // namespace

std::optional<Rect> screenFrame(Point point, const std::vector<Rect>& frames, Point windowOrigin) {
    const Point onScreen(point.x + windowOrigin.x, point.y + windowOrigin.y);
    for (const Rect& frame : frames) {
        // The hit test runs in screen coordinates and the answer is moved back by the origin, so
        // callers stay in view coordinates. Where frames overlap, the earlier one wins.
        if (frame.contains(onScreen)) return frame.standardized().offsetBy(-windowOrigin.x, -windowOrigin.y);
    }
    return std::nullopt;
}

bool rectsAreApproximatelyEqual(const Rect& a, const Rect& b, double tolerance) {
    const Rect s = a.standardized(), t = b.standardized();
    return std::fabs(s.minX() - t.minX()) <= tolerance && std::fabs(s.minY() - t.minY()) <= tolerance &&
           std::fabs(s.width() - t.width()) <= tolerance && std::fabs(s.height() - t.height()) <= tolerance;
}

Rect toolbarFrame(Size size, const Rect& selection, const Rect& area, bool allowsInside,
                  const std::vector<Rect>& screens) {
    const Rect usable = area.standardized().insetBy(kMargin, kMargin);
    const auto onAScreen = [&screens](const Rect& r) {
        return screens.empty() ||
               std::any_of(screens.begin(), screens.end(), [&](const Rect& s) { return s.contains(r); });
    };
    const Rect s = selection.standardized();
    const double w = size.width, h = size.height;
    // Order is preference: below and above, both flush with the selection's right edge, then right
    // and left, each first at the bottom and then at the top. For a selection at (100, 200) sized
    // 300 x 150 and a 200 x 28 toolbar, the first is at (200, 164) and the second at (200, 358).
    std::vector<Rect> candidates = {
        Rect(s.maxX() - w, s.minY() - kGap - h, w, h),
        Rect(s.maxX() - w, s.maxY() + kGap, w, h),
        Rect(s.maxX() + kGap, s.minY() + kGap, w, h),
        Rect(s.maxX() + kGap, s.maxY() - kGap - h, w, h),
        Rect(s.minX() - kGap - w, s.minY() + kGap, w, h),
        Rect(s.minX() - kGap - w, s.maxY() - kGap - h, w, h),
    };
    const size_t outsideCount = candidates.size();
    if (allowsInside) {
        candidates.emplace_back(s.maxX() - w - kGap, s.minY() + kGap, w, h);
        candidates.emplace_back(s.maxX() - w - kGap, s.maxY() - kGap - h, w, h);
    }
    for (const Rect& c : candidates) {
        if (!usable.isNull() && usable.contains(c) && onAScreen(c)) return c;
    }
    // No place fitted unclamped, so the same places are tried again pushed into the area. Pushing
    // can slide a panel over the selection, hence the intersection test. Callers that allow the
    // inside skip this and go straight to the fallback.
    if (!allowsInside) {
        for (size_t i = 0; i < outsideCount; ++i) {
            const Rect clamped = clampedRect(candidates[i], usable);
            if (!clamped.intersects(s) && onAScreen(clamped)) return clamped;
        }
    }
    // The last resort is the place below, clamped, even if it covers the selection. Without
    // screens onAScreen holds for any rectangle, so this returns; the search below therefore runs
    // with at least one screen and nearest is set.
    const Rect fallback = clampedRect(candidates.front(), usable);
    if (onAScreen(fallback)) return fallback;
    // The screen nearest the selection's centre, inset by the margin.
    const Point c = s.center();
    const Rect* nearest = nullptr;
    double best = 0;
    for (const Rect& screen : screens) {
        // Distance along one axis is zero while the centre lies within the screen's span. For a
        // screen from 0 to 1000 and a centre at 1200 the three values are -1200, 0 and 200, giving
        // 200. Squared distances are enough for comparing, and a tie keeps the earlier screen.
        const double dx = std::max({screen.minX() - c.x, 0.0, c.x - screen.maxX()});
        const double dy = std::max({screen.minY() - c.y, 0.0, c.y - screen.maxY()});
        if (!nearest || dx * dx + dy * dy < best) nearest = &screen, best = dx * dx + dy * dy;
    }
    return clampedRect(candidates.front(), nearest->insetBy(kMargin, kMargin));
}

// Three buttons with gaps 0, 8 and 0 give 3 + 48 + 28 + 36 + 28 = 143. A gap on the last button
// also counts and moves the right grip outwards.
double mainToolbarRowWidth(const std::vector<double>& groupGaps) {
    double width = mainToolbarHorizontalPadding + 2 * mainToolbarDragHandleStep;
    for (double gap : groupGaps) width += mainToolbarButtonStep + gap;
    return width;
}

std::vector<Rect> mainToolbarRowIconRects(const Rect& frame, const std::vector<double>& groupGaps) {
    std::vector<Rect> rects;
    rects.reserve(groupGaps.size());
    // The first icon starts after the padding and the left grip's room, at 27. With gaps 0, 8 and
    // 0 the icons stand at 27, 55 and 91, since a gap follows its own button.
    double x = frame.minX() + mainToolbarHorizontalPadding + mainToolbarDragHandleStep;
    for (double gap : groupGaps) {
        rects.emplace_back(x, frame.minY() + 4, mainToolbarIconSize, mainToolbarIconSize);
        x += mainToolbarButtonStep + gap;
    }
    return rects;
}

std::vector<Rect> mainToolbarRowGripRects(const Rect& frame, const std::vector<double>& groupGaps) {
    double advance = 0;
    for (double gap : groupGaps) advance += mainToolbarButtonStep + gap;
    const double left = frame.minX() + mainToolbarHorizontalPadding;
    return {Rect(left, frame.minY() + 4, mainToolbarIconSize, mainToolbarIconSize),
            Rect(left + mainToolbarDragHandleStep + advance - 4, frame.minY() + 4, mainToolbarIconSize,
                 mainToolbarIconSize)};
}

// Rows count downwards while y grows upwards, so the offset is taken from maxY. In the 196-high
// palette row 6 lands at 196 - 4 - 20 - 168 = 4, exactly the bottom margin. Neither index is
// checked.
Rect teachingPenToolbarCellRect(const Rect& frame, int row, int column) {
    const double step = teachingPenToolbarCellSize.width + teachingPenToolbarCellGap;
    return Rect(frame.minX() + teachingPenToolbarPadding + step * column,
                frame.maxY() - teachingPenToolbarPadding - teachingPenToolbarCellSize.height - step * row,
                teachingPenToolbarCellSize.width, teachingPenToolbarCellSize.height);
}

Rect teachingPenToolbarFrame(Point anchor, const Rect& screenBounds) {
    const Rect b = screenBounds.standardized().insetBy(4, 4);
    const double w = teachingPenToolbarSize.width, h = teachingPenToolbarSize.height;
    // With a right limit of 996 and an anchor at 950, the right edge would be 1012, so x becomes
    // 950 - 6 - 56 = 888. The flipped side isn't tested for room; the clamp at the end covers
    // that.
    const double x = anchor.x + 6 + w <= b.maxX() ? anchor.x + 6 : anchor.x - 6 - w;
    const double y = b.minY() <= anchor.y - 6 - h ? anchor.y - 6 - h : anchor.y + 6;
    return clampedRect(Rect(x, y, w, h), b);
}

bool isPointOnToolbarDragArea(Point point, const Rect& frame, const std::vector<Rect>& iconRects,
                              const std::vector<Rect>& gripRects) {
    if (!frame.contains(point)) return false;
    // Grips come before icons, so a point on both drags. Neighbouring icons without a group gap
    // are 8 apart; growing each by 2 leaves a strip 4 wide between them that still drags.
    for (const Rect& grip : gripRects) {
        if (grip.contains(point)) return true;
    }
    for (const Rect& icon : iconRects) {
        if (icon.insetBy(-2, -2).contains(point)) return false;
    }
    return true;
}

Size draggedToolbarOffset(const Rect& placed, Size startOffset, Point startPoint, Point point,
                          const Rect& area) {
    // Travel is measured from the drag's start, not from the previous step, so clamped steps don't
    // add up to an error. If placed has minX 700 and width 200 in an area ending at 1000, a travel
    // of 150 is cut to an offset of 92.
    const double dx = startOffset.width + (point.x - startPoint.x);
    const double dy = startOffset.height + (point.y - startPoint.y);
    const Rect moved = clampedRect(placed.offsetBy(dx, dy), area.standardized().insetBy(kMargin, kMargin));
    return Size{moved.minX() - placed.minX(), moved.minY() - placed.minY()};
}

MeasurementControlRects measurementControlLayout(const Rect& selection, double labelWidth, const Rect& within,
                                                 const std::vector<Rect>& screens,
                                                 const std::optional<Rect>& avoid) {
    const Rect r = selection.standardized();
    // The 109 covers what follows the label: five gaps of 8, two separators of 1 and three buttons
    // of 20 make 102, leaving 7 at the right end. Changing an item below means changing this sum.
    const double width = labelWidth + 109, height = 24;
    const auto onAScreen = [&screens](const Rect& panel) {
        return screens.empty() ||
               std::any_of(screens.begin(), screens.end(), [&](const Rect& s) { return s.contains(panel); });
    };
    // The screen nearest the selection's top-left corner, by which the panel stands.
    const auto nearestScreen = [&screens, &r] {
        const Point corner(r.minX(), r.maxY());
        const Rect* nearest = nullptr;
        double best = 0;
        for (const Rect& screen : screens) {
            const double dx = std::max({screen.minX() - corner.x, 0.0, corner.x - screen.maxX()});
            const double dy = std::max({screen.minY() - corner.y, 0.0, corner.y - screen.maxY()});
            if (!nearest || dx * dx + dy * dy < best) nearest = &screen, best = dx * dx + dy * dy;
        }
        // Callers reach this only after onAScreen failed, which needs a non-empty screen list, so
        // nearest is set.
        return nearest->standardized();
    };
    const auto placed = [&](const Rect& area) {
        Rect panel(r.minX(), r.maxY() + kGap, width, height);
        // The 32 is the gap plus the panel's height. With the area's top at 1000 and the
        // selection's at 965, the panel would end at 997, beyond 992, and goes below.
        if (panel.maxY() > area.maxY() - kMargin) panel.origin.y = r.minY() - 32;
        return clampedRect(panel, area.insetBy(kMargin, kMargin));
    };
    Rect panel = placed(within.standardized());
    if (!onAScreen(panel)) panel = placed(nearestScreen());
    if (avoid && panel.intersects(*avoid)) {
        panel = clampedRect(Rect(r.minX() + kGap, r.maxY() - kGap - height, width, height),
                            within.standardized().insetBy(kMargin, kMargin));
        if (!onAScreen(panel)) panel = clampedRect(panel, nearestScreen().insetBy(kMargin, kMargin));
    }
    MeasurementControlRects l;
    l.panel = panel;
    l.label = Rect(panel.minX(), panel.minY(), labelWidth, panel.height());
    l.leadingSeparator = Rect(l.label.maxX() + 8, panel.midY() - 7, 1, 14);
    l.cornerToggle = Rect(l.leadingSeparator.maxX() + 8, panel.midY() - 10, 20, 20);
    l.aspectRatioLock = Rect(l.cornerToggle.maxX() + 8, panel.midY() - 10, 20, 20);
    l.trailingSeparator = Rect(l.aspectRatioLock.maxX() + 8, panel.midY() - 7, 1, 14);
    l.refreshButton = Rect(l.trailingSeparator.maxX() + 8, panel.midY() - 10, 20, 20);
    return l;
}

Rect arrowTypeGlyphRect(const Rect& control) {
    const Rect c = control.standardized();
    // The glyph is 8 narrower than the control, held between 8 and 22, and its left inset is half
    // the rest, held between 0 and 6. A width of 40 gives 22 at inset 6, 20 gives 12 at inset 4,
    // and 6 gives 8 at inset 0.
    const double g = std::min(std::max(c.width() - 8, 8.0), 22.0);
    const double o = std::max(std::min((c.width() - g) / 2, 6.0), 0.0);
    const double h = std::max(c.height(), 8.0);
    return Rect(c.minX() + o, c.midY() - h / 2, g, h);
}

}  // namespace tarnix::SelectionToolbarState
