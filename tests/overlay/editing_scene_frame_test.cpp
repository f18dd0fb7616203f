// The overlay's frames drawn from the editing scene: what the selection shows is the capture's
// final image, and the view keeps one scene while its picture and selection stay.

#include <gtest/gtest.h>
#include <malloc.h>

#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "annotation/final_image_rendering.h"
#include "diagnostics/diagnostic_logging.h"
#include "overlay/layers/frame_memory.h"
#include "overlay/layers/scene_static_tiles.h"
#include "overlay_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;
using platform::Size;

platform::Image desktopPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x + y) / 5) % 2;
            row[x * 4 + 0] = uint8_t(stripe ? 235 : x % 256);
            row[x * 4 + 1] = uint8_t(stripe ? 230 : y % 256);
            row[x * 4 + 2] = uint8_t(stripe ? 210 : 70);
            row[x * 4 + 3] = 255;
        }
    }
    return platform::Image(image);
}

CaptureAnnotation shape(CaptureAnnotationKind kind, Rect rect) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    a.style.strokeWidth = 4;
    return a;
}

CaptureAnnotation redaction(Rect rect, CaptureMosaicRedactionType type, int value) {
    CaptureAnnotation a = shape(CaptureAnnotationKind::mosaicRectangle, rect);
    a.mosaicRedaction = CaptureMosaicRedaction{type, value};
    return a;
}

// Selection-local, y-up: shapes, a mosaic and a blur that reach the selection's edges, where
// the final image's blur clamps and its mosaic cells start.
std::vector<CaptureAnnotation> document() {
    std::vector<CaptureAnnotation> list;
    list.push_back(shape(CaptureAnnotationKind::rectangle, Rect(20, 30, 200, 120)));
    list.push_back(redaction(Rect(-5, 100, 150, 90), CaptureMosaicRedactionType::pixelMosaic, 9));
    list.push_back(shape(CaptureAnnotationKind::ellipse, Rect(180, 60, 150, 150)));
    list.push_back(redaction(Rect(250, -4, 120, 100), CaptureMosaicRedactionType::gaussianBlur, 8));
    CaptureAnnotation text = shape(CaptureAnnotationKind::text, Rect(40, 200, 220, 50));
    text.text = "Scene";
    text.style.textSize = 28;
    list.push_back(text);
    return list;
}

struct SceneFrameFixture {
    explicit SceneFrameFixture(
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard())
        : picture(desktopPicture(800, 600)) {
        configuration.windowFrame = Rect(0, 0, 800, 600);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<SelectionOverlayView>(picture, picture, AppSettings{}, configuration,
                                                            Rect(0, 0, 800, 600), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)}};
        });
        view->selection().setWindowListProvider(
            [] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
        view->selection().setCornerRadius(0);
        view->lockSelection(selection);
    }
    QImage frame() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // What a copy of the selection would hold: the capture's crop and final render.
    QImage finalImage() {
        // The selection (y-up) in the picture's rows from the top.
        auto crop = picture.cropped({int(selection.minX()), int(600 - selection.maxY()),
                                     int(selection.width()), int(selection.height())});
        auto rendered = CaptureAnnotationRenderer::render(*crop, view->annotations(), view->eraserMasks());
        return rendered->qimage().convertToFormat(QImage::Format_RGB32);
    }

    testing::NullToolPreferencesStore store;
    platform::Image picture;
    Rect selection{100, 120, 400, 300};
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
};

// Pixels of the selection's inside (away from the border and handles) that differ.
int differingInside(const QImage& frame, const QImage& expected, const Rect& selection) {
    const int left = int(selection.minX()), top = int(600 - selection.maxY());
    int count = 0;
    for (int y = 8; y < expected.height() - 8; ++y)
        for (int x = 8; x < expected.width() - 8; ++x)
            if (frame.pixel(left + x, top + y) != expected.pixel(x, y)) ++count;
    return count;
}

TEST(EditingSceneFrame, TheSelectionShowsExactlyTheFinalImage) {
    SceneFrameFixture f;
    f.view->setAnnotations(document());
    const QImage first = f.frame();
    testing::savePicture(first, "overlay_editing_scene_frame");
    EXPECT_EQ(differingInside(first, f.finalImage(), f.selection), 0);
    const auto* scene = f.view->annotationLayers().editingScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(f.view->annotationLayers().editingSceneTilesForFrame().has_value());  // only during a frame
    EXPECT_EQ(FrameMemoryHold::activeCount(), 1);  // the scene keeps its tile memory

    // A move of the rectangle under the mosaic: the same scene, still the final image.
    auto moved = document();
    moved[0] = moved[0].offsetBy(30, 40);
    f.view->setAnnotations(moved);
    EXPECT_EQ(differingInside(f.frame(), f.finalImage(), f.selection), 0);
    EXPECT_EQ(f.view->annotationLayers().editingScene(), scene);
    EXPECT_EQ(f.view->annotationLayers().editingScene()->stablePrefixEnd(), 0);

    // An eraser mask over the mosaic's corner, and then another selection: a new scene.
    EraserMask mask;
    mask.rect = Rect(0, 120, 60, 60);
    mask.affectedAnnotationIDs = {moved[1].id, moved[0].id};
    f.view->replaceDocument(f.picture, moved, {mask}, {}, f.selection);
    EXPECT_EQ(differingInside(f.frame(), f.finalImage(), f.selection), 0);
    f.selection = Rect(90, 100, 420, 330);
    f.view->lockSelection(f.selection);
    EXPECT_EQ(differingInside(f.frame(), f.finalImage(), f.selection), 0);
    EXPECT_EQ(FrameMemoryHold::activeCount(), 1);  // the old scene's hold went with it
}

// A move repaints only the rectangle around the moved shape's old and new place, over the last
// frame; with the tiles copied over the desktop, the desktop is drawn only at their rim. Each
// such frame must hold exactly the pixels of a whole new frame, at the selection's straight
// edges and rounded corners too.
TEST(EditingSceneFrame, AMoveRepaintsItsPartLikeAWholeFrame) {
    for (const double radius : {0.0, 12.0}) {
        SCOPED_TRACE(radius);
        SceneFrameFixture f;
        f.view->selection().setCornerRadius(radius);
        std::vector<CaptureAnnotation> list = document();
        f.view->setAnnotations(list);
        QImage frame = f.frame();
        f.view->setInteractionMode(SelectionOverlayView::InteractionMode::movingShape);
        // The text (above every redaction, so nothing else changes), to a corner, along the
        // edges and back inside.
        const size_t moved = list.size() - 1;
        const Rect start = list[moved].rect;
        const std::vector<platform::Point> steps = {{0, 0},    {-7, 3},     {-40, 45},   {-45, 52},
                                                    {120, 60}, {150, -195}, {200, -205}, {5, 5}};
        for (const platform::Point& step : steps) {
            const Rect before = list[moved].rect;
            list[moved].rect = start.offsetBy(step.x, step.y);
            f.view->setAnnotations(list);
            const Rect dirty = before.unionWith(list[moved].rect)
                                   .offsetBy(f.selection.minX(), f.selection.minY())
                                   .insetBy(-8, -8)
                                   .intersection(Rect(0, 0, 800, 600))
                                   .integral();
            {
                QPainter painter(&frame);
                painter.setClipRect(QRect(int(dirty.minX()), int(600 - dirty.maxY()), int(dirty.width()),
                                          int(dirty.height())));
                f.view->drawRects(painter, {dirty});
            }
            ASSERT_NE(f.view->annotationLayers().editingScene(), nullptr);
            const QImage whole = f.frame();
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) differing += frame.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differing, 0) << step.x << ", " << step.y;
        }
    }
}

TEST(EditingSceneFrame, TheLayeredRouteAndTheCoverageRule) {
    SceneFrameFixture f;
    // Without annotations there is nothing to tile.
    (void)f.frame();
    EXPECT_EQ(f.view->annotationLayers().editingScene(), nullptr);
    EXPECT_EQ(FrameMemoryHold::activeCount(), 0);
    f.view->setAnnotations(document());
    (void)f.frame();
    ASSERT_NE(f.view->annotationLayers().editingScene(), nullptr);
    // Outside a frame there are no tiles, so the background is drawn everywhere.
    EXPECT_FALSE(f.view->annotationLayers().editingSceneTilesHole(f.selection).has_value());
    // A suppressed annotation keeps the own scene out of use.
    f.view->replaceBackground(f.picture, std::unordered_set<platform::Uuid>{document()[0].id});
    f.view->setAnnotations(document());
    const QImage layered = f.frame();
    EXPECT_FALSE(f.view->annotationLayers().editingSceneTilesForFrame().has_value());
    f.view->tearDown();
    EXPECT_EQ(f.view->annotationLayers().editingScene(), nullptr);
    EXPECT_EQ(FrameMemoryHold::activeCount(), 0);
    (void)layered;
}

// A solid picture of the given size in points, one pixel per point.
platform::Image solid(platform::Size size, QColor colour) {
    QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return platform::Image(image).withPointSize(size);
}

// An embedding editor's scene: what it was asked for and what it answers.
struct FakeHostScene {
    enum class Answer { tiles, nothing, failure };
    Answer answer = Answer::tiles;
    std::vector<CaptureAnnotation> annotations;
    std::vector<EraserMask> masks;
    std::vector<Rect> requests;

    SelectionOverlayConfiguration install(SelectionOverlayConfiguration c) {
        c.editingSceneTiles = [this](const std::vector<CaptureAnnotation>& a,
                                     const std::vector<EraserMask>& m, const Rect& r)
            -> std::expected<std::optional<std::vector<CaptureAnnotationRenderer::EditingScene::Tile>>,
                             LongImageRenderError> {
            annotations = a;
            masks = m;
            requests.push_back(r);
            if (answer == Answer::failure)
                return std::unexpected(LongImageRenderError::at(LongImageRenderStage::tileImage));
            if (answer == Answer::nothing) return std::nullopt;
            // Half the size in pixels: the overlay scales the tile into place.
            return std::vector<CaptureAnnotationRenderer::EditingScene::Tile>{
                {r, platform::DisplayImage(solid(Size(r.width() / 2, r.height() / 2), Qt::magenta))}};
        };
        c.editingSceneSamplingTile = [this](const std::vector<CaptureAnnotation>&,
                                            const std::vector<EraserMask>&, const Rect& r)
            -> std::expected<std::optional<EditingSceneSamplingTile>, LongImageRenderError> {
            requests.push_back(r);
            if (answer == Answer::failure)
                return std::unexpected(LongImageRenderError::at(LongImageRenderStage::tileImage));
            if (answer == Answer::nothing) return std::nullopt;
            return EditingSceneSamplingTile{r, solid(r.size, QColor(10, 200, 30))};
        };
        c.editingSceneMetrics = [] {
            CaptureAnnotationRenderer::EditingScene::Metrics m;
            m.effectRenders = 7;
            m.cachedBytes = 4096;
            return std::optional(m);
        };
        return c;
    }
};

// With an editor's scene the frame shows the editor's tiles, handed every annotation (the
// suppressed ones too) and the masks in the view's top-left space; when the editor has no tiles
// or fails, the frame is drawn by the overlay itself, and its own scene is never made.
TEST(EditingSceneFrame, AHostSceneDrawsTheFrameOrLeavesItToTheLayers) {
    using Answer = FakeHostScene::Answer;
    for (const Answer answer : {Answer::tiles, Answer::nothing, Answer::failure}) {
        SCOPED_TRACE(int(answer));
        FakeHostScene host;
        host.answer = answer;
        SceneFrameFixture f(host.install(SelectionOverlayConfiguration::standard()));
        const auto list = document();
        EraserMask mask;
        mask.rect = Rect(10, 20, 30, 40);
        mask.affectedAnnotationIDs = {list[0].id};
        f.view->replaceDocument(f.picture, list, {mask}, {list[1].id}, f.selection);
        const QImage frame = f.frame();
        ASSERT_FALSE(host.requests.empty());
        ASSERT_EQ(host.annotations.size(), list.size());
        EXPECT_EQ(host.annotations[1].rect,
                  list[1].offsetBy(f.selection.minX(), f.selection.minY()).flippedVertically(600).rect);
        ASSERT_EQ(host.masks.size(), 1u);
        EXPECT_EQ(host.masks[0].rect, Rect(110, 600 - 120 - 60, 30, 40));
        // The dirty part of the selection, top-left origin.
        EXPECT_TRUE(Rect(100, 600 - 420, 400, 300).contains(host.requests.back()));
        EXPECT_EQ(f.view->annotationLayers().editingScene(), nullptr);
        // A point of the selection away from every annotation.
        const QColor seen = frame.pixelColor(110, 600 - 130);
        if (answer == Answer::tiles)
            EXPECT_EQ(seen, QColor(Qt::magenta));
        else
            EXPECT_EQ(seen, f.picture.qimage().pixelColor(110, 600 - 130));
    }
}

// The colour sampler reads the editor's picture of the patch around the pointer; without one
// (or when it fails) it reads what the overlay has.
TEST(EditingSceneFrame, TheSamplerReadsTheHostsPatch) {
    using Answer = FakeHostScene::Answer;
    for (const Answer answer : {Answer::tiles, Answer::nothing, Answer::failure}) {
        SCOPED_TRACE(int(answer));
        FakeHostScene host;
        host.answer = answer;
        SceneFrameFixture f(host.install(SelectionOverlayConfiguration::standard()));
        f.view->setAnnotations(document());
        const platform::Point p(300.5, 250.5);
        const auto colour = f.view->colorSamplerPixels().sampleColor(p);
        ASSERT_EQ(host.requests.size(), 1u);
        EXPECT_TRUE(host.requests[0].contains(Rect(p.x - 5, 600 - p.y - 5, 10, 10)));
        ASSERT_TRUE(colour.has_value());
        const bool hostColour = std::abs(colour->red - 10 / 255.0) < 0.01 &&
                                std::abs(colour->green - 200 / 255.0) < 0.01 &&
                                std::abs(colour->blue - 30 / 255.0) < 0.01;
        EXPECT_EQ(hostColour, answer == Answer::tiles);
    }
}

class CountingLogger : public DiagnosticLogging {
  public:
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view, DiagnosticMetadata metadata,
             bool) override {
        events.push_back(std::move(metadata));
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
    std::vector<DiagnosticMetadata> events;
};

// The slow-frame report carries the counters of the scene that draws: the editor's.
TEST(EditingSceneFrame, TheSlowFrameReportCarriesTheHostsCounters) {
    FakeHostScene host;
    SceneFrameFixture f(host.install(SelectionOverlayConfiguration::standard()));
    CountingLogger logger;
    f.view->annotationLayers().setSlowFrameLogger(&logger);
    f.view->setAnnotations(document());
    auto moved = testing::mouseAt(300, 300);
    moved.timestamp =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    f.view->mouseMoved(moved);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    f.view->annotationLayers().reportSlowFrame(now - 0.020, Rect(0, 0, 10, 10));
    ASSERT_EQ(logger.events.size(), 1u);
    EXPECT_EQ(logger.events[0].at("effect_renders"), "7");
    EXPECT_EQ(logger.events[0].at("cached_bytes"), "4096");
}

// While held, memory freed at the heap's top stays mapped; once the last hold goes, the next
// free there gives it back to the system.
TEST(FrameMemoryHold, KeepsFreedTileMemoryOnlyWhileHeld) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "needs glibc's own allocator";
#else
    constexpr size_t kTile = 256 << 10;
    auto churn = [&](int count) {
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i) {
            blocks.push_back(std::malloc(kTile));
            std::memset(blocks.back(), 1, kTile);
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        return mallinfo2().keepcost;  // the free memory at the main heap's top
    };
    {
        FrameMemoryHold outer;
        {
            FrameMemoryHold inner;
            EXPECT_EQ(FrameMemoryHold::activeCount(), 2);
        }
        EXPECT_GE(churn(32), 16 * kTile);  // most of 8 MiB of tiles stays for the next frame
    }
    EXPECT_EQ(FrameMemoryHold::activeCount(), 0);
    EXPECT_LT(churn(1), 2 * kTile);
#endif
}

TEST(StaticTiles, CellsOfARegion) {
    auto span = staticTileSpan(Rect(100, 0, 284, 10));  // x 100 ... 384
    EXPECT_EQ(span.firstColumn, 0);
    EXPECT_EQ(span.lastColumn, 1);
    span = staticTileSpan(Rect(100, 0, 284.5, 10));
    EXPECT_EQ(span.lastColumn, 2);
    EXPECT_EQ(span.firstRow, 0);
    EXPECT_EQ(span.lastRow, 0);
    span = staticTileSpan(Rect::null());
    EXPECT_LT(span.lastColumn, span.firstColumn);
}

TEST(StaticTiles, ACellHoldsEveryStaticAnnotationReachingIntoIt) {
    SceneFrameFixture f;
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 30; ++i) {
        CaptureAnnotation box = shape(CaptureAnnotationKind::rectangle, Rect(10 + 12 * i, 10, 10, 10));
        box.style.strokeColor = {0, 0, 1, 1};
        list.push_back(box);
    }
    f.view->setAnnotations(list);
    // Selection at (100, 120): box 0 covers view x 110...120, y 130...140; box 3 x 146...156.
    auto cell = f.view->annotationLayers().buildAnnotationMoveStaticTile(0, 0, 3, false);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->rect, Rect(0, 0, 192, 192));
    const QImage& pixels = cell->image.qimage();
    // Rows from the top: view y 135 is row 192 - 135; the left edges lie at x 110 and 146.
    EXPECT_GT(qAlpha(pixels.pixel(111, 192 - 135)), 0);  // box 0's edge
    EXPECT_EQ(qAlpha(pixels.pixel(147, 192 - 135)), 0);  // box 3 is the moved one
    EXPECT_GT(qAlpha(pixels.pixel(183, 192 - 135)), 0);  // box 6
    EXPECT_EQ(f.view->annotationLayers().annotationMoveStaticTileCount(), 1u);
    ASSERT_TRUE(f.view->annotationLayers().buildAnnotationMoveStaticTile(0, 0, 3, false));
    EXPECT_EQ(f.view->annotationLayers().annotationMoveStaticTileCount(), 1u);  // built once
    // The right edge of an 800-point view cuts the last column to 32 points; outside, none.
    auto edge = f.view->annotationLayers().buildAnnotationMoveStaticTile(4, 0, 3, false);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->rect, Rect(768, 0, 32, 192));
    EXPECT_FALSE(f.view->annotationLayers().buildAnnotationMoveStaticTile(5, 0, 3, false));
}

}  // namespace
}  // namespace tarnix
