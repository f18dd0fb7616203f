/*
 * Checks roundedRectRows against a brute-force search: the unit cells its rows cover must be those
 * whose four corners all lie inside the rounded rectangle. Both sides are multisets, so a cell
 * covered by two rows is a mismatch as well.
 */
#include "platform/ui/floating_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace tarnix::platform {
namespace {

// Whether the whole point (x, y) .. (x + 1, y + 1) lies inside the rounded rectangle.
bool pointInside(const Rect& r, double radius, int x, int y) {
    for (const double px : {double(x), x + 1.0})
        for (const double py : {double(y), y + 1.0}) {
            // Clamping finds the nearest point of the rectangle shrunk by the radius; in a corner
            // that is the arc's centre. For 102 x 58 with radius 17, corner (0, 0) clamps to (17,
            // 17), about 24 away, so it is outside.
            const double cx = std::clamp(px, r.minX() + radius, r.maxX() - radius);
            const double cy = std::clamp(py, r.minY() + radius, r.maxY() - radius);
            if (std::hypot(px - cx, py - cy) > radius + 1e-9) return false;
        }
    return true;
}

// The rows hold exactly the points that the rounded rectangle covers entirely, once each.
TEST(RoundedRectRows, HoldExactlyTheFullyCoveredPoints) {
    struct Case {
        Rect rect;
        double radius;
    };
    for (const Case& c :
         {Case{Rect(0, 0, 102, 58), 17}, Case{Rect(10, 20, 248, 132), 12}, Case{Rect(0, 0, 348, 300), 18},
          Case{Rect(0, 0, 20, 9), 30}, Case{Rect(0, 0, 40, 30), 0}, Case{Rect(0, 0, 50, 40), 6.5}}) {
        SCOPED_TRACE(::testing::Message() << c.rect.width() << "x" << c.rect.height() << " r" << c.radius);
        std::multiset<std::pair<int, int>> covered;
        for (const Rect& row : roundedRectRows(c.rect, c.radius))
            for (int y = int(row.minY()); y < int(row.maxY()); ++y)
                for (int x = int(row.minX()); x < int(row.maxX()); ++x) covered.insert({x, y});
        // The radius is capped at half the shorter side: 20 x 9 with radius 30 uses 4.5. Without
        // the cap, std::clamp in pointInside would get a lower bound above its upper one.
        const double radius = std::min({c.radius, c.rect.width() / 2, c.rect.height() / 2});
        std::multiset<std::pair<int, int>> expected;
        for (int y = int(c.rect.minY()); y < int(c.rect.maxY()); ++y)
            for (int x = int(c.rect.minX()); x < int(c.rect.maxX()); ++x)
                if (pointInside(c.rect, radius, x, y)) expected.insert({x, y});
        EXPECT_EQ(covered, expected);
    }
}

}  // namespace
}  // namespace tarnix::platform
