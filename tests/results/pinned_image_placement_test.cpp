/*
 * Checks the plain geometry of a pinned image: its first size, the screen it belongs to, its first
 * frame, how far it may leave the screen and how it zooms about a point. The functions take
 * rectangles and screens as values, so no window is needed.
 */
#include "results/pinned_image_placement.h"

#include <gtest/gtest.h>

namespace tarnix::pinned {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

platform::Screen screen(Rect frame, Rect visible) {
    platform::Screen s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

TEST(PinnedImagePlacement, InitialSize) {
    struct Case {
        Size image;
        Rect frame;
        Size expected;
    };
    // An image without area gets 96 by 96. A 40 by 20 image grows by 2.4 until its longer side is
    // 96, and that minimum wins even over a smaller frame.
    const Case cases[] = {
        {{0, 50}, {0, 0, 1000, 800}, {96, 96}},      {{40, 20}, {0, 0, 1000, 800}, {96, 48}},
        {{200, 100}, {0, 0, 1000, 800}, {200, 100}}, {{2000, 1000}, {0, 0, 1000, 800}, {800, 400}},
        {{200, 100}, {0, 0, 10, 1}, {96, 48}},
    };
    for (const auto& c : cases) EXPECT_EQ(initialImageSize(c.image, c.frame), c.expected);
}

TEST(PinnedImagePlacement, ScreenChoice) {
    const std::vector<platform::Screen> screens = {screen({0, 0, 1000, 800}, {0, 0, 1000, 780}),
                                                   screen({1000, 0, 1000, 800}, {1000, 40, 1000, 760})};
    // The answer is the visible frame, 780 high here, not the full 800.
    EXPECT_EQ(screenFramesContaining(Rect(100, 100, 10, 10), screens), Rect(0, 0, 1000, 780));
    // Origin on no screen, centre on the second.
    EXPECT_EQ(screenFramesContaining(Rect(1500, -50, 200, 200), screens), Rect(1000, 40, 1000, 760));
    // Only overlapping the second.
    EXPECT_EQ(screenFramesContaining(Rect(1900, -500, 200, 520), screens), Rect(1000, 40, 1000, 760));
    EXPECT_EQ(screenFramesContaining(Rect(5000, 5000, 10, 10), screens), std::nullopt);
}

TEST(PinnedImagePlacement, InitialFrameLiesOverTheCaptureWhenItFits) {
    const std::vector<platform::Screen> screens = {screen({0, 0, 1440, 900}, {0, 0, 1440, 875})};
    EXPECT_EQ(initialImageFrame(Rect(100, 100, 400, 300), {400, 300}, screens), Rect(100, 100, 400, 300));
    EXPECT_EQ(initialImageFrame(Rect(), {400, 300}, screens), Rect(0, 0, 400, 300));
    // Too large with its margin: the fitted size, centred on the visible frame.
    const Rect big = initialImageFrame(Rect(0, 0, 1440, 900), {1440, 900}, screens);
    EXPECT_NEAR(big.midX(), 720, 1e-9);
    EXPECT_NEAR(big.midY(), 437.5, 1e-9);
    // The limit is the visible frame times 0.875: 1440 gives 1260 and 875 gives 765.625.
    EXPECT_EQ(big.size, initialImageSize({1440, 900}, Rect(0, 0, 1260, 765.625)));
}

TEST(PinnedImagePlacement, FrameConstraintKeepsAStripOnTheScreen) {
    const Rect screenFrame(0, 0, 1000, 800);
    // A strip of 32 stays reachable: 300 - 268 = 32. The 20 by 20 image below is smaller than the
    // strip, so it stays whole, at 1000 - 20 = 980.
    EXPECT_EQ(constrainFrame(Rect(-5000, 100, 300, 200), screenFrame), Rect(-268, 100, 300, 200));
    EXPECT_EQ(constrainFrame(Rect(5000, 5000, 20, 20), screenFrame), Rect(980, 780, 20, 20));
    EXPECT_EQ(constrainFrame(Rect(-5000, 100, 300, 200), std::nullopt), Rect(-5000, 100, 300, 200));
}

TEST(PinnedImagePlacement, ZoomKeepsTheAnchorAndTheLimits) {
    const Rect visible(0, 0, 1440, 900);
    // The anchor is the top right corner and must not move: x = 300 - 200 * 1.5 = 0, y = 200 - 100
    // * 1.5 = 50.
    EXPECT_EQ(zoomedImageFrame(Rect(100, 100, 200, 100), 1.5, Point(300, 200), visible, 2),
              Rect(0, 50, 300, 150));
    // 200 * 0.3 would be 60, so the width stops at 96 and the height follows the ratio.
    EXPECT_EQ(zoomedImageFrame(Rect(0, 0, 200, 100), 0.3, Point(0, 0), visible, 2)->size, Size(96, 48));
    EXPECT_EQ(zoomedImageFrame(Rect(0, 0, 200, 100), 1, Point(0, 0), visible, 2), std::nullopt);
    EXPECT_LE(zoomedImageFrame(Rect(0, 0, 5000, 2500), 2, Point(0, 0), visible, 2)->width(), 5760);
}

}  // namespace
}  // namespace tarnix::pinned
