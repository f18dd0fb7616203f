/*
 * Finds a frame for the preview by trying places in order of preference. The inputs are normalised
 * and clipped to the visible area, then the strips right and left of the selection are carved
 * around the obstacles and the surviving pieces ranked. If no piece is usable, a frame inside the
 * selection is tried, and only if an obstacle comes too near it is the whole visible area
 * searched. The functions share no state; the carving functions feed both searches.
 */
#include "scroll/scroll_capture_preview_placement.h"

#include <algorithm>
#include <cmath>

namespace tarnix {

using platform::Rect;
using platform::Size;

namespace {

// One possible frame with what rankedBefore compares. fittedArea is the area the preview would
// get, regionArea that of the whole free piece, and order is 0 for the right side and 1 for the
// left.
struct PlacementCandidate {
    Rect frame;
    bool isBottomAligned = false;
    bool isFullSize = false;
    double fittedArea = 0;
    double regionArea = 0;
    int order = 0;
};

bool hasArea(const Rect& r) {
    return !r.isNull() && r.width() > 0 && r.height() > 0;
}

Size cappedSize(Size size, Size cap) {
    return {std::min(size.width, cap.width), std::min(size.height, cap.height)};
}

// The first rectangle of the largest area (capped by `cap` when given).
const Rect* largestPiece(const std::vector<Rect>& pieces, std::optional<Size> cap) {
    const Rect* best = nullptr;
    // Starting below zero lets even a piece without area be chosen, so null means an empty list
    // and callers that need area must check it. The result points into `pieces` and lasts only as
    // long as that vector is unchanged.
    double bestArea = -1;
    for (const Rect& piece : pieces) {
        const Size size = cap ? cappedSize(piece.size, *cap) : piece.size;
        const double area = size.width * size.height;
        if (area > bestArea) {
            bestArea = area;
            best = &piece;
        }
    }
    return best;
}

std::optional<PlacementCandidate> candidateIn(const Rect& piece, int order, const Rect& selection, Size size,
                                              const Rect& visible) {
    const Size fitted = cappedSize(piece.size, size);
    // A piece that would squeeze the preview below 120 high is refused, unless the requested size
    // is lower still; then the full requested height is needed.
    if (fitted.width < std::min(size.width, 1.0) || fitted.height < std::min(size.height, 120.0))
        return std::nullopt;
    PlacementCandidate c;
    // Both sides place the preview against the edge nearest the selection: the left edge of a
    // right piece, the right edge of a left one.
    const double x = order == 0 ? piece.minX() : piece.maxX() - fitted.width;
    const double y = std::min(std::max(selection.minY(), piece.minY()), piece.maxY() - fitted.height);
    c.frame = Rect{x, y, fitted.width, fitted.height};
    // Where the frame would sit if only the visible area limited it. With the selection's bottom
    // at 100 and a piece starting at 160, a frame 400 high in a visible area from 0 to 900 sits at
    // 160 instead of 100, so it does not count as bottom aligned.
    const double alignedY =
        std::min(std::max(selection.minY(), visible.minY()), visible.maxY() - fitted.height);
    c.isBottomAligned = std::fabs(y - alignedY) <= 0.5;
    c.isFullSize = fitted == size;
    c.fittedArea = fitted.width * fitted.height;
    c.regionArea = piece.width() * piece.height();
    c.order = order;
    return c;
}

// Alignment comes before size, so a smaller frame level with the selection's bottom beats a
// full-size one pushed up by an obstacle. With all else equal the right side wins.
bool rankedBefore(const PlacementCandidate& a, const PlacementCandidate& b) {
    if (a.isBottomAligned != b.isBottomAligned) return a.isBottomAligned;
    if (a.isFullSize != b.isFullSize) return a.isFullSize;
    if (a.fittedArea != b.fittedArea) return a.fittedArea > b.fittedArea;
    if (a.regionArea != b.regionArea) return a.regionArea > b.regionArea;
    return a.order < b.order;
}

// Inside the selection at its bottom right, `spacing` in from its right edge, kept within V.
Rect fallbackFrame(const Rect& selection, Size size, const Rect& visible, double spacing) {
    const double x = std::min(visible.maxX() - size.width,
                              std::max(selection.maxX() - size.width - spacing, visible.minX()));
    const double y = std::min(visible.maxY() - size.height, std::max(selection.minY(), visible.minY()));
    return {x, y, size.width, size.height};
}

Rect placementAroundObstacle(const std::vector<Rect>& obstacles, const Rect& visible,
                             const Rect& selectionInVisible, Size size, double spacing) {
    const std::vector<Rect> free = freeRegions(visible, obstacles, spacing);
    // Pieces that reach the visible area's bottom edge come first, and the best of them is taken
    // even if the preview must shrink. Areas are compared after capping, so space the preview
    // could not use does not count.
    std::vector<Rect> bottom;
    for (const Rect& piece : free)
        if (std::fabs(piece.minY() - visible.minY()) <= 0.5) bottom.push_back(piece);
    if (const Rect* best = largestPiece(bottom, size)) {
        const Size capped = cappedSize(best->size, size);
        return {best->minX(), best->minY(), capped.width, capped.height};
    }
    // Next, the first piece that holds the full size wins, with those inside the selection tried
    // before the rest of the screen.
    std::vector<Rect> searched = freeRegions(selectionInVisible, obstacles, spacing);
    searched.insert(searched.end(), free.begin(), free.end());
    for (const Rect& piece : searched)
        if (piece.width() >= size.width && piece.height() >= size.height)
            return {piece.minX(), piece.minY(), size.width, size.height};
    const Rect* largest = largestPiece(free, std::nullopt);
    if (largest == nullptr || !hasArea(*largest)) return {visible.minX(), visible.minY(), 0, 0};
    const Size capped = cappedSize(largest->size, size);
    return {largest->minX(), largest->minY(), capped.width, capped.height};
}

}  // namespace

// With an area of 1000 by 800 at the origin, an obstacle of 200 by 100 at (400, 300) and a
// clearance of 10, the pieces are the full width above 410, the full height left of 390 and right
// of 610, and the full width below 290. They overlap in the corners. freeRegions calls this only
// for pieces that the grown obstacle meets.
std::vector<Rect> subtractingObstacle(const Rect& obstacle, const Rect& area, double clearance) {
    if (area.isNull() || area.isEmpty()) return {};
    const Rect a = area.standardized();
    const Rect o = obstacle.standardized();
    const double aboveY = std::max(a.minY(), o.maxY() + clearance);
    const double rightX = std::min(a.maxX(), o.maxX() + clearance);
    const Rect pieces[] = {
        {a.minX(), aboveY, a.width(), std::max(0.0, a.maxY() - aboveY)},
        {a.minX(), a.minY(), std::max(0.0, std::min(a.maxX(), o.minX() - clearance) - a.minX()), a.height()},
        {rightX, a.minY(), std::max(0.0, a.maxX() - rightX), a.height()},
        {a.minX(), a.minY(), a.width(), std::max(0.0, std::min(a.maxY(), o.minY() - clearance) - a.minY())},
    };
    std::vector<Rect> result;
    for (const Rect& piece : pieces)
        if (hasArea(piece) && !piece.intersects(o)) result.push_back(piece);
    return result;
}

// Each obstacle carves what the earlier ones left, so a result is clear of all of them. Without
// obstacles the area comes back unchanged, even if empty; obstacles that cover it leave an empty
// list.
std::vector<Rect> freeRegions(const Rect& area, const std::vector<Rect>& obstacles, double clearance) {
    std::vector<Rect> pieces{area};
    for (const Rect& obstacle : obstacles) {
        const Rect grown = obstacle.standardized().insetBy(-clearance, -clearance);
        std::vector<Rect> next;
        for (const Rect& piece : pieces) {
            if (!piece.intersects(grown)) {
                next.push_back(piece);
                continue;
            }
            auto carved = subtractingObstacle(obstacle, piece, clearance);
            next.insert(next.end(), carved.begin(), carved.end());
        }
        pieces = std::move(next);
    }
    return pieces;
}

std::optional<Rect> bestSideCandidate(const Rect& selectionFrame, Size size,
                                      const std::vector<Rect>& obstacles, const Rect& visibleFrame,
                                      double spacing) {
    const Rect s = selectionFrame.standardized();
    const Rect v = visibleFrame.standardized();
    // The order matters: the index becomes the candidate's `order`, which candidateIn reads as
    // right for 0. For a visible width of 1440, a selection from 300 to 1000 and a spacing of 12,
    // the right strip is 428 wide and the left 288.
    const Rect regions[] = {
        {s.maxX() + spacing, v.minY(), std::max(0.0, v.maxX() - s.maxX() - spacing), v.height()},
        {v.minX(), v.minY(), std::max(0.0, s.minX() - v.minX() - spacing), v.height()},
    };
    std::vector<PlacementCandidate> candidates;
    for (int order = 0; order < 2; ++order) {
        if (!hasArea(regions[order])) continue;
        for (const Rect& piece : freeRegions(regions[order], obstacles, spacing))
            if (auto c = candidateIn(piece, order, s, size, v)) candidates.push_back(*c);
    }
    // The stable sort keeps complete ties in carving order, so the same input gives the same
    // frame.
    std::stable_sort(candidates.begin(), candidates.end(), rankedBefore);
    if (candidates.empty()) return std::nullopt;
    return candidates.front().frame;
}

Rect previewPlacementFrame(const std::vector<Rect>& obstacles, const Rect& selectionFrame, Size preferredSize,
                           const Rect& visibleFrame, double spacing) {
    const Rect v = visibleFrame.standardized();
    const Rect s = selectionFrame.standardized();
    const Rect sv = s.intersection(v);
    std::vector<Rect> clipped;
    for (const Rect& obstacle : obstacles) {
        const Rect o = obstacle.standardized().intersection(v);
        if (!o.isNull() && !o.isEmpty()) clipped.push_back(o);
    }
    // Capped before the search, because a size larger than the visible area could never count as
    // full size.
    const Size size = cappedSize(preferredSize, v.size);
    if (auto side = bestSideCandidate(s, size, clipped, v, spacing)) return *side;
    const Rect fallback = fallbackFrame(s, size, v, spacing);
    // Obstacles are grown by the spacing here, so a fallback that merely comes too close is moved
    // as well.
    for (const Rect& obstacle : clipped)
        if (obstacle.insetBy(-spacing, -spacing).intersects(fallback))
            return placementAroundObstacle(clipped, v, sv, size, spacing);
    return fallback;
}

}  // namespace tarnix
