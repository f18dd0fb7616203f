#include "capture/screen_capture_service.h"

#include <gtest/gtest.h>

#include "capture/capture_test_support.h"
#include "platform/x11/screen_grabber_fake.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;
using testing::screen;

// Two displays side by side: display 1 is 200x100 at root x 0, display 2 is 100x100 at 200.
class ScreenCaptureServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grabber.screen = testing::distinctPixels(300, 100);
        grabber.content.displays = {{1, {0, 0, 200, 100}}, {2, {200, 0, 100, 100}}};
        screens = {screen({0, 0, 200, 100}, 1), screen({200, 0, 100, 100}, 2)};
    }
    ScreenCaptureService service() {
        return ScreenCaptureService(grabber, [this] { return screens; });
    }
    platform::ScreenGrabberFake grabber;
    std::vector<platform::Screen> screens;
};

TEST_F(ScreenCaptureServiceTest, RegionComesFromTheDisplayHoldingMostOfItClippedToIt) {
    auto s = service();
    // 50 points on each display: the earlier display wins and the result is its part only.
    auto image = s.captureImage(Rect(250, 70, -100, -50), true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pointSize(), platform::Size(50, 50));
    EXPECT_TRUE(testing::samePixels(*image, grabber.screen, 150, 30));
}

TEST_F(ScreenCaptureServiceTest, RegionOnAHiDPIDisplayKeepsItsPixels) {
    grabber.screen = testing::distinctPixels(200, 100);
    grabber.content.displays = {{7, {0, 0, 200, 100}}};
    screens = {screen({0, 0, 100, 50}, 7, 2)};
    auto s = service();
    auto image = s.captureImage(Rect(10, 10, 20, 10), false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pointSize(), platform::Size(20, 10));
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_TRUE(testing::samePixels(*image, grabber.screen, 20, 60));
}

TEST_F(ScreenCaptureServiceTest, FailuresNameTheirError) {
    struct Case {
        Rect rect;
        std::optional<platform::ScreenGrabError> grabFailure;
        CaptureFailure expected;
    };
    const std::vector<Case> cases = {
        {Rect(10, 10, 0, 20), {}, CaptureFailure::from(ScreenCaptureServiceError::emptySelection)},
        {Rect(500, 500, 10, 10), {}, CaptureFailure::from(ScreenCaptureServiceError::displayNotFound)},
        {Rect(10, 10, 10, 10), platform::ScreenGrabError::requestFailed,
         CaptureFailure::from(platform::ScreenGrabError::requestFailed)},
    };
    for (const auto& c : cases) {
        grabber.failure = c.grabFailure;
        auto s = service();
        auto image = s.captureImage(c.rect, true);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error(), c.expected);
    }
}

TEST_F(ScreenCaptureServiceTest, AllDisplaysLaidOutLikeTheRootAreOneGrab) {
    auto s = service();
    auto image = s.captureAllScreens(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(grabber.grabCount, 1);
    EXPECT_EQ(image->pointSize(), platform::Size(300, 100));
    EXPECT_TRUE(testing::samePixels(*image, grabber.screen, 0, 0));
}

// A single matched display lands at its place on the union, like any other, so the picture
// and an overlay over the union agree; the rest stays transparent.
TEST_F(ScreenCaptureServiceTest, SingleMatchedDisplayIsPlacedOnTheUnion) {
    grabber.content.displays = {{2, {200, 0, 100, 100}}};
    auto s = service();
    auto image = s.captureAllScreens(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pointSize(), platform::Size(300, 100));
    EXPECT_EQ(image->pixel(50, 50).a, 0);
    EXPECT_EQ(image->pixel(250, 50), grabber.screen.pixel(250, 50));
}

TEST_F(ScreenCaptureServiceTest, DisplaysArrangedOtherwiseThanTheRootAreComposedOneByOne) {
    // Display 2 sits above display 1 in screen space although the root has them side by side.
    screens = {screen({0, 0, 200, 100}, 1), screen({0, 100, 100, 100}, 2)};
    auto s = service();
    auto image = s.captureAllScreens(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(grabber.grabCount, 2);
    EXPECT_EQ(image->pointSize(), platform::Size(200, 200));
    EXPECT_EQ(image->pixel(10, 10), grabber.screen.pixel(210, 10));  // display 2, top left
    EXPECT_EQ(image->pixel(10, 110), grabber.screen.pixel(10, 10));  // display 1, below it
    EXPECT_EQ(image->pixel(150, 50).a, 0);                           // no display there
}

TEST_F(ScreenCaptureServiceTest, ContentIsCachedUntilTheDisplaysChange) {
    auto s = service();
    ASSERT_TRUE(s.captureImage(Rect(0, 0, 10, 10), false));
    ASSERT_TRUE(s.captureAllScreens(false));
    EXPECT_EQ(grabber.contentCount, 1);
    // A display added between captures: fresh content, and the new display is captured.
    grabber.screen = testing::distinctPixels(400, 100);
    grabber.content.displays.push_back({3, {300, 0, 100, 100}});
    screens.push_back(screen({300, 0, 100, 100}, 3));
    auto image = s.captureAllScreens(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(grabber.contentCount, 2);
    EXPECT_EQ(image->pointSize(), platform::Size(400, 100));
    // And removed again.
    screens.pop_back();
    ASSERT_TRUE(s.captureAllScreens(false));
    EXPECT_EQ(grabber.contentCount, 3);
    // The same display in another mode: fresh content again, and its new size is grabbed.
    screens[1] = screen({200, 0, 200, 100}, 2);
    grabber.content.displays[1] = {2, {200, 0, 200, 100}};
    image = s.captureAllScreens(false);
    ASSERT_TRUE(image);
    EXPECT_EQ(grabber.contentCount, 4);
    EXPECT_EQ(image->pointSize(), platform::Size(400, 100));
}

}  // namespace
}  // namespace tarnix
