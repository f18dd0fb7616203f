/*
 * Checks the three panels shown during a scroll capture: a control panel over the toolbar's finish
 * button, a preview and a warning. A controller is built from a context with the geometry, the
 * language and a finish callback, and show() then places the panels. The tests follow the finish
 * action, where warnings may lie, hiding and restoring around a save, and stop(), after which no
 * call has an effect. Coordinates are y-up, so a panel below another has the smaller y.
 */
#include "scroll/scroll_capture_presentation_controller.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include "platform/drawing/image.h"
#include "scroll/scroll_capture_presentation_geometry.h"
#include "support/event_loop.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;

constexpr Rect kVisible{0, 0, 1920, 1050};
constexpr Rect kSelection{660, 300, 600, 400};
// The toolbar covers y 250 to 290, just under the selection, which starts at 300. The second rect
// is the finish button, in screen coordinates like the toolbar.
constexpr ScrollCaptureControlGeometry kGeometry{{860, 250, 400, 40}, {1226, 256, 28, 28}};

// The finish callback captures this, so a Fixture must stay where it was built. Use f-> for the
// controller and f. for the counter.
struct Fixture {
    int finishes = 0;
    std::unique_ptr<ScrollCapturePresentationController> controller;

    explicit Fixture(AppLanguage language = AppLanguage::english, Rect selection = kSelection) {
        ScrollCapturePresentationContext context{kGeometry, selection, kVisible, language,
                                                 [this] { ++finishes; }};
        controller = std::make_unique<ScrollCapturePresentationController>(context);
    }
    ScrollCapturePresentationController& operator*() { return *controller; }
    ScrollCapturePresentationController* operator->() { return controller.get(); }
};

// A missing panel counts as not visible.
bool visible(const platform::Window* window) {
    return window != nullptr && window->isVisible();
}

// A press and release of the left button at a point of the panel (y-up panel coordinates).
void click(const platform::Window& panel, platform::Point point) {
    QWidget* view = panel.contentView();
    // Qt measures y from the top, so the panel's y is turned over using the height of the view.
    const QPointF local(point.x, view->height() - point.y);
    const QPointF global = view->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers before it returns, so the effect of a click can be checked straight after
    // it.
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

TEST(ScrollCapturePresentation, FinishButtonLiesOverTheToolbarsFinishButton) {
    Fixture f;
    EXPECT_EQ(f->controlPanel()->frame(), kGeometry.toolbarFrame);
    // The button's frame is relative to the panel: 1226 - 860 = 366 and 256 - 250 = 6.
    EXPECT_EQ(f->finishButtonFrame(), (Rect{366, 6, 28, 28}));
    f->show(kSelection, kVisible);
    EXPECT_TRUE(visible(f->controlPanel()));
    EXPECT_TRUE(visible(f->previewPanel()));
    EXPECT_FALSE(visible(f->warningPanel()));

    click(*f->controlPanel(), {10, 20});  // elsewhere on the toolbar
    EXPECT_EQ(f.finishes, 0);
    // The centre of the button: 366 + 14 = 380 and 6 + 14 = 20.
    click(*f->controlPanel(), {380, 20});
    EXPECT_EQ(f.finishes, 1);
}

TEST(ScrollCapturePresentation, FinishIsDeliveredOnceUntilRearmed) {
    Fixture f;
    f->show(kSelection, kVisible);
    // The first press disables the button and makes the panel ignore the mouse, so a second press
    // cannot finish twice. Only rearmTerminalAction() opens the way for another.
    f->finishPressed();
    f->finishPressed();
    EXPECT_EQ(f.finishes, 1);
    EXPECT_FALSE(f->isFinishButtonEnabled());
    EXPECT_TRUE(f->controlPanel()->ignoresMouseEvents());

    f->rearmTerminalAction();
    EXPECT_TRUE(f->isFinishButtonEnabled());
    EXPECT_FALSE(f->controlPanel()->ignoresMouseEvents());
    f->finishPressed();
    EXPECT_EQ(f.finishes, 2);
}

TEST(ScrollCapturePresentation, WarningWaitsForShowAndFollowsTheMessage) {
    Fixture f;
    // A warning given before show() stores its message and sizes its panel but stays off screen,
    // and show() does not bring it up later either.
    f->showWarning("short");
    EXPECT_FALSE(visible(f->warningPanel()));
    EXPECT_EQ(f->warningMessage(), "short");
    EXPECT_EQ(f->warningPanel()->frame().size, kScrollCaptureWarningDefaultSize);
    f->show(kSelection, kVisible);
    EXPECT_FALSE(visible(f->warningPanel()));

    const std::string longMessage(400, 'W');
    f->showWarning(longMessage);
    EXPECT_TRUE(visible(f->warningPanel()));
    // A message too long for one screen width is held to the usable width less 16, here 1904.
    EXPECT_EQ(f->warningPanel()->frame().width(), kVisible.width() - 16);

    f->dismissWarningPressed();
    EXPECT_FALSE(visible(f->warningPanel()));
    EXPECT_TRUE(f->isWarningLabelHidden());
    // Hiding leaves the panel fully opaque, so a later warning does not start out transparent.
    EXPECT_EQ(f->warningPanel()->alphaValue(), 1);
}

TEST(ScrollCapturePresentation, NoPanelLiesOverTheCapturedRegion) {
    Fixture f;
    f->show(kSelection, kVisible);
    f->showWarning("The current frame cannot be matched reliably.");
    EXPECT_FALSE(f->warningPanel()->frame().intersects(kSelection));
    // Half a unit is allowed, so the panel may be placed on whole coordinates.
    EXPECT_NEAR(f->warningPanel()->frame().midX(), kSelection.midX(), 0.5);
    // The toolbar lies just below the selection: the notice goes below the toolbar, not over it.
    EXPECT_FALSE(f->warningPanel()->frame().intersects(kGeometry.toolbarFrame));
    // In y-up coordinates the top of the notice must stay under 250, the bottom edge of the
    // toolbar.
    EXPECT_LT(f->warningPanel()->frame().maxY(), kGeometry.toolbarFrame.minY());
    EXPECT_FALSE(f->previewPanel()->frame().intersects(kSelection));

    // A selection over the whole usable area leaves no room: the notice and the preview stay off
    // screen instead of being stitched into the capture.
    Fixture full(AppLanguage::english, kVisible);
    full->show(kVisible, kVisible);
    full->showWarning("No movement detected.");
    EXPECT_FALSE(visible(full->warningPanel()));
    EXPECT_FALSE(visible(full->previewPanel()));
    // A new placement with room brings the preview up.
    full->show(kSelection, kVisible);
    EXPECT_TRUE(visible(full->previewPanel()));

    // A selection outside the usable area: the notice is centred on the usable area.
    const Rect outside{3000, 300, 200, 200};
    Fixture away(AppLanguage::english, outside);
    away->show(outside, kVisible);
    away->showWarning("x");
    // The expected frame comes from the geometry function itself, so this checks that the
    // controller passes it the selection and the usable area. The next line checks the actual
    // place, the middle at 960.
    EXPECT_EQ(away->warningPanel()->frame(),
              warningPanelFrame(kScrollCaptureWarningDefaultSize, outside, kVisible));
    EXPECT_NEAR(away->warningPanel()->frame().midX(), kVisible.midX(), 0.5);
}

// One row of the save test: whether a warning is up before the hide, whether it is cleared while
// the panels are hidden, and whether it should be visible after the restore.
struct SavingCase {
    const char* name;
    bool warningShown;
    bool clearedWhileHidden;
    bool warningBack;
};

class ScrollCapturePresentationSaving : public ::testing::TestWithParam<SavingCase> {};

TEST_P(ScrollCapturePresentationSaving, RestoresWhatWasVisibleAtTheFirstHide) {
    const SavingCase& c = GetParam();
    Fixture f;
    f->show(kSelection, kVisible);
    if (c.warningShown) f->showWarning("warning");
    f->hidePanelsForSaving();
    // Everything is already hidden at this point. A new record would say that nothing was visible,
    // and the restore would then bring nothing back.
    f->hidePanelsForSaving();  // keeps the first record
    EXPECT_FALSE(visible(f->controlPanel()) || visible(f->previewPanel()) || visible(f->warningPanel()));
    // Clearing also has to reach the recorded state, or the restore would bring back a warning
    // that no longer applies.
    if (c.clearedWhileHidden) f->clearWarning();
    f->restorePanelsAfterSaving();
    EXPECT_TRUE(visible(f->controlPanel()));
    EXPECT_TRUE(visible(f->previewPanel()));
    EXPECT_EQ(visible(f->warningPanel()), c.warningBack);
    // The record is dropped after use, so the next save starts with a fresh one.
    EXPECT_FALSE(f->savingVisibility());
}

// The last argument names each test after its row. GoogleTest needs these names to be unique and
// without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollCapturePresentationSaving,
                         ::testing::Values(SavingCase{"WarningComesBack", true, false, true},
                                           SavingCase{"ClearedWarningStaysAway", true, true, false},
                                           SavingCase{"NoWarning", false, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ScrollCapturePresentation, RestoreWithoutHideShowsControlAndPreview) {
    Fixture f;
    f->show(kSelection, kVisible);
    // With no record to go by, the control panel and the preview are shown and the warning is not.
    f->restorePanelsAfterSaving();
    EXPECT_TRUE(visible(f->controlPanel()));
    EXPECT_TRUE(visible(f->previewPanel()));
    EXPECT_FALSE(visible(f->warningPanel()));
}

TEST(ScrollCapturePresentation, LanguageSwitchesTheTitlesAndReplaces) {
    Fixture f(AppLanguage::zhHans);
    EXPECT_EQ(f->finishButtonTitle(), "完成滚动截图");
    f->show(kSelection, kVisible);
    // Applying the language already in use leaves the title as it was.
    f->applyLanguage(AppLanguage::zhHans);
    EXPECT_EQ(f->finishButtonTitle(), "完成滚动截图");
    f->applyLanguage(AppLanguage::english);
    EXPECT_EQ(f->finishButtonTitle(), "Finish Scroll Capture");
    EXPECT_EQ(f->language(), AppLanguage::english);
}

TEST(ScrollCapturePresentation, StopTearsDownOnceAndSilencesEverything) {
    Fixture f;
    f->show(kSelection, kVisible);
    f->showWarning("warning");
    auto image = platform::Image::create(60, 240, {60, 240});
    ASSERT_TRUE(image);
    f->applyPreview(*image, ScrollCapturePreviewEdge::bottom, {100, 400});
    f->stop();
    EXPECT_TRUE(f->isStopped());
    EXPECT_EQ(f->controlPanel(), nullptr);
    EXPECT_EQ(f->previewPanel(), nullptr);
    EXPECT_EQ(f->warningPanel(), nullptr);
    EXPECT_TRUE(f->isWarningLabelHidden());
    // The preview layout can still be read after stop(), unlike the panels, which are null. Its
    // box is kept to show that the later applyPreview(), with a different size, changes nothing.
    const Rect boxBefore = f->previewLayout().boxFrame();

    f->stop();
    f->show(kSelection, kVisible);
    f->showWarning("again");
    f->applyPreview(*image, ScrollCapturePreviewEdge::top, {100, 800});
    f->applyViewportScroll({ScrollCaptureDirection::down, 40, ScrollCaptureDirection::down});
    f->applyLanguage(AppLanguage::zhHans);
    // Not even rearming revives the finish action: the finishPressed() below must leave the count
    // at 0.
    f->rearmTerminalAction();
    f->hidePanelsForSaving();
    f->restorePanelsAfterSaving();
    f->finishPressed();
    EXPECT_EQ(f.finishes, 0);
    EXPECT_TRUE(f->isWarningLabelHidden());
    EXPECT_EQ(f->language(), AppLanguage::english);
    EXPECT_EQ(f->previewLayout().boxFrame(), boxBefore);
    // The windows go on the next turn of the main loop; none of them is left on screen.
    EXPECT_TRUE(testing::runUntil([] {
        // This looks at the top-level widgets of the whole process, so a visible window left by an
        // earlier test would also make it fail.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) return false;
        return true;
    }));
}

TEST(ScrollCapturePresentation, FinishCallbackMayStopTheController) {
    // The callback needs the controller, and the controller needs the context holding the
    // callback. The pointer is therefore captured by reference and filled in before the click.
    ScrollCapturePresentationController* self = nullptr;
    int finishes = 0;
    ScrollCapturePresentationContext context{kGeometry, kSelection, kVisible, AppLanguage::english, [&] {
                                                 ++finishes;
                                                 self->stop();
                                             }};
    ScrollCapturePresentationController controller(context);
    self = &controller;
    controller.show(kSelection, kVisible);
    // stop() runs here while the panel is still handling the mouse event. The view must survive
    // until click() returns, so the windows cannot be destroyed inside stop().
    click(*controller.controlPanel(), {380, 20});
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(controller.isStopped());
}

}  // namespace
}  // namespace tarnix
