/*
 * Builds the list of things a click can select as a window, and finds the one under a point.
 * Panels are derived from the gap between each screen's frame and its visible frame, then the
 * listed windows follow, all moved into coordinates relative to the overlay's frame. The lookup
 * takes the first acceptable candidate that contains the point, so list order decides between
 * overlapping ones. The names and layers given to the panels must agree with the acceptance test,
 * which checks for them.
 */
#include "overlay/selection/window_selection_candidate.h"

#include <cmath>

namespace tarnix {

using platform::Rect;

namespace {

// Thinner gaps yield no strip; accepted() asks for the same 12 at least.
constexpr double kMinimumStrip = 12;

enum class StripKind { topPanel, bottomPanel, leftPanel, rightPanel };

uint32_t stripID(size_t screenIndex, StripKind kind) {
    // Indexed by StripKind, so the order must match the enum. Screen 1's top panel gets 1 -
    // 0x20000 = 0xFFFE0001; bases 0x10000 apart keep the kinds distinct.
    static constexpr uint32_t bases[] = {0x20000, 0x30000, 0x40000, 0x50000};
    // Screen index minus the base, modulo 2^32.
    return static_cast<uint32_t>(screenIndex) - bases[static_cast<int>(kind)];
}

WindowSelectionCandidate strip(size_t index, StripKind kind, const Rect& r, const Rect& overlayFrame) {
    WindowSelectionCandidate c;
    c.id = stripID(index, kind);
    c.ownerPID = 0;
    c.layer = kind == StripKind::topPanel ? 24 : 20;
    c.alpha = 1.0;
    c.bounds = Rect(r.minX() - overlayFrame.minX(), r.minY() - overlayFrame.minY(), r.width(), r.height());
    c.name = kind == StripKind::topPanel ? "Top Panel" : "Panel";
    return c;
}

// With y pointing up, a 1920 x 1080 screen whose visible frame ends at y = 1050 gives a top strip
// 30 high starting at 1050. Side strips span only the visible height, so they do not overlap the
// top and bottom ones.
void appendStrips(size_t index, const ScreenFrames& screen, const Rect& overlayFrame,
                  std::vector<WindowSelectionCandidate>& out) {
    const Rect s = screen.frame.standardized();
    const Rect v = screen.visibleFrame.standardized().intersection(s);
    if (s.isEmpty() || v.isEmpty()) return;
    if (double h = std::fmax(s.maxY() - v.maxY(), 0); h >= kMinimumStrip) {
        out.push_back(
            strip(index, StripKind::topPanel, Rect(s.minX(), v.maxY(), s.width(), h), overlayFrame));
    }
    if (double h = std::fmax(v.minY() - s.minY(), 0); h >= kMinimumStrip) {
        out.push_back(
            strip(index, StripKind::bottomPanel, Rect(s.minX(), s.minY(), s.width(), h), overlayFrame));
    }
    if (double w = std::fmax(v.minX() - s.minX(), 0); w >= kMinimumStrip) {
        out.push_back(
            strip(index, StripKind::leftPanel, Rect(s.minX(), v.minY(), w, v.height()), overlayFrame));
    }
    if (double w = std::fmax(s.maxX() - v.maxX(), 0); w >= kMinimumStrip) {
        out.push_back(
            strip(index, StripKind::rightPanel, Rect(v.maxX(), v.minY(), w, v.height()), overlayFrame));
    }
}

// Allows one unit of difference, so rounding does not hide a match.
bool nearly(double a, double b) {
    return std::fabs(a - b) <= 1;
}

bool accepted(const WindowSelectionCandidate& c, const Rect& visible, const Rect& viewBounds) {
    const double w = visible.width(), h = visible.height();
    const std::string name = c.name.value_or("");
    if (name == "Top Panel" && c.layer >= 24 && w >= 48 && h >= 12) return true;
    if (name == "Panel" && c.layer >= 20 && w >= 12 && h >= 12) {
        // A panel that fills the view in both directions is turned down: it also fails the last
        // test, as its layer is not 0.
        const bool spansWidth = nearly(w, viewBounds.width());
        if (!spansWidth || !nearly(h, viewBounds.height())) return true;
    }
    return c.layer == 0 && w >= 48 && h >= 48;
}

}  // namespace

WindowSelectionCandidate WindowSelectionCandidate::fromWindowInfo(const platform::WindowListEntry& entry,
                                                                  const Rect& overlayFrame) {
    WindowSelectionCandidate c;
    c.id = entry.number;
    c.ownerPID = entry.ownerPID;
    c.layer = entry.layer;
    c.alpha = entry.alpha;
    // The list is in screen space like the frame, so both axes are plain offsets from the
    // frame's minimum corner, wherever the union of the screens begins.
    const Rect b = entry.bounds.standardized();
    c.bounds = Rect(b.minX() - overlayFrame.minX(), b.minY() - overlayFrame.minY(), b.width(), b.height());
    c.name = entry.name;
    return c;
}

std::vector<WindowSelectionCandidate> windowSelectionCandidates(
    const std::vector<ScreenFrames>& screens,
    const std::optional<std::vector<platform::WindowListEntry>>& windows, const Rect& overlayFrame) {
    std::vector<WindowSelectionCandidate> result;
    // Strips go in first and so win over windows at the same point. Without a window list they are
    // the whole result.
    for (size_t i = 0; i < screens.size(); ++i) appendStrips(i, screens[i], overlayFrame, result);
    if (!windows) return result;
    for (const auto& entry : *windows)
        result.push_back(WindowSelectionCandidate::fromWindowInfo(entry, overlayFrame));
    return result;
}

std::optional<WindowSelectionCandidate> windowSelectionCandidate(
    platform::Point point, const std::vector<WindowSelectionCandidate>& candidates,
    int32_t ownProcessIdentifier, const Rect& viewBounds) {
    for (const auto& c : candidates) {
        // Skips this process's own windows and nearly transparent ones.
        if (c.ownerPID == ownProcessIdentifier || !(c.alpha > 0.05)) continue;
        // Size is judged on the part inside the view: a 200 wide window with 40 showing fails the
        // minimum of 48. The returned candidate keeps its full bounds.
        const Rect visible = c.bounds.standardized().intersection(viewBounds);
        if (visible.isEmpty()) continue;
        if (!accepted(c, visible, viewBounds)) continue;
        if (c.bounds.standardized().contains(point)) return c;
    }
    return std::nullopt;
}

}  // namespace tarnix
