#include "platform/core/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace tp = tarnix::platform;
using tp::Point;
using tp::Rect;

namespace {

// The primary screen is not at Qt's origin, so that a conversion that forgets its offset
// or flips against the wrong height fails.
const QRectF kPrimary(100, 50, 1920, 1080);

TEST(ScreenConversion, PointsFlipAgainstThePrimaryScreensBottomEdge) {
    struct Case {
        QPointF qt;
        Point screen;
    };
    const Case cases[] = {
        {{100, 50}, {0, 1080}},        // primary top-left
        {{100, 1130}, {0, 0}},         // primary bottom-left: the origin
        {{2020, 1130}, {1920, 0}},     // primary bottom-right
        {{1060, 590}, {960, 540}},     // primary centre
        {{100, -1030}, {0, 2160}},     // top-left of a screen stacked above the primary
        {{2020, 1530}, {1920, -400}},  // below the primary: negative y
        {{-540, 300}, {-640, 830}},    // left of the primary: negative x
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.qt.x() << "," << c.qt.y());
        EXPECT_EQ(tp::pointFromQt(c.qt, kPrimary), c.screen);
        EXPECT_EQ(tp::pointToQt(c.screen, kPrimary), c.qt);
    }
}

TEST(ScreenConversion, RectanglesKeepTheirSizeAndUseTheirBottomEdge) {
    struct Case {
        QRectF qt;
        Rect screen;
    };
    const Case cases[] = {
        {kPrimary, {0, 0, 1920, 1080}},
        {{100, 50, 200, 100}, {0, 980, 200, 100}},            // top-left corner of the primary
        {{2020, 400, 1280, 1024}, {1920, -294, 1280, 1024}},  // a screen to the right, lower
        {{100, -1030, 1920, 1080}, {0, 1080, 1920, 1080}},    // a screen above
        {{110, 60, 0, 0}, {10, 1070, 0, 0}},                  // empty rect keeps its place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.qt.x() << "," << c.qt.y() << " " << c.qt.width() << "x" << c.qt.height());
        EXPECT_EQ(tp::rectFromQt(c.qt, kPrimary), c.screen);
        EXPECT_EQ(tp::rectToQt(c.screen, kPrimary), c.qt);
    }
    // A rect with a negative size is standardised first.
    EXPECT_EQ(tp::rectToQt(Rect(200, 1080, -200, -100), kPrimary), QRectF(100, 50, 200, 100));
}

TEST(ScreenUnion, CoversEveryScreenAndFallsBackWhenEmpty) {
    tp::Screen left, right;
    left.frame = Rect(-1280, -200, 1280, 1024);
    left.visibleFrame = Rect(-1280, -200, 1280, 1000);
    right.frame = Rect(0, 0, 1920, 1080);
    right.visibleFrame = Rect(0, 40, 1920, 1016);
    EXPECT_EQ(tp::framesUnion({left, right}), Rect(-1280, -200, 3200, 1280));
    EXPECT_EQ(tp::visibleFramesUnion({left, right}), Rect(-1280, -200, 3200, 1256));
    EXPECT_EQ(tp::framesUnion({}), Rect::zero());
    EXPECT_EQ(tp::visibleFramesUnion({}), Rect::zero());
}

TEST(ScreenConversion, DisplayNumbersAreStableAndNeverZero) {
    EXPECT_EQ(tp::displayNumberForName("DP-1"), tp::displayNumberForName("DP-1"));
    EXPECT_NE(tp::displayNumberForName("DP-1"), tp::displayNumberForName("DP-2"));
    EXPECT_NE(tp::displayNumberForName(""), 0u);
}

// Two screens of the offscreen platform: the primary one and a taller one to its right
// whose top is 200 logical pixels above the primary's.
class ScreenOnOffscreenPlatform : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Of this process alone, so a run beside it never reads it half-written.
        config_ = std::filesystem::temp_directory_path() /
                  ("tarnix-screen-test-" + std::to_string(::getpid()) + ".json");
        std::ofstream(config_) << R"({"screens": [
            {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "side", "x": 1920, "y": -200, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
        ]})";
        const std::string platform = "offscreen:configfile=" + config_.string();
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() {
        app_.reset();
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
    }

    static inline int argc_ = 1;
    static inline char arg0_[] = "screen_test";
    static inline char* argv_[2] = {arg0_, nullptr};
    static inline std::unique_ptr<QGuiApplication> app_;
    static inline std::filesystem::path config_;
};

TEST_F(ScreenOnOffscreenPlatform, FramesAreInScreenSpaceWithThePrimaryFirst) {
    auto screens = tp::Screen::screens();
    if (screens.size() != 2) GTEST_SKIP() << "the offscreen platform ignored its screen configuration";
    EXPECT_EQ(screens[0].name, "primary");
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(screens[0].backingScaleFactor, 1);
    EXPECT_EQ(screens[1].frame, Rect(1920, 1080 + 200 - 1024, 1280, 1024));
    EXPECT_EQ(screens[1].backingScaleFactor, 2);
    EXPECT_NE(screens[0].displayNumber, screens[1].displayNumber);
    EXPECT_EQ(tp::Screen::primary()->name, "primary");

    EXPECT_EQ(tp::Screen::containing({0, 0})->name, "primary");
    EXPECT_EQ(tp::Screen::containing({1919.5, 1079.5})->name, "primary");
    EXPECT_EQ(tp::Screen::containing({1920, 256})->name, "side");
    EXPECT_EQ(tp::Screen::containing({2000, 1200})->name, "side");  // above the primary's top
    EXPECT_FALSE(tp::Screen::containing({0, 1080}).has_value());
    EXPECT_FALSE(tp::Screen::containing({-1, 10}).has_value());
    EXPECT_FALSE(tp::Screen::containing({1920, 255}).has_value());  // below the side screen
    EXPECT_EQ(tp::Screen::withDisplayNumber(screens[1].displayNumber)->name, "side");
}

TEST_F(ScreenOnOffscreenPlatform, PointerLocationAndMainScreenFollowTheCursor) {
    if (tp::Screen::screens().size() != 2)
        GTEST_SKIP() << "the offscreen platform ignored its screen configuration";
    QCursor::setPos(QPoint(2000, -100));
    if (QCursor::pos() != QPoint(2000, -100)) GTEST_SKIP() << "the platform cannot move the cursor";
    EXPECT_EQ(tp::pointerLocation(), Point(2000, 1180));
    EXPECT_EQ(tp::Screen::main()->name, "side");
    QCursor::setPos(QPoint(10, 20));
    EXPECT_EQ(tp::pointerLocation(), Point(10, 1060));
    EXPECT_EQ(tp::Screen::main()->name, "primary");
}

}  // namespace
