#include "results/long_image_editor/long_image_editor_window_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "overlay/layers/frame_memory.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/x11/key_codes.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

struct ApplicationEnvironment : ::testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "long_image_editor_test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QApplication* app = nullptr;
};
::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

platform::KeyEvent key(const std::string& characters, uint64_t flags) {
    platform::KeyEvent event;
    event.charactersIgnoringModifiers = characters;
    event.characters = characters;
    event.modifierFlags = flags;
    return event;
}

// Transparent: what the editor does does not depend on the pixels.
Image tallImage(int width, int height) {
    return *Image::create(width, height);
}

// Dark lines of small text on white: what a scaling that drops strokes spoils.
Image textImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    for (int y = 40; y < height; y += 38) painter.drawText(20, y, "Stitching a long image: Stitching");
    painter.end();
    return Image(image);
}

// Largest difference of one channel between the same part of two pictures.
int largestDifference(const QImage& a, const QImage& b, const QRect& part) {
    int worst = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

CaptureAnnotation mosaicAt(Rect rect) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::mosaicRectangle;
    a.rect = rect;
    a.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 12};
    return a;
}

class LongImageEditorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (editor) editor->stop();
        editor.reset();
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    }

    std::shared_ptr<LongImageEditorWindowController> make(Image image, ScrollCaptureSeed seed = {},
                                                          LongImageEditorServices services = {}) {
        if (!services.completeRenderer)
            services.completeRenderer =
                [this](const Image& i, const std::vector<CaptureAnnotation>& a,
                       const std::vector<EraserMask>&) -> std::expected<Image, LongImageRenderError> {
                ++renders;
                rendered = a;
                return i;
            };
        LongImageEditorActions actions{[this](const Image& i) {
                                           copied.push_back(i);
                                           return true;
                                       },
                                       [this](const Image& i) {
                                           saved.push_back(i);
                                           return true;
                                       },
                                       [this](const Image& i) {
                                           pinned.push_back(i);
                                           return true;
                                       }};
        editor = LongImageEditorWindowController::create(image, seed, Rect(0, 0, 1440, 900), std::nullopt,
                                                         std::move(actions), AppLanguage::english,
                                                         std::move(services));
        return editor;
    }

    std::shared_ptr<LongImageEditorWindowController> editor;
    std::vector<Image> copied, saved, pinned;
    std::vector<CaptureAnnotation> rendered;
    int renders = 0;
};

TEST_F(LongImageEditorTest, OpensFittedToWidthWithTheOverlayOverTheVisibleSlice) {
    make(tallImage(1920, 30000));
    editor->setTitleStyle(LongImageEditorTitleStyle::fullScreenCapture);
    editor->present();
    ASSERT_NE(editor->overlay(), nullptr);
    EXPECT_EQ(editor->window()->title(), "Full Screen Capture Editor");
    const auto& g = editor->geometry();
    EXPECT_NEAR(g.displayScale(), g.viewportSize.width / 1920.0, 1e-9);
    // The overlay lies exactly over the viewport and shows the slice at the display scale.
    const Rect viewport = editor->window()->viewportFrameOnScreen();
    EXPECT_EQ(editor->overlay()->frame(), viewport);
    const auto mapping = editor->presentedMapping();
    ASSERT_TRUE(mapping);
    EXPECT_NEAR(mapping->sliceRect.height() * mapping->displayScale, viewport.height(), 1);

    editor->window()->scrollTo(5000);
    EXPECT_NEAR(editor->geometry().scrollOffset, 5000 / g.displayScale(), 1 / g.displayScale());
    EXPECT_NEAR(editor->presentedMapping()->sliceRect.minY(), editor->geometry().scrollOffset, 1e-6);
}

// A shape drawn in the overlay near the top, the view scrolled, a mosaic drawn near the
// bottom: both reach the document at their image positions and the copy holds both.
TEST_F(LongImageEditorTest, EditsOfEverySliceReachTheCompleteImage) {
    make(tallImage(1000, 8000));
    editor->present();
    const double s = editor->geometry().displayScale();
    SelectionOverlayView* view = editor->overlay()->contentView();
    ASSERT_NE(view, nullptr);
    const double h = editor->presentedMapping()->overlayHeight;
    CaptureAnnotation top;
    top.rect = Rect(10, h - 60, 100, 50);
    view->setAnnotations({top});
    editor->window()->scrollTo(editor->window()->maximumScrollY());
    view = editor->overlay()->contentView();
    auto annotations = view->commitDocument().annotations;
    ASSERT_EQ(annotations.size(), 1u);
    annotations.push_back(mosaicAt(Rect(10, 10, 100, 50)));
    view->setAnnotations(annotations);
    editor->copyImage();
    ASSERT_EQ(copied.size(), 1u);
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_NEAR(rendered[0].rect.minY(), 10 / s, 1e-6);
    EXPECT_NEAR(rendered[1].rect.maxY(), 8000 - 10 / s, 2 / s);
    EXPECT_EQ(rendered[1].mosaicRedaction->value, 12);  // a length of the image, at any zoom
    // Copied again without an edit: the cached image, no second render.
    editor->copyImage();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(copied.size(), 2u);
}

// The overlay draws from the editor's scene over the whole document: the scene gets the
// overlay's annotations and masks in document space (the strength as drawn), answers one tile
// of the overlay's size, a sampling patch in the overlay's space and its counters; nothing is
// suppressed and the overlay's background is the slice only.
TEST_F(LongImageEditorTest, TheOverlayDrawsFromTheEditorsSceneInDocumentSpace) {
    make(tallImage(1000, 8000));
    editor->present();
    editor->window()->scrollTo(1234);
    SelectionOverlayView* view = editor->overlay()->contentView();
    ASSERT_NE(view, nullptr);
    const auto m = *editor->presentedMapping();
    ASSERT_GT(m.sliceRect.minY(), 0);
    const double s = m.displayScale, h = m.overlayHeight;
    const SelectionOverlayConfiguration& c = editor->overlay()->configuration();
    ASSERT_TRUE(c.editingSceneTiles && c.editingSceneSamplingTile && c.editingSceneMetrics &&
                c.annotationInteractionTargetBegan);
    EXPECT_TRUE(c.suppressedAnnotationIDs.empty());
    ASSERT_TRUE(view->backgroundImage().has_value());
    EXPECT_LE(view->backgroundImage()->pixelSize().height, std::ceil(h) + 1);

    view->setAnnotations({mosaicAt(Rect(10, 10, 100, 50))});
    const Size bounds = view->bounds().size;
    EraserMask mask{{}, Rect(20, h - 40, 30, 20), {view->annotations()[0].id}};
    auto tiles = c.editingSceneTiles(view->annotationLayers().editingSceneAnnotations(), {mask},
                                     Rect(0, 0, bounds.width, bounds.height));
    ASSERT_TRUE(tiles.has_value());
    ASSERT_TRUE(tiles->has_value());
    ASSERT_EQ((*tiles)->size(), 1u);
    EXPECT_EQ((**tiles)[0].rect, Rect(0, 0, bounds.width, bounds.height));
    const auto* scene = editor->editingScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->annotations().size(), 1u);
    const CaptureAnnotation& inDocument = scene->annotations()[0];
    EXPECT_NEAR(inDocument.rect.minX(), 10 / s, 1e-6);
    EXPECT_NEAR(inDocument.rect.minY(), (h - 60) / s + m.sliceRect.minY(), 1e-6);
    EXPECT_NEAR(inDocument.rect.width(), 100 / s, 1e-6);
    EXPECT_EQ(inDocument.mosaicRedaction->value, 12);
    ASSERT_EQ(scene->eraserMasks().size(), 1u);
    EXPECT_NEAR(scene->eraserMasks()[0].rect.minY(), (h - 40) / s + m.sliceRect.minY(), 1e-6);
    EXPECT_NEAR(scene->eraserMasks()[0].rect.height(), 20 / s, 1e-6);

    auto patch = c.editingSceneSamplingTile(view->annotationLayers().editingSceneAnnotations(), {},
                                            Rect(40, 30, 64, 64));
    ASSERT_TRUE(patch.has_value());
    ASSERT_TRUE(patch->has_value());
    EXPECT_NEAR((*patch)->rect.minY(), 30, 1e-6);
    EXPECT_NEAR((*patch)->rect.width(), 64, 1e-6);
    EXPECT_NEAR((*patch)->image.pointSize().width, 64 / s, 1e-6);
    EXPECT_TRUE(c.editingSceneMetrics().has_value());

    editor->stop();
    EXPECT_EQ(editor->editingScene(), nullptr);
}

// Shown smaller than its pixels, the slice's annotated tile comes at the view's own pixels,
// not at the image's.
TEST_F(LongImageEditorTest, TheScenesTileOfASliceShownSmallerHasTheViewsPixels) {
    make(tallImage(3000, 8000));
    editor->present();
    SelectionOverlayView* view = editor->overlay()->contentView();
    ASSERT_NE(view, nullptr);
    ASSERT_LT(editor->presentedMapping()->displayScale, 1);
    view->setAnnotations({mosaicAt(Rect(10, 10, 100, 50))});
    const Size bounds = view->bounds().size;
    const SelectionOverlayConfiguration& c = editor->overlay()->configuration();
    auto tiles = c.editingSceneTiles(view->annotationLayers().editingSceneAnnotations(), {},
                                     Rect(0, 0, bounds.width, bounds.height));
    ASSERT_TRUE(tiles.has_value() && tiles->has_value());
    ASSERT_EQ((*tiles)->size(), 1u);
    const double backing = view->backingScaleFactor();
    EXPECT_EQ((**tiles)[0].image.qimage().width(), int(std::lround(bounds.width * backing)));
    EXPECT_EQ((**tiles)[0].image.qimage().height(), int(std::lround(bounds.height * backing)));
}

// Shown smaller than its pixels, the view stays as it was when its first annotation sends it
// to the editor's scene: smooth, every row in its place; away from the annotation the frames
// before and after agree.
TEST_F(LongImageEditorTest, AnEditKeepsTheViewOfASliceShownSmallerSmooth) {
    make(textImage(2400, 3000));
    editor->present();
    SelectionOverlayView* view = editor->overlay()->contentView();
    ASSERT_NE(view, nullptr);
    ASSERT_LT(editor->presentedMapping()->displayScale, 0.75);
    const Size bounds = view->bounds().size;
    const QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    CaptureAnnotation box;
    box.kind = CaptureAnnotationKind::rectangle;
    box.rect = Rect(bounds.width - 140, bounds.height - 80, 100, 50);
    box.style.strokeWidth = 4;
    view->setAnnotations({box});
    const QImage after = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(editor->editingScene(), nullptr);
    ASSERT_EQ(editor->editingScene()->annotations().size(), 1u);
    // The left half: text, away from the rectangle and the toolbars (bottom right).
    const QRect text(0, 0, int(bounds.width / 2), int(bounds.height));
    EXPECT_LE(largestDifference(before, after, text), 4);
}

// The allocator keeps freed frame pictures only while the overlay draws from the scene: not
// through a complete render (its worker threads' heaps kept what it freed after the editor
// closed) and not while the overlay is dismissed.
TEST_F(LongImageEditorTest, TheFrameMemoryHoldLastsOnlyWhileTheOverlayDrawsFromTheScene) {
    std::vector<int> holdsDuringRenders;
    LongImageEditorServices services;
    services.completeRenderer =
        [&holdsDuringRenders](const Image& i, const std::vector<CaptureAnnotation>&,
                              const std::vector<EraserMask>&) -> std::expected<Image, LongImageRenderError> {
        holdsDuringRenders.push_back(FrameMemoryHold::activeCount());
        return i;
    };
    make(tallImage(1000, 8000), {}, services);
    editor->present();
    ASSERT_NE(editor->editingScene(), nullptr);
    EXPECT_EQ(FrameMemoryHold::activeCount(), 1);
    editor->copyImage();
    EXPECT_EQ(FrameMemoryHold::activeCount(), 1);
    editor->dismissEditingOverlay();
    ASSERT_NE(editor->editingScene(), nullptr);
    EXPECT_EQ(FrameMemoryHold::activeCount(), 0);
    editor->presentEditingOverlay();
    EXPECT_EQ(FrameMemoryHold::activeCount(), 1);
    editor->stop();
    EXPECT_EQ(FrameMemoryHold::activeCount(), 0);
    EXPECT_EQ(holdsDuringRenders, std::vector<int>{0});
}

// The window resized (another display scale) and scrolled while a shape is being drawn: the
// view stays where the gesture began, the shape lands where it was drawn on the image, and the
// overlay then shows the new slice at the new scale.
// A resize or a move (the same deferred path as a change of display scale) during a gesture.
TEST_F(LongImageEditorTest, AWindowChangeDuringAGestureMergesWithTheSliceItWasDrawnOn) {
    for (const bool resize : {true, false}) {
        SCOPED_TRACE(resize ? "resize" : "move");
        make(tallImage(1000, 8000));
        editor->present();
        editor->window()->scrollTo(3000);
        const auto before = *editor->presentedMapping();
        const double lockedY = editor->window()->scrollY();
        editor->beginInteractionLock();
        editor->window()->scrollTo(9000);  // a scroll reaching the view during the gesture
        EXPECT_EQ(editor->window()->scrollY(), lockedY);
        CaptureAnnotation drawn;
        drawn.rect = Rect(20, 40, 60, 30);
        editor->overlay()->contentView()->setAnnotations({drawn});
        const Rect frame = editor->window()->contentFrame();
        editor->window()->setContentFrame(
            resize ? Rect(frame.minX(), frame.minY(), frame.width() / 2, frame.height())
                   : frame.offsetBy(40, 30));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(editor->presentedMapping(), before);  // not refreshed mid-gesture
        editor->endInteractionLock();
        ASSERT_EQ(editor->document().annotations.size(), 1u);
        const Rect placed = editor->document().annotations[0].rect;
        EXPECT_NEAR(placed.minX(), 20 / before.displayScale, 1e-6);
        EXPECT_NEAR(placed.minY(),
                    before.sliceRect.minY() + (before.overlayHeight - 70) / before.displayScale, 1e-6);
        if (resize) {
            EXPECT_LT(editor->presentedMapping()->displayScale, before.displayScale);
        }
        // The overlay is over the viewport where the window is now.
        EXPECT_EQ(editor->overlay()->frame().origin.x, editor->window()->viewportFrameOnScreen().origin.x);
        editor->stop();
    }
}

TEST_F(LongImageEditorTest, AFailedRenderCopiesNothingAndReportsIt) {
    int failures = 0;
    LongImageEditorServices services;
    services.completeRenderer =
        [](const Image&, const std::vector<CaptureAnnotation>&,
           const std::vector<EraserMask>&) -> std::expected<Image, LongImageRenderError> {
        return std::unexpected(LongImageRenderError::at(LongImageRenderStage::outputContext));
    };
    services.renderFailed = [&failures](const LongImageRenderError&) { ++failures; };
    ScrollCaptureSeed seed;
    seed.frozenImage = tallImage(100, 100);
    seed.annotations = {mosaicAt(Rect(0, 0, 50, 50))};
    make(tallImage(800, 4000), seed, services);
    editor->saveImage();
    editor->copyImage();
    editor->pinImage();
    EXPECT_TRUE(copied.empty() && saved.empty() && pinned.empty());
    EXPECT_EQ(failures, 3);
    EXPECT_FALSE(editor->isActionInProgress());
}

TEST_F(LongImageEditorTest, StopReleasesTheImageAndTheCachedRenderAndClosesOnce) {
    int closes = 0;
    make(tallImage(1200, 8000));
    editor->setOnClose([&closes] { ++closes; });
    editor->present();
    editor->copyImage();
    ASSERT_TRUE(editor->hasCachedRender());
    editor->window()->performClose();  // the close button
    editor->stop();
    EXPECT_TRUE(editor->didStop());
    EXPECT_FALSE(editor->hasCachedRender());
    EXPECT_TRUE(editor->document().image.isNull());
    EXPECT_EQ(editor->overlay(), nullptr);
    ASSERT_TRUE(testing::runUntil([&] { return closes > 0; }));
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    editor->copyImage();
    EXPECT_EQ(copied.size(), 1u);  // after stopping, actions do nothing
}

// The save panel runs modally inside the save action: the user may close the editor meanwhile.
// The save still gets the complete image; the editor ends once and keeps nothing.
TEST_F(LongImageEditorTest, ClosingDuringASaveFinishesTheSave) {
    int closes = 0;
    std::vector<Image> written;
    ScrollCaptureSeed seed;
    seed.frozenImage = tallImage(100, 100);
    seed.annotations = {mosaicAt(Rect(0, 0, 50, 50))};
    LongImageEditorActions actions{
        [](const Image&) { return true; },
        [this, &written](const Image& image) {
            editor->window()->performClose();  // the window's close button during the panel
            editor.reset();                    // the coordinator lets go at once
            written.push_back(image);
            return true;
        },
        [](const Image&) { return true; }};
    auto weak = std::weak_ptr<LongImageEditorWindowController>(
        editor =
            LongImageEditorWindowController::create(tallImage(800, 6000), seed, Rect(0, 0, 1440, 900),
                                                    std::nullopt, std::move(actions), AppLanguage::english));
    editor->setOnClose([&closes] { ++closes; });
    editor->present();
    auto self = editor;
    self->saveImage();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].pixelHeight(), 6000);
    EXPECT_TRUE(self->didStop());
    EXPECT_TRUE(self->document().image.isNull());
    EXPECT_FALSE(self->isActionInProgress());
    self.reset();
    ASSERT_TRUE(testing::runUntil([&] { return closes == 1 && weak.expired(); }));
}

TEST_F(LongImageEditorTest, KeysTakeCopySaveAndCloseOnly) {
    using namespace platform::modifier_flag;
    make(tallImage(600, 3000));
    struct Case {
        platform::KeyEvent event;
        bool consumed;
        size_t copies, saves;
    };
    const Case cases[] = {
        {key("c", command), true, 1, 0},          {key("C", command | shift), false, 1, 0},
        {key("C", shift), false, 1, 0},           {key("s", command), true, 1, 1},
        {key("w", command | shift), false, 1, 1}, {key("w", command), true, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor->handleKeyDown(c.event), c.consumed)
            << c.event.characters << " " << c.event.modifierFlags;
        EXPECT_EQ(copied.size(), c.copies);
        EXPECT_EQ(saved.size(), c.saves);
    }
    ASSERT_TRUE(testing::runUntil([&] { return editor->didStop(); }));
}

TEST_F(LongImageEditorTest, ShiftTapTogglesTheOverlayAndTheMenuFollowsTheLanguage) {
    using namespace platform::modifier_flag;
    make(tallImage(600, 3000));
    editor->present();
    // Shift held with Command, or for a capital typed in the document view: no tap.
    editor->handleFlagsChanged(shift | command);
    editor->handleFlagsChanged(0);
    EXPECT_NE(editor->overlay(), nullptr);
    editor->dismissEditingOverlay();
    editor->handleFlagsChanged(shift);
    EXPECT_FALSE(editor->handleKeyDown(key("A", shift)));
    editor->handleFlagsChanged(0);
    EXPECT_EQ(editor->overlay(), nullptr);
    editor->handleFlagsChanged(shift);
    editor->handleFlagsChanged(0);
    EXPECT_NE(editor->overlay(), nullptr);
    editor->handleFlagsChanged(shift);
    editor->handleFlagsChanged(0);
    EXPECT_EQ(editor->overlay(), nullptr);
    editor->applyLanguage(AppLanguage::zhHans);
    const auto menu = editor->makeContextMenu();
    std::vector<std::string> titles;
    for (const auto& item : menu)
        if (!item.isSeparator) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"显示工具条 (⇧)", "贴图", "复制图片", "保存图片", "关闭"}));
    // The keys the editor answers are shown beside their items; the toggle and pin have none.
    using Key = std::optional<platform::MenuKeyEquivalent>;
    const Key keys[] = {std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        platform::MenuKeyEquivalent{"c", command},
                        platform::MenuKeyEquivalent{"s", command},
                        std::nullopt,
                        platform::MenuKeyEquivalent{"w", command}};
    ASSERT_EQ(menu.size(), std::size(keys));
    for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].keyEquivalent, keys[i]) << "item " << i;
    EXPECT_FALSE(menu.front().checked);
    EXPECT_EQ(editor->window()->title(), "长截图编辑");
}

// A small window and the smallest one: whatever tool is on, the main toolbar and the options
// toolbar lie whole inside the overlay and apart from each other.
TEST_F(LongImageEditorTest, ToolbarsStayWholeAndApartInASmallWindow) {
    make(tallImage(2560, 1440));
    editor->setTitleStyle(LongImageEditorTitleStyle::fullScreenCapture);
    editor->present();
    for (const Size size : {Size(500, 260), Size(1, 1)}) {
        editor->window()->setContentFrame(Rect(Point(100, 100), size));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        ASSERT_NE(editor->overlay(), nullptr);
        auto* view = dynamic_cast<SelectionOverlayView*>(editor->overlay()->overlay());
        ASSERT_NE(view, nullptr);
        const Rect bounds = view->bounds();
        int tools = 0;
        for (MainToolbarButton button : view->mainToolbar().buttons()) {
            if (!isToolButton(button)) continue;
            if (!view->mainToolbar().isButtonActive(button)) view->mainToolbar().perform(button);
            const auto main = view->toolbarAndFinishButtonFrames();
            ASSERT_TRUE(main);
            const std::string name = MainToolbar::caseName(button);
            EXPECT_TRUE(bounds.contains(main->first)) << name << " at " << size.width << "x" << size.height;
            const auto options = view->optionsToolbar().frame();
            if (!options) continue;
            ++tools;
            EXPECT_TRUE(bounds.contains(*options)) << name << " at " << size.width << "x" << size.height;
            EXPECT_FALSE(options->intersects(main->first))
                << name << " at " << size.width << "x" << size.height;
        }
        EXPECT_GE(tools, 8);
    }
}

// Bad sizes: an image taller than 100,000 pixels, one narrower than the window, and the
// window at its minimum size with the view scrolled to the end.
TEST_F(LongImageEditorTest, ExtremeSizesKeepTheOverlayInsideTheImage) {
    for (const Size size : {Size(40, 100001), Size(300, 900)}) {
        make(tallImage(int(size.width), int(size.height)));
        editor->present();
        editor->window()->scrollTo(1e9);
        const Size minimum = editor->window()->minimumContentSize();
        editor->window()->setContentFrame(Rect(100, 100, 1, 1));
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        EXPECT_EQ(editor->window()->contentFrame().size, minimum);
        const auto& g = editor->geometry();
        const Rect visible = g.visibleImageRect();
        EXPECT_LE(visible.maxY(), size.height + 1e-6);
        EXPECT_GE(visible.minY(), 0);
        ASSERT_NE(editor->overlay(), nullptr);
        EXPECT_LE(editor->overlay()->frame().height(),
                  editor->window()->viewportFrameOnScreen().height() + 1e-6);
        editor->stop();
    }
}

}  // namespace
}  // namespace tarnix
