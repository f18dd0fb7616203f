// Editing a pinned image through the selection overlay: the overlay's place around the pin,
// the scaling of what was drawn to the image's own size, and the road from opening the
// overlay to the pin showing the burnt-in annotations.

#include "results/pinned_image_editing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/ui/pasteboard_fake.h"
#include "platform/ui/save_panel_fake.h"
#include "results/pinned_image_window_controller.h"
#include "support/event_loop.h"
#include "support/null_tool_preferences_store.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;

// The pin's frame is in screen coordinates, while the second rectangle of the layout places the
// pin relative to the overlay's own origin. Adding the overlay's origin to it must therefore give
// the pin's frame back: 700 + 300 = 1000 and 268 + 132 = 400.
TEST(PinnedImageEditingLayout, OverlayStandsAroundThePinOnItsScreen) {
    const Rect screen(0, 0, 1920, 1080);
    // The overlay shares the pin's right edge, 700 + 600 = 1000 + 300. It leaves 132 points on the
    // low y side and 24 on the other, so its height is 132 + 200 + 24 = 356.
    EXPECT_EQ(pinned::editingLayout(Rect(1000, 400, 300, 200), screen),
              (pinned::EditingLayout{Rect(700, 268, 600, 356), Rect(300, 132, 300, 200)}));
    // Here 50 - 132 would start the overlay at -82, beyond the screen's edge. The overlay is
    // shifted to 0 and keeps its full height of 356, and the selection's offset shrinks from 132
    // to 50 so that it still lies on the pin.
    EXPECT_EQ(pinned::editingLayout(Rect(1000, 50, 300, 200), screen),
              (pinned::EditingLayout{Rect(700, 0, 600, 356), Rect(300, 50, 300, 200)}));
    // A pin wider than the screen: the overlay is held to the screen's 1920 points, but the
    // selection is not cropped. It keeps the pin's full width and starts at -40, so coordinates
    // drawn in it still measure from the pin's real corner.
    const auto wide = pinned::editingLayout(Rect(-40, 300, 2000, 400), screen);
    EXPECT_EQ(wide.overlayFrame, Rect(0, 168, 1920, 556));
    EXPECT_EQ(wide.selectionRect, Rect(-40, 132, 2000, 400));
}

// The factors are image size over pin size, given separately for x and y. Positions and sizes are
// both multiplied, so scaling happens about the origin of the selection.
TEST(PinnedImageEditingScale, GeometryWidthsAndTextSizesFollowTheImage) {
    CaptureAnnotation arrow;
    arrow.kind = CaptureAnnotationKind::arrowLine;
    arrow.rect = Rect(10, 20, 30, 40);
    arrow.arrowLine = CaptureArrowLine{{10, 20}, {40, 60}, {25, 40}};
    arrow.style.strokeWidth = 3;
    CaptureAnnotation text;
    text.kind = CaptureAnnotationKind::text;
    text.rect = Rect(0, 0, 116, 40);  // content 100 x 40 inside the 8 pt side margins
    text.style.textSize = 20;
    // A factor of 1 has to return equal annotations, text included, so a pin shown at its natural
    // size gains no drift from the margin arithmetic.
    const auto unchanged = pinned::scaledAnnotations({arrow, text}, 1, 1);
    EXPECT_EQ(unchanged, (std::vector{arrow, text}));
    const auto doubled = pinned::scaledAnnotations({arrow, text}, 2, 2);
    EXPECT_EQ(doubled[0].rect, Rect(20, 40, 60, 80));
    // The end and control points are stored apart from the bounding rectangle and must be scaled
    // with it. If only the rectangle were, the arrow would be drawn at its old place inside a
    // larger box.
    EXPECT_EQ(doubled[0].arrowLine->end, Point(80, 120));
    EXPECT_EQ(doubled[0].arrowLine->control, Point(50, 80));
    EXPECT_EQ(doubled[0].style.strokeWidth, 6);
    EXPECT_EQ(doubled[1].style.textSize, 40);
    // The 16 points of margin stay fixed, so the width is 2 x 100 + 16 = 216 and not 232. The
    // centre moves from 58 to 116, and 116 - 216 / 2 gives the left edge of 8.
    EXPECT_EQ(doubled[1].rect, Rect(8, 0, 216, 80));  // only the content doubles, centred
    EraserMask mask;
    mask.rect = Rect(1, 2, 3, 4);
    // Unequal factors show that each axis uses its own: x and width double, while y and height are
    // halved.
    EXPECT_EQ(pinned::scaledEraserMasks({mask}, 2, 0.5)[0].rect, Rect(2, 1, 6, 2));
    // A mosaic's cell size and a blur's radius scale with the rest.
    for (const auto type :
         {CaptureMosaicRedactionType::pixelMosaic, CaptureMosaicRedactionType::gaussianBlur}) {
        CaptureAnnotation mosaic;
        mosaic.kind = CaptureAnnotationKind::mosaicRectangle;
        mosaic.rect = Rect(0, 0, 40, 40);
        mosaic.mosaicRedaction = CaptureMosaicRedaction{type, 8};
        // If the value stayed at 8, a redaction on an image twice the pin's size would come out
        // finer than the one seen while drawing.
        EXPECT_EQ(pinned::scaledAnnotations({mosaic}, 2, 2)[0].mosaicRedaction->value, 16);
        EXPECT_EQ(pinned::scaledAnnotations({mosaic}, 0.5, 0.5)[0].mosaicRedaction->value, 4);
    }
}

// Gives the same name whatever the date and time zone, so nothing in these tests depends on when
// they run.
class FixedFilename final : public CaptureFilenameProviding {
  public:
    std::string filename(platform::Date, const platform::TimeZone&) override { return "pin.png"; }
};

// An even grey, so a red value of 128 at a pixel means that nothing was painted there.
platform::Image greyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(128, 128, 128));
    return platform::Image(image);
}

// Fill and stroke are the same opaque blue, so a covered pixel reads red 0 and blue 255 whether
// the sample falls on the border or inside.
CaptureAnnotation filledRectangle(Rect rect) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::rectangle;
    a.rect = rect;
    a.style.fillEnabled = true;
    a.style.fillColor = a.style.strokeColor = {0, 0, 1, 1};
    return a;
}

// The pins work with the fakes and the preferences store owned by this fixture, so they must be
// closed before its members are destroyed. TearDown does that and then runs the event loop for
// work that closing has queued.
class PinnedImageEditingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        PinnedImageWindowController::closeAllPinnedWindows();
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    std::shared_ptr<PinnedImageWindowController> make(platform::Image image, Rect rect) {
        // The screen list is fixed at one 1920 x 1080 screen. The tests pass the same rectangle to
        // editingLayout for their expected values, so the results do not vary with the display of
        // the machine.
        PinnedImageServices services{filenames, pasteboard, savePanel, [] {
                                         platform::Screen s;
                                         s.frame = s.visibleFrame = Rect(0, 0, 1920, 1080);
                                         return std::vector{s};
                                     }};
        services.toolPreferencesStore = &store;
        auto pin = PinnedImageWindowController::create(image, rect, services, AppLanguage::english);
        pin->present();
        return pin;
    }
    void settle() {
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }
    FixedFilename filenames;
    platform::PasteboardFake pasteboard;
    platform::SavePanelFake savePanel;
    testing::NullToolPreferencesStore store;
};

TEST_F(PinnedImageEditingTest, FinishingWithCopyBurnsTheAnnotationsIntoThePin) {
    // An 800 x 600 image pinned at half size: what is drawn is doubled before it is burnt in.
    auto pin = make(greyImage(800, 600).withPointSize({800, 600}), Rect(1000, 400, 800, 600));
    // The pin shrinks before editing begins, so 400 points on screen stand for 800 pixels of the
    // image and the factor is 2 on both axes.
    pin->setImageFrame(Rect(1000, 400, 400, 300));
    pin->beginEditing();
    ASSERT_TRUE(pin->isEditing());
    SelectionOverlayWindow* overlay = pin->editingOverlayWindow();
    SelectionOverlayView* view = overlay->contentView();
    const auto layout = pinned::editingLayout(Rect(1000, 400, 400, 300), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(overlay->frame(), layout.overlayFrame);
    EXPECT_EQ(view->lockedSelectionRect(), layout.selectionRect);
    EXPECT_TRUE(overlay->configuration().showsFinishEditingButton);

    // Coordinates count from the corner of the selection, not of the overlay: 10 to 60 here
    // becomes 20 to 120 in the image.
    view->setAnnotations({filledRectangle(Rect(10, 10, 50, 50))});  // selection space, y up
    view->finishSelection(CaptureCompletionAction::copy);
    settle();
    EXPECT_FALSE(pin->isEditing());
    ASSERT_TRUE(pasteboard.image);
    // The rectangle covers image points 20...120 from the left and the bottom.
    const platform::RGBA8 inside = pin->pinnedImage().pixel(60, 600 - 60);
    EXPECT_EQ(inside.b, 255);
    EXPECT_EQ(inside.r, 0);
    // A point outside the rectangle keeps the grey, so the burn changed only what was drawn over.
    EXPECT_EQ(pin->pinnedImage().pixel(200, 300).r, 128);
    EXPECT_EQ(pasteboard.image->pixel(60, 540).b, 255);
    // The image is rendered at its full 800 x 600, yet the pin must keep the 400 x 300 frame the
    // user gave it.
    EXPECT_EQ(pin->currentImageFrame(), Rect(1000, 400, 400, 300));

    // Editing again starts with no annotations: the earlier ones are part of the image.
    pin->beginEditing();
    ASSERT_TRUE(pin->isEditing());
    EXPECT_TRUE(pin->editingOverlayWindow()->contentView()->annotations().empty());
    pin->endEditing();
}

// A final render that returns nothing (a redaction that cannot be applied): copy and save
// fail with the alert and hand out none of the pin's clear pixels.
TEST_F(PinnedImageEditingTest, AFailedRenderCopiesAndSavesNothing) {
    for (const auto action : {CaptureCompletionAction::copy, CaptureCompletionAction::save}) {
        PinnedImageServices services{filenames, pasteboard, savePanel, [] {
                                         platform::Screen s;
                                         s.frame = s.visibleFrame = Rect(0, 0, 1920, 1080);
                                         return std::vector{s};
                                     }};
        services.toolPreferencesStore = &store;
        // Stands in for the final render and yields an empty optional, the signal of failure the
        // controller has to handle for both actions.
        services.finalImageRenderer = [](const platform::Image&, const std::vector<CaptureAnnotation>&,
                                         const std::vector<EraserMask>&) {
            return std::optional<platform::Image>();
        };
        std::vector<std::string> alerts;
        services.alertPresenter = [&alerts](const std::string& message, const std::string&) {
            alerts.push_back(message);
        };
        auto pin = PinnedImageWindowController::create(greyImage(300, 200), Rect(1000, 400, 300, 200),
                                                       services, AppLanguage::english);
        pin->present();
        pin->beginEditing();
        ASSERT_TRUE(pin->isEditing());
        SelectionOverlayView* view = pin->editingOverlayWindow()->contentView();
        CaptureAnnotation mosaic;
        mosaic.kind = CaptureAnnotationKind::mosaicRectangle;
        mosaic.rect = Rect(10, 10, 50, 50);
        mosaic.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 8};
        view->setAnnotations({mosaic});
        // The save panel fake lives through both passes, so its count is taken before the action
        // and compared afterwards rather than expected to be zero.
        const size_t saves = savePanel.proposedNames.size();
        view->finishSelection(action);
        settle();
        EXPECT_FALSE(pin->isEditing());
        // Comparing the whole list also proves that the alert is shown once and not repeated.
        EXPECT_EQ(alerts, std::vector<std::string>{"Editing Failed"});
        EXPECT_FALSE(pasteboard.image);
        EXPECT_EQ(savePanel.proposedNames.size(), saves);
        // Row 170 of 200 is 30 up from the bottom, inside the mosaic's 10 to 60: the pin still
        // shows its old image there.
        EXPECT_EQ(pin->pinnedImage().pixel(30, 170).r, 128);
        // The pin is closed and the events are run while the list that the alert callback writes
        // to is still in scope.
        pin->closePinnedWindow();
        settle();
    }
}

// While the pin is edited its menu's "Show Toolbar" is checked, and Reset Size and Always on
// Top keep the editing overlay round the pin.
TEST_F(PinnedImageEditingTest, MenuCommandsDuringEditingKeepTheOverlayRoundThePin) {
    auto pin = make(greyImage(300, 200), Rect(1000, 400, 300, 200));
    EXPECT_FALSE(pin->makeContextMenu()[0].checked);
    // One and a half times the natural size, so that resetting really changes the frame under the
    // open overlay.
    pin->setImageFrame(Rect(1000, 400, 450, 300));
    pin->beginEditing();
    ASSERT_TRUE(pin->isEditing());
    EXPECT_TRUE(pin->makeContextMenu()[0].checked);
    pin->resetSize();
    // Worked out anew at each call from the pin's frame at that moment, so the same check serves
    // after the reset and after the toggle.
    const auto expected = [&] {
        return pinned::editingLayout(pin->currentImageFrame(), Rect(0, 0, 1920, 1080)).overlayFrame;
    };
    EXPECT_EQ(pin->currentImageFrame(), Rect(1000, 400, 300, 200));
    EXPECT_EQ(pin->editingOverlayWindow()->frame(), expected());
    pin->toggleAlwaysOnTop();
    EXPECT_EQ(pin->editingOverlayWindow()->frame(), expected());
    // An equal frame alone would not show that the overlay survived the change of window level, so
    // its visibility is checked too.
    EXPECT_TRUE(pin->editingOverlayWindow()->platformWindow().isVisible());
    pin->endEditing();
}

// Switching editing off (the menu item or a lone Shift tap) finishes as Escape does and keeps
// the drawing; only a cancel (closing the pin ends editing this way) drops it.
TEST_F(PinnedImageEditingTest, TogglingOffKeepsWhatWasDrawnAndCancellingDropsIt) {
    struct Case {
        const char* name;
        // A pointer to the member function lets one body run both ways of ending, with only the
        // expected red value differing.
        void (PinnedImageWindowController::*end)();
        int red;
    };
    for (const Case& c : {Case{"toggle", &PinnedImageWindowController::toggleEditing, 0},
                          Case{"cancel", &PinnedImageWindowController::endEditing, 128}}) {
        SCOPED_TRACE(c.name);
        auto pin = make(greyImage(300, 200), Rect(1000, 400, 300, 200));
        pin->toggleEditing();
        ASSERT_TRUE(pin->isEditing());
        pin->editingOverlayWindow()->contentView()->setAnnotations({filledRectangle(Rect(10, 10, 50, 50))});
        ((*pin).*c.end)();
        settle();
        EXPECT_FALSE(pin->isEditing());
        EXPECT_EQ(pin->pinnedImage().pixel(30, 170).r, c.red);
        // Finishing by the toggle updates the pin alone; the clipboard is filled only by a copy.
        EXPECT_FALSE(pasteboard.image);
        pin->closePinnedWindow();
        settle();
    }
}

TEST_F(PinnedImageEditingTest, ZoomingThroughTheOverlayKeepsTheDrawingOverTheSameContent) {
    auto pin = make(greyImage(300, 200), Rect(1000, 400, 300, 200));
    pin->beginEditing();
    SelectionOverlayWindow* overlay = pin->editingOverlayWindow();
    SelectionOverlayView* view = overlay->contentView();
    view->setAnnotations({filledRectangle(Rect(100, 50, 50, 50))});
    // The point is the centre of the pin, 1000 + 150 and 400 + 100. The factor takes its width
    // from 300 to 324, and the drawing must grow by the same factor, from 50 to 54, to stay over
    // the same content.
    overlay->configuration().pinnedImageScaleHandler(1.08, Point(1150, 500));
    const Rect frame = pin->currentImageFrame();
    EXPECT_NEAR(frame.width(), 324, 0.5);
    const auto layout = pinned::editingLayout(frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(overlay->frame(), layout.overlayFrame);
    EXPECT_EQ(view->lockedSelectionRect(), layout.selectionRect);
    ASSERT_EQ(view->annotations().size(), 1u);
    EXPECT_NEAR(view->annotations()[0].rect.width(), 54, 0.5);
    // Dragging the pin through the overlay hides the overlay until the drag ends.
    overlay->configuration().pinnedImageDragBegan(Point(1100, 450));
    overlay->configuration().pinnedImageDragChanged(Point(1000, 450));
    // The pin follows the pointer's travel from where the drag began, 1000 - 1100 = -100, not the
    // pointer's position itself.
    EXPECT_NEAR(pin->currentImageFrame().minX(), frame.minX() - 100, 0.5);
    overlay->configuration().pinnedImageDragEnded();
    // The overlay is laid out again from the pin's new frame once the drag has ended.
    EXPECT_EQ(overlay->frame(),
              pinned::editingLayout(pin->currentImageFrame(), Rect(0, 0, 1920, 1080)).overlayFrame);
    pin->closePinnedWindow();  // closing the pin cancels the overlay
    // Checked without running the event loop first: editing is over as soon as the close call
    // returns.
    EXPECT_FALSE(pin->isEditing());
}

}  // namespace
}  // namespace tarnix
