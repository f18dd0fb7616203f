/*
 * Checks the two small windows of a very long capture and the function that places them. The save
 * progress window is fed fractions and cancel requests, and its text, button state and handler
 * calls are read back; the warning window is shown and dismissed. Placement is tested apart from
 * the windows, as a plain calculation from a window size, a selection and a list of screens, so it
 * does not depend on the real display.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scroll/super_long_capture_save_progress_window_controller.h"
#include "scroll/super_long_capture_warning_window_controller.h"
#include "scroll/super_long_capture_window_placement.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;

// The handler writes through the pointer, so the counter must outlive the controller; the tests
// declare it first for that reason.
SuperLongSaveProgressContext progressContext(AppLanguage language, int* cancels) {
    return {
        "/home/user/Pictures/long capture.png", {100, 100, 400, 300}, language, [cancels] { ++*cancels; }};
}

TEST(SuperLongSaveProgress, ShowsProgressThatNeverGoesBack) {
    int cancels = 0;
    SuperLongCaptureSaveProgressWindowController progress(progressContext(AppLanguage::english, &cancels));
    EXPECT_EQ(progress.percentageText(), "0%");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each step builds on the one before. 0.3 is below the 0.4 already shown and is ignored; NaN,
    // infinity and -2 leave 50% standing, so infinity does not count as finished; 1.7 is cut to 1.
    const std::vector<std::pair<double, const char*>> steps{
        {0.4, "40%"}, {0.3, "40%"}, {0.5, "50%"}, {nan, "50%"}, {inf, "50%"}, {-2, "50%"}, {1.7, "100%"}};
    for (const auto& [fraction, shown] : steps) {
        progress.updateProgress(fraction);
        EXPECT_EQ(progress.percentageText(), shown) << fraction;
    }
    EXPECT_EQ(progress.displayedProgress(), 1);

    // A fresh controller is needed because the first one stands at 100% and cannot go back.
    SuperLongCaptureSaveProgressWindowController half(progressContext(AppLanguage::english, &cancels));
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, where rounding to even
    // would give 12.
    half.updateProgress(0.125);
    EXPECT_EQ(half.percentageText(), "13%");  // halves round up
}

TEST(SuperLongSaveProgress, CancelRunsTheHandlerOnce) {
    for (const auto& [language, cancel, cancelling] :
         {std::tuple{AppLanguage::english, "Cancel Saving", "Cancelling…"},
          std::tuple{AppLanguage::zhHans, "取消保存", "正在取消…"}}) {
        int cancels = 0;
        SuperLongCaptureSaveProgressWindowController progress(progressContext(language, &cancels));
        EXPECT_EQ(progress.cancelButtonTitle(), cancel);
        progress.cancelSaving();
        // The repeated call must change nothing: the handler count stays at 1 and the button stays
        // disabled.
        progress.cancelSaving();
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(progress.isCancelButtonEnabled());
        EXPECT_EQ(progress.cancelButtonTitle(), cancelling);
    }
}

TEST(SuperLongSaveProgress, PresentShowsAndCloseHides) {
    int cancels = 0;
    SuperLongCaptureSaveProgressWindowController progress(progressContext(AppLanguage::zhHans, &cancels));
    progress.present();
    EXPECT_TRUE(progress.window().isVisible());
    EXPECT_EQ(progress.window().frame().width(), 348);
    progress.close();
    EXPECT_FALSE(progress.window().isVisible());
    // Closing the window is not a cancellation, so the handler must not have run.
    EXPECT_EQ(cancels, 0);
}

TEST(SuperLongWarning, ContinueOrdersTheWindowOut) {
    SuperLongCaptureWarningWindowController warning(AppLanguage::english, Rect{100, 100, 400, 300});
    warning.showRegardless();
    EXPECT_TRUE(warning.window().isVisible());
    // The warning has to stay clear of the selected area, which is still being captured.
    EXPECT_FALSE(warning.window().frame().intersects(Rect{100, 100, 400, 300}));
    warning.continueCapture();
    EXPECT_FALSE(warning.window().isVisible());
}

platform::Screen screen(Rect frame, Rect visible) {
    platform::Screen s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

// An empty origin means that the function must decline to place the window. The name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct PlacementCase {
    const char* name;
    std::optional<Rect> selection;
    std::optional<Point> origin;
};

class SuperLongWindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SuperLongWindowPlacement, CentresOnTheVisiblePartOfTheSelection) {
    // A primary screen with a 30-point strip at its top, and a second screen to its right.
    const std::vector<platform::Screen> screens{screen({0, 0, 1920, 1080}, {0, 0, 1920, 1050}),
                                                screen({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024})};
    EXPECT_EQ(superLongCaptureWindowOrigin({348, 260}, GetParam().selection, screens), GetParam().origin);
}

// The window is 348 x 260, so its origin is the centre minus (174, 130). Centred: (700, 400) gives
// (526, 270). MidpointOnSecondScreen: the part from x = 1920 to 2200 has its middle at 2060, which
// gives 1886 and is moved to that screen's edge at 1920. InTopStrip: (900, 1065) gives y = 935,
// but the usable area ends at 1050, so y drops to 1050 - 260 = 790.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuperLongWindowPlacement,
    ::testing::Values(PlacementCase{"NoSelection", std::nullopt, std::nullopt},
                      PlacementCase{"EmptySelection", Rect{10, 10, 0, 0}, std::nullopt},
                      PlacementCase{"OnNoScreen", Rect{5000, 5000, 100, 100}, std::nullopt},
                      PlacementCase{"Centred", Rect{500, 300, 400, 200}, Point{526, 270}},
                      // The midpoint lies on the second screen: centred on the part there, kept inside.
                      PlacementCase{"MidpointOnSecondScreen", Rect{1800, 400, 400, 200}, Point{1920, 370}},
                      // In the top strip, outside the usable area: centred on the frame itself,
                      // then pushed down into the usable area.
                      PlacementCase{"InTopStrip", Rect{800, 1055, 200, 20}, Point{726, 790}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnix
