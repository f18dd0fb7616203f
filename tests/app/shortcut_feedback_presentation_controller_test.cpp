/*
 * Covers where the shortcut bubble appears and when it goes away. Placement is checked through the
 * static panelFrame() with plain numbers, then through show() on a real panel. For timing, the
 * presenter's delayed work is collected in fades instead of being run by a clock, so a test
 * decides when a fade begins by calling perform(). The bubble schedules its fade only after
 * drawing a frame, which is why tests call waitForFade() between show() and any use of fades.
 */
#include "app/shortcut_feedback_presentation_controller.h"

#include <gtest/gtest.h>

#include "app/shortcut_feedback_bubble_view.h"
#include "app_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

namespace vk = platform::vk;
namespace mask = platform::hotkey_mask;
using platform::Rect;

class ShortcutFeedbackTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureApplication(); }

    ShortcutFeedbackPresentationController& make() {
        presenter = std::make_unique<ShortcutFeedbackPresentationController>(
            store, [] { return Rect(100, 50, 1000, 700); },
            [this](std::chrono::milliseconds delay, platform::WorkItem item) {
                EXPECT_EQ(delay, std::chrono::milliseconds(3000));
                // The kept item shares its cancelled state with the presenter's own, which lets
                // tests see a later show() cancel it.
                fades.push_back(item);
            });
        return *presenter;
    }

    // Runs the event loop until the bubble has drawn a frame and so scheduled its fade.
    void waitForFade() {
        const size_t before = fades.size();
        // A bubble that never draws fails the check below after five seconds instead of hanging
        // the run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (fades.size() == before && std::chrono::steady_clock::now() < end)
            test::processEvents(std::chrono::milliseconds(5));
        // Exactly one more: a single show must not schedule two fades.
        ASSERT_EQ(fades.size(), before + 1);
    }

    test::MemoryPreferencesSettingsStore store;
    std::vector<platform::WorkItem> fades;
    std::unique_ptr<ShortcutFeedbackPresentationController> presenter;
};

TEST_F(ShortcutFeedbackTest, NarrowTextGivesTheMinimumWidthAndWideTextGrows) {
    const Rect narrow = ShortcutFeedbackPresentationController::panelFrame(20, Rect(0, 0, 1280, 720));
    // Text of width 20 falls under the minimum of 102. With a margin of 28 the left edge is 1280 -
    // 28 - 102 = 1150.
    EXPECT_EQ(narrow, Rect(1280 - 28 - 102, 28, 102, 58));
    const Rect wide = ShortcutFeedbackPresentationController::panelFrame(180.2, Rect(10, 20, 1280, 720));
    // 180.2 is rounded up to 181 so the text is not clipped, giving a width of 239. The bottom
    // edge is the area's 20 plus the margin of 28.
    EXPECT_EQ(wide.size.width, 181 + 44 + 14);
    EXPECT_EQ(wide.origin.y, 48);
    const double longWidth = ShortcutFeedbackBubbleView::textWidth(
        HotKeySettings{vk::F12, mask::control | mask::option | mask::shift | mask::command}.displayText());
    EXPECT_GT(longWidth, ShortcutFeedbackBubbleView::textWidth("Ctrl+1"));
}

// The bubble keeps clear of tarnix's own windows and toolbars: it takes the free place nearest
// its corner, and the corner when nothing is free.
TEST_F(ShortcutFeedbackTest, TheBubbleKeepsClearOfTheApplicationsControls) {
    struct Case {
        const char* name;
        std::vector<Rect> controls;
        platform::Point origin;
    };
    // The y axis points up, so "above" adds to y. A preview from 20 to 240 puts the bubble at 240
    // + 28 = 268; with the toolbar on top ending at 290 it moves to 318. The tall window leaves no
    // room above, so the bubble goes left to 640 - 28 - 102 = 510.
    const Rect visible(0, 0, 1280, 720);
    for (const Case& c : std::vector<Case>{
             {"nothing in the corner", {Rect(0, 600, 300, 100)}, {1150, 28}},
             {"full-screen preview in the corner: above it", {Rect(940, 20, 320, 220)}, {1150, 268}},
             {"overlay toolbar along the bottom: above it", {Rect(700, 20, 560, 40)}, {1150, 88}},
             {"a tall window on the right: beside it", {Rect(640, 0, 640, 720)}, {510, 28}},
             {"toolbar above the preview: above both",
              {Rect(940, 20, 320, 220), Rect(900, 250, 370, 40)},
              {1150, 318}},
             {"everything covered: the corner", {visible}, {1150, 28}},
         }) {
        SCOPED_TRACE(c.name);
        const Rect frame = ShortcutFeedbackPresentationController::panelFrame(20, visible, c.controls);
        EXPECT_EQ(frame, Rect(c.origin.x, c.origin.y, 102, 58));
    }
}

TEST_F(ShortcutFeedbackTest, ShowKeepsTheBubbleOffTheControlsItIsGiven) {
    // Built directly because make() passes no source of controls. The control covers the corner up
    // to y = 250, so the bubble has to start 28 above that.
    ShortcutFeedbackPresentationController p(
        store, [] { return Rect(100, 50, 1000, 700); }, [](std::chrono::milliseconds, platform::WorkItem) {},
        [] { return std::vector<Rect>{Rect(700, 50, 400, 200)}; });
    p.show(HotKeySettings{vk::One, mask::command}, true);
    ASSERT_NE(p.panel(), nullptr);
    EXPECT_EQ(p.panel()->frame().origin.y, 250 + 28);
}

TEST_F(ShortcutFeedbackTest, ShowPlacesTheBubbleInTheBottomRightCorner) {
    auto& p = make();
    p.show(HotKeySettings{vk::One, mask::command}, true);
    ASSERT_NE(p.panel(), nullptr);
    const Rect frame = p.panel()->frame();
    // The right edge is checked instead of x, because the width depends on how the font measures
    // the text.
    EXPECT_EQ(frame.origin.x + frame.size.width, 100 + 1000 - 28);
    EXPECT_EQ(frame.origin.y, 50 + 28);
    EXPECT_EQ(frame.size.height, 58);
    EXPECT_TRUE(p.panel()->isVisible());
    auto* view = dynamic_cast<ShortcutFeedbackBubbleView*>(p.panel()->contentView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shortcutText(), "Ctrl+1");
}

TEST_F(ShortcutFeedbackTest, OnlyTheNewestShowFadesTheBubble) {
    auto& p = make();
    p.show(HotKeySettings{vk::One, mask::command}, true);
    waitForFade();
    platform::Window* first = p.panel();
    p.show(HotKeySettings{vk::Two, mask::command}, true);
    waitForFade();
    EXPECT_EQ(p.panel(), first);  // reused
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_TRUE(fades[0].isCancelled());
    // Performing a cancelled fade must do nothing; otherwise an older show would dim the bubble of
    // a newer one.
    fades[0].perform();
    EXPECT_DOUBLE_EQ(p.panel()->alphaValue(), 1);

    // Starts a real fade, which the next show() interrupts before its completion can remove the
    // panel.
    fades[1].perform();
    // A show during the fade makes the fade's completion leave the panel in place.
    p.show(HotKeySettings{vk::Three, mask::command}, true);
    waitForFade();
    test::processEvents(std::chrono::milliseconds(100));
    ASSERT_NE(p.panel(), nullptr);
    EXPECT_TRUE(p.panel()->isVisible());

    fades.back().perform();
    // Long enough for the fade to finish; with no newer show its completion removes the panel.
    test::processEvents(std::chrono::milliseconds(1300));
    EXPECT_EQ(p.panel(), nullptr);
}

// The key that shows the bubble also starts a capture, which holds the main thread (on a
// loaded machine for longer than the bubble's 3 s): the bubble still gets its 3 s on screen.
TEST_F(ShortcutFeedbackTest, TheFadeIsCountedFromTheBubblesFirstFrame) {
    auto& p = make();
    p.show(HotKeySettings{vk::One, mask::command}, true);
    EXPECT_TRUE(fades.empty());  // nothing drawn yet
    waitForFade();
    // Later frames of the same show leave the countdown as it is.
    p.panel()->displayNow();
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(fades.size(), 1u);
    EXPECT_FALSE(fades[0].isCancelled());
}

TEST_F(ShortcutFeedbackTest, ShowWithTheSwitchOffHidesAtOnce) {
    auto& p = make();
    p.show(HotKeySettings{vk::One, mask::command}, true);
    waitForFade();
    const uint64_t generation = p.presentationGeneration();
    p.show(HotKeySettings{vk::One, mask::command}, false);
    EXPECT_EQ(p.panel(), nullptr);
    // Hiding also counts as a new generation, so work left over from the earlier show can be
    // recognised as outdated.
    EXPECT_EQ(p.presentationGeneration(), generation + 1);
    EXPECT_TRUE(fades.back().isCancelled());
}

}  // namespace
}  // namespace tarnix
