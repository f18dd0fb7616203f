#include "platform/window_list.h"

#include <gtest/gtest.h>

namespace tarnix::platform {
namespace {

// Root pixels are y-down from the top of the X screen; screen space is y-up from the bottom
// of the primary screen, whatever lies above or below it.
TEST(WindowList, RootRectanglesBecomeScreenSpace) {
    struct Case {
        int x, y, w, h, primaryTop, primaryHeight;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        // The primary screen alone, at the top of the root.
        {100, 50, 200, 100, 0, 1440, 1, {100, 1290, 200, 100}},
        // A screen above the primary: the primary starts 1080 pixels down; a window on the
        // upper screen lies above y = 1440.
        {10, 20, 300, 200, 1080, 1440, 1, {10, 2300, 300, 200}},
        // A screen below the primary: its windows have negative y.
        {0, 1500, 100, 100, 0, 1440, 1, {0, -160, 100, 100}},
        // Twice as many pixels as points.
        {200, 100, 400, 200, 0, 2880, 2, {100, 1290, 200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenRectFromRootPixels(c.x, c.y, c.w, c.h, c.primaryTop, c.primaryHeight, c.scale),
                  c.expected);
}

}  // namespace
}  // namespace tarnix::platform
