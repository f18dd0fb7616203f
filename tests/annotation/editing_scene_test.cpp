#include "annotation/editing_scene.h"

#include <gtest/gtest.h>

#include <cstring>

#include "annotation/annotation_drawing.h"
#include "annotation/final_image_rendering.h"
#include "platform/drawing/image_slice.h"
#include "rendering_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;
using platform::Rect;
using Scene = EditingScene;
using Type = CaptureMosaicRedactionType;

// Tiles put together into one image of the whole source, through the same backing-store
// images a view draws.
platform::Image composed(const Scene& scene, const std::vector<Scene::Tile>& tiles) {
    QImage out(scene.source().pixelWidth(), scene.source().pixelHeight(),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& t : tiles)
        painter.drawImage(QPoint(int(std::lround(t.rect.minX() * scene.scaleX())),
                                 int(std::lround(t.rect.minY() * scene.scaleY()))),
                          t.image.qimage());
    painter.end();
    return platform::Image(out, scene.source().pointSize());
}

platform::Image composedTiles(Scene& scene) {
    auto tiles = scene.gridTiles(scene.imageBounds());
    EXPECT_TRUE(tiles.has_value());
    return composed(scene, tiles.value_or(std::vector<Scene::Tile>{}));
}

platform::Image onePass(const platform::Image& image, const std::vector<CaptureAnnotation>& topLeft,
                        const std::vector<EraserMask>& topLeftMasks = {}) {
    const double h = image.pointSize().height;
    std::vector<EraserMask> masks = topLeftMasks;
    for (auto& m : masks) {
        const Rect r = m.rect.standardized();
        m.rect = Rect(r.minX(), h - r.maxY(), r.width(), r.height());
    }
    return *render(image, testing::flipped(topLeft, h), masks);
}

class EditingSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image = testing::patternImage(300, 1100, platform::Size(150, 550));
        list = testing::everyKind();
        // The first text drawn after a watermark's first use rasterises a little differently;
        // warm up so that only the composition is compared.
        (void)onePass(image, list);
    }
    platform::Image image;
    std::vector<CaptureAnnotation> list;
};

TEST_F(EditingSceneTest, TilesEqualTheOnePassRenderPixelForPixel) {
    // The watermark last in the list is compared on its own below.
    list.pop_back();
    auto scene = Scene::create(image, false);
    ASSERT_TRUE(scene);
    scene->update(list, {});
    const platform::Image expected = onePass(image, list);
    const platform::Image tiles = composedTiles(*scene);
    EXPECT_EQ(testing::differingPixels(tiles, expected), 0);
    auto assembled = scene->assembledImage(scene->imageBounds());
    ASSERT_TRUE(assembled);
    EXPECT_EQ(testing::differingPixels(*assembled, expected), 0);
    testing::savePicture(tiles, "editing_scene_every_kind");

    // After edits the cached pieces that stay plus the new ones still give the final image: a
    // shape moved under the mosaic, the mosaic moved, the magnifier moved across the seam of
    // two tile columns, a text changed, an annotation deleted, then an eraser mask across the
    // seam of two tile rows.
    auto edited = list;
    edited[0] = edited[0].offsetBy(7, 230);
    edited[8] = edited[8].offsetBy(13, 21);
    edited[11] = edited[11].offsetBy(80, 0);
    edited[6].text = "Tile seam";
    edited.erase(edited.begin() + 4);
    scene->update(edited, {});
    EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, edited)), 0);
    EraserMask m;
    m.rect = Rect(0, 240, 150, 30);
    m.affectedAnnotationIDs = {edited[2].id, edited[7].id};
    scene->update(edited, {m});
    EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, edited, {m})), 0);
}

// The watermark's rotated text cells are sampled along each row from where the row's span
// starts, which a tile's left edge moves: right of a vertical seam a pixel may differ by one
// level, never more.
TEST_F(EditingSceneTest, TheWatermarkDiffersByAtMostOneLevel) {
    auto scene = Scene::create(image, false);
    scene->update(list, {});
    EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list), 1), 0);
}

TEST(EditingScene, AMoveStepRendersOnlyWhatTheMovedAnnotationTouches) {
    const auto image = testing::patternImage(600, 600, platform::Size(300, 300));
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 20; ++i) {
        auto box = testing::shape(CaptureAnnotationKind::rectangle,
                                  Rect(5 + (i % 5) * 28, 5 + (i / 5) * 28, 24, 20), 2);
        box.style.strokeColor = {0.1, 0.4 + i * 0.02, 0.9, 0.7};
        list.push_back(box);
    }
    list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(200, 200, 80, 80),
                                      Type::gaussianBlur, 8));
    auto scene = Scene::create(image, false);
    scene->update(list, {});
    (void)onePass(image, list);
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    const auto before = scene->metrics();
    for (int step = 1; step <= 3; ++step) {
        auto moved = list;
        moved[3] = moved[3].offsetBy(step * 1.5, step);
        scene->update(moved, {});
        EXPECT_EQ(scene->stablePrefixEnd(), 3);
        ASSERT_TRUE(scene->gridTiles(Rect(80, 0, 60, 40)));
        EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, moved)), 0);
    }
    // The blur far away keeps its layer; only the tile under the moved box was drawn again.
    EXPECT_EQ(scene->metrics().effectRenders, before.effectRenders);
    EXPECT_EQ(scene->metrics().sourceTileCopies, before.sourceTileCopies);
    EXPECT_LE(scene->metrics().annotationDraws - before.annotationDraws, 3 * 20);
}

// Annotations of every kind moved in small steps across tile seams, between a mosaic and a
// blur beneath and a blur and a mosaic above (each across a seam), with plain annotations above
// too: the tiles a step changes only in part are drawn again there alone, and every step gives
// the one-pass render. The tiles a view still holds from the step before keep their pixels. A
// watermark beneath everything shows in every part, which is then drawn whole (and compared
// within its one level).
TEST(EditingScene, TilesDrawnAgainInPartEqualTheOnePassRender) {
    const auto image = testing::patternImage(600, 600, platform::Size(300, 300));
    const auto kinds = testing::everyKind();  // the watermark last
    auto around = [](const CaptureAnnotation& a, platform::Point centre) {
        const Rect b = visualBounds(a);
        return a.offsetBy(centre.x - b.midX(), centre.y - b.midY());
    };
    auto cap = testing::shape(CaptureAnnotationKind::rectangle, Rect(110, 96, 40, 30), 2);
    cap.style.strokeColor = {0.2, 0.3, 0.9, 1};
    auto label = testing::shape(CaptureAnnotationKind::text, Rect(20, 140, 120, 30), 3);
    label.text = "Part";
    label.style.textSize = 16;
    auto watermark = kinds.back();
    watermark.rect = Rect(0, 0, 300, 300);
    watermark.watermark->canvasPixelWidth = 600;
    watermark.watermark->canvasPixelHeight = 600;
    struct Row {
        CaptureAnnotation moving;
        bool watermark;
    };
    std::vector<Row> rows;
    for (size_t k = 0; k + 1 < kinds.size(); ++k) rows.push_back({kinds[k], false});
    rows.push_back({kinds[0], true});
    rows.push_back({kinds[6], true});
    // Styles drawn otherwise: a rotated bold text with an outline, a filled sketched rectangle
    // turned a little, a filled ellipse with a sketched dash.
    auto outlined = kinds[6];
    outlined.rotationAngle = 30;
    outlined.style.textBold = true;
    outlined.style.textOutlineEnabled = true;
    auto sketched = kinds[0];
    sketched.style.fillEnabled = true;
    sketched.style.fillColor = {0.2, 0.8, 0.3, 0.6};
    sketched.style.strokePattern = CaptureStrokePattern::sketchSolid;
    sketched.rotationAngle = 15;
    auto dashed = kinds[1];
    dashed.style.fillEnabled = true;
    dashed.style.strokePattern = CaptureStrokePattern::sketchDashed;
    for (const auto& a : {outlined, sketched, dashed}) rows.push_back({a, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(int(row.moving.kind)) +
                     (row.watermark ? " over a watermark" : ""));
        const int tolerance = row.watermark ? 1 : 0;
        std::vector<CaptureAnnotation> list;
        if (row.watermark) list.push_back(watermark);
        list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(60, 40, 80, 60),
                                          Type::pixelMosaic, 6));
        list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(100, 100, 60, 60),
                                          Type::gaussianBlur, 4));
        const size_t moved = list.size();
        list.push_back(around(row.moving, {100, 105}));
        list.push_back(cap);
        list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(115, 150, 50, 40),
                                          Type::gaussianBlur, 3));
        list.push_back(label);
        list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(40, 118, 50, 30),
                                          Type::pixelMosaic, 5));
        (void)onePass(image, list);
        auto scene = Scene::create(image, false);
        scene->update(list, {});
        auto held = scene->gridTiles(scene->imageBounds());
        ASSERT_TRUE(held);
        platform::Image shown = composed(*scene, *held);
        EXPECT_EQ(testing::differingPixels(shown, onePass(image, list), tolerance), 0);
        const auto before = scene->metrics();
        for (int step = 1; step <= 6; ++step) {
            SCOPED_TRACE(step);
            list[moved] = list[moved].offsetBy(4.75, 3.25);
            scene->update(list, {});
            auto tiles = scene->gridTiles(scene->imageBounds());
            ASSERT_TRUE(tiles);
            const platform::Image now = composed(*scene, *tiles);
            EXPECT_EQ(testing::differingPixels(now, onePass(image, list), tolerance), 0);
            EXPECT_EQ(testing::differingPixels(composed(*scene, *held), shown), 0);
            held = std::move(tiles);
            shown = now;
        }
        EXPECT_GT(scene->metrics().tilePartRenders, before.tilePartRenders);
    }
}

// A tile with nothing above a lower prefix shares that prefix's image. An update drops cached
// prefixes of lengths no request starts from, but not one whose image a kept tile holds (it
// frees nothing): after the next change there that prefix is drawn again in part, not whole.
TEST(EditingScene, APrefixSharingAKeptTilesImageStaysForTheNextPartialRender) {
    const auto image = testing::patternImage(600, 600, platform::Size(300, 300));
    std::vector<CaptureAnnotation> list = {
        testing::shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 30, 30), 2),
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(40, 40, 40, 40), Type::gaussianBlur,
                           3),
        testing::shape(CaptureAnnotationKind::ellipse, Rect(60, 20, 40, 20), 2),
        testing::shape(CaptureAnnotationKind::rectangle, Rect(160, 160, 30, 30), 2),
        testing::shape(CaptureAnnotationKind::ellipse, Rect(200, 170, 30, 30), 2)};
    auto scene = Scene::create(image, false);
    scene->update(list, {});
    const Rect corner(0, 0, 128, 128);
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    const Scene::Key top = scene->keyFor(0, 3, true, false, corner);
    ASSERT_TRUE(scene->cacheHolds(top));
    list[4] = list[4].offsetBy(3, 2);  // far from the corner tile
    scene->update(list, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_TRUE(scene->cacheHolds(top));
    const auto before = scene->metrics();
    list[0] = list[0].offsetBy(2.5, 1);  // under the blur, in the corner tile
    scene->update(list, {});
    ASSERT_TRUE(scene->gridTiles(corner));
    EXPECT_EQ(scene->metrics().tilePartRenders - before.tilePartRenders, 2);
    EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list)), 0);
}

TEST(EditingScene, GridClampingAndScaleChoice) {
    auto scene = Scene::create(testing::solidImage(1000, 600, Qt::white, platform::Size(500, 300)), false);
    ASSERT_TRUE(scene);
    const auto rects = scene->tileRects(scene->imageBounds());
    ASSERT_EQ(rects.size(), 12u);
    EXPECT_EQ(rects[3], Rect(384, 0, 116, 128));
    EXPECT_EQ(rects[11], Rect(384, 256, 116, 44));
    EXPECT_EQ(scene->clampedToImageBounds(Rect(10.3, 10.3, 5, 5)), Rect(10, 10, 5.5, 5.5));
    EXPECT_EQ(scene->clampedToImageBounds(Rect(600, 10, 5, 5)), Rect::zero());
    EXPECT_TRUE(scene->tileRects(Rect(600, 10, 5, 5)).empty());

    ASSERT_TRUE(scene->tiles(Rect(0, 0, 50, 50), 2.0005));
    EXPECT_EQ(scene->metrics().presentationBufferAllocations, 0);
    auto presented = scene->tiles(Rect(0, 0, 50, 50), 2.002);
    ASSERT_TRUE(presented);
    ASSERT_EQ(presented->size(), 1u);
    EXPECT_EQ(presented->front().rect, scene->imageBounds());
    ASSERT_TRUE(scene->presentationTile(Rect(10, 10, 20, 20), scene->imageBounds(), {500, 300}));
    EXPECT_EQ(scene->metrics().presentationBufferAllocations, 1);
    ASSERT_TRUE(scene->presentationTile(Rect(10, 10, 20, 20), Rect(0, 0, 250, 300), {500, 300}));
    EXPECT_EQ(scene->metrics().presentationBufferAllocations, 2);

    QImage pixels(10, 10, QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(Qt::white);
    EXPECT_FALSE(Scene::create(platform::Image(pixels, platform::Size(0, 10)), false));
    EXPECT_FALSE(Scene::create(platform::Image(), false));
}

// Largest difference of one channel between two pictures of one size, in the same format.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// A viewport of the image's width shown smaller than its pixels is drawn at the output's
// pixels, as the rows of the annotated image that a ScaledRowCache (the long-image editor's
// background) shows: smoothly scaled, each pixel the average of what it covers. A part drawn
// on its own has the pixels of the whole drawing.
TEST(EditingScene, APresentationShownSmallerHasTheOutputsPixels) {
    const platform::Image image = testing::patternImage(1200, 900);
    CaptureAnnotation mosaic;
    mosaic.kind = CaptureAnnotationKind::mosaicRectangle;
    mosaic.rect = Rect(100, 200, 500, 300);
    mosaic.mosaicRedaction = CaptureMosaicRedaction{Type::pixelMosaic, 12};
    CaptureAnnotation box;
    box.kind = CaptureAnnotationKind::rectangle;
    box.rect = Rect(400, 300, 600, 400);
    box.style.strokeWidth = 6;
    const std::vector<CaptureAnnotation> list{mosaic, box};
    const Rect viewport(0, 100.5, 1200, 600);
    const platform::Size output(552, 276);

    auto scene = Scene::create(image, false);
    ASSERT_TRUE(scene);
    scene->update(list, {});
    auto whole = scene->presentationTile(Rect(0, 0, 552, 276), viewport, output, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rect, Rect(0, 0, 552, 276));
    EXPECT_EQ(whole->image.qimage().size(), QSize(552, 276));
    // The final render's rows from round(100.5 x 0.46) on, as the row cache shows them.
    platform::ScaledRowCache rows;
    const auto expected = rows.band(onePass(image, list), 552, 46, 276, output);
    ASSERT_TRUE(expected);
    EXPECT_LE(largestDifference(whole->image.qimage(), expected->qimage()), 4);

    auto fresh = Scene::create(image, false);
    ASSERT_TRUE(fresh);
    fresh->update(list, {});
    auto part = fresh->presentationTile(Rect(100, 60, 80, 50), viewport, output, 1);
    ASSERT_TRUE(part);
    const QRect inside(100, 60, 80, 50);
    EXPECT_LE(largestDifference(part->image.qimage().copy(inside), whole->image.qimage().copy(inside)), 1);

    // Shown at or above its own pixels: the viewport's pixels, as before.
    auto full = scene->presentationTile(Rect(0, 0, 1200, 600), viewport, {1200, 600}, 2);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->image.qimage().size(), QSize(1200, 600));
}

TEST(EditingScene, BudgetGrowsWithRequestsAndBoundsTheCache) {
    auto scene = Scene::create(testing::patternImage(4096, 4096), false);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->byteLimit(), Scene::kInitialByteLimit);
    EXPECT_EQ(scene->entryLimit(), 768);
    // One 256-pixel tile at a time: the budget hardly grows, the cache stays within it.
    const auto rects = scene->tileRects(scene->imageBounds());
    ASSERT_EQ(rects.size(), 256u);
    for (const Rect& r : rects) {
        ASSERT_TRUE(scene->gridTiles(r));
        ASSERT_LE(scene->metrics().cachedBytes, scene->byteLimit());
        ASSERT_LE(int64_t(scene->cacheEntryCount()), scene->entryLimit());
    }
    EXPECT_GT(scene->metrics().cacheEvictions, 0);
    EXPECT_EQ(scene->byteLimit(), Scene::kInitialByteLimit + 2 * 262144);

    // Four tiles over transparency ask for 1 MiB: at least 48 + 4 MiB.
    auto overlay = Scene::create(testing::patternImage(512, 512), true);
    ASSERT_TRUE(overlay->renderTiles(0, overlay->tileRects(overlay->imageBounds()), true));
    EXPECT_EQ(overlay->byteLimit(), Scene::kInitialByteLimit + (int64_t(4) << 20));
    // 64 MiB of tiles: 48 + 128 = 176 MiB without the flag, the 192 MiB cap with it; a later
    // small request leaves the budget where it is.
    ASSERT_TRUE(scene->renderTiles(0, rects, false));
    EXPECT_EQ(scene->byteLimit(), int64_t(176) << 20);
    ASSERT_TRUE(scene->renderTiles(0, rects, true));
    EXPECT_EQ(scene->byteLimit(), Scene::kMaximumByteLimit);
    EXPECT_EQ(scene->entryLimit(), 3072);
    ASSERT_TRUE(scene->renderTiles(0, {rects[0]}, false));
    EXPECT_EQ(scene->byteLimit(), Scene::kMaximumByteLimit);
    EXPECT_LE(scene->metrics().cachedBytes, scene->byteLimit());
}

// A 64-pixel scene of four rectangles whose third has just moved: its stable prefix is the
// first two.
std::unique_ptr<Scene> sceneWithStablePrefixOfTwo() {
    auto scene = Scene::create(testing::patternImage(64, 64), false);
    std::vector<CaptureAnnotation> shapes;
    for (int i = 0; i < 4; ++i)
        shapes.push_back(testing::shape(CaptureAnnotationKind::rectangle, Rect(4 + i, 4, 20, 20)));
    scene->update(shapes, {});
    auto moved = shapes;
    moved[2] = moved[2].offsetBy(1, 1);
    scene->update(moved, {});
    return scene;
}

TEST(EditingScene, StoreSharesBytesRefusesOversizedImagesAndProtectsTheStablePrefix) {
    auto scene = sceneWithStablePrefixOfTwo();
    ASSERT_EQ(scene->stablePrefixEnd(), 2);

    const auto img = *platform::Image::create(256, 256);
    const Scene::Key a{0, 2, true, false, 0, 0, 64, 64}, b{0, 3, false, false, 0, 0, 64, 64};
    scene->store(img, a, scene->imageBounds(), scene->imageBounds());
    scene->store(img, b, scene->imageBounds(), scene->imageBounds());
    EXPECT_EQ(scene->metrics().cachedBytes, 256 * 256 * 4);
    scene->removeCacheEntries({b});
    EXPECT_EQ(scene->metrics().cachedBytes, 256 * 256 * 4);
    scene->removeCacheEntries({a});
    EXPECT_EQ(scene->metrics().cachedBytes, 0);

    // The stable prefix's tile outlives every other piece as the cache fills.
    scene->store(*platform::Image::create(256, 256), a, scene->imageBounds(), scene->imageBounds());
    for (int i = 0; i < 900; ++i)
        scene->store(*platform::Image::create(8, 8), Scene::Key{5, 6, false, false, i, 0, 1, 1},
                     scene->imageBounds(), scene->imageBounds());
    EXPECT_TRUE(scene->cacheHolds(a));
    EXPECT_EQ(int64_t(scene->cacheEntryCount()), scene->entryLimit());

    // An image larger than the whole budget is handed back but not kept.
    const auto huge = *platform::Image::create(4096, 4096);
    const Scene::Key k{0, 1, true, false, 1, 1, 1, 1};
    auto entry = scene->store(huge, k, scene->imageBounds(), scene->imageBounds());
    EXPECT_TRUE(entry.image.isSameImage(huge));
    EXPECT_FALSE(scene->cacheHolds(k));
}

// Eviction takes the least recently used piece first (a use counts as recent), keeps tiles
// whose last annotation shows in them longer, those with nothing showing above longer still,
// and the stable prefix's tile longest, however old.
TEST(EditingScene, EvictionFollowsUseVisibilityAndTheStablePrefix) {
    auto scene = sceneWithStablePrefixOfTwo();
    ASSERT_EQ(scene->stablePrefixEnd(), 2);
    const Scene::Key stable{0, 2, true, false, 0, 0, 64, 64}, terminal{0, 4, true, false, 0, 0, 64, 64},
        visible{0, 3, true, false, 0, 0, 64, 64};
    std::vector<Scene::Key> plain;
    for (int i = 0; i < 3; ++i) plain.push_back(Scene::Key{5, 6, false, false, i, 0, 1, 1});
    for (const Scene::Key& k : {stable, terminal, visible, plain[0], plain[1], plain[2]})
        scene->store(*platform::Image::create(8, 8), k, scene->imageBounds(), scene->imageBounds());
    ASSERT_TRUE(scene->cachedEntry(plain[0]));
    for (const Scene::Key& expected : {plain[1], plain[2], plain[0], visible, terminal, stable}) {
        const auto candidate = scene->evictionCandidate();
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->first, expected);
        scene->removeCacheEntries({candidate->first});
    }
    EXPECT_FALSE(scene->evictionCandidate());
}

// Two overlapping redactions above a small ring, all in one tile. A move of the ring renders
// an effect layer again only when it changes that layer's input: directly, or through the
// redaction below whose output it changed; each layer's input was assembled from the whole
// tile, which alone is no reason. A layer whose input changed in part is rendered again in
// that part, over its last image, and must come out as the whole render would.
TEST(EditingScene, AMoveReRendersOnlyTheEffectLayersWhoseInputItChanged) {
    const auto image = testing::patternImage(600, 600);
    struct Step {
        platform::Point at;
        int effectRenders;                                  // layers rendered again
        int partRenders;                                    // of them, in part
        std::optional<platform::Point> via = std::nullopt;  // an update between, without tiles
        bool lowerMoves = false;                            // the lower redaction moves too
    };
    const Step steps[] = {
        {{200, 210}, 0, 0},            // in the same tile, clear of both redactions
        {{30, 60}, 1, 1},              // inside the lower one, too far from the upper one to change it
        {{95, 60}, 2, 2},              // near the lower one's edge: its change reaches the upper one
        {{62.5, 64}, 2, 2},            // half a pixel off the grid, moved back
        {{200, 200}, 1, 1},            // away again: only the lower one showed it
        {{40, 70}, 2, 2, {{95, 60}}},  // two updates before the tiles: their changes add up
        {{45, 70}, 2, 1, {}, true},    // the lower redaction itself moved: rendered whole
    };
    for (const auto& [type, value] : {std::pair{Type::gaussianBlur, 3}, std::pair{Type::pixelMosaic, 4}}) {
        SCOPED_TRACE(type == Type::gaussianBlur ? "blur" : "mosaic");
        auto ring = testing::shape(CaptureAnnotationKind::ellipse, Rect(200, 200, 12, 12), 2);
        ring.style.strokeColor = {0.9, 0.1, 0.2, 1};
        const auto lower =
            testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(20, 20, 100, 100), type, value);
        const auto upper =
            testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(130, 40, 100, 100), type, value);
        const Rect upperBounds = visualBounds(upper);
        ASSERT_TRUE(visualBounds(lower).intersects(upperBounds));
        ASSERT_LT(upperBounds.maxX(), 256);
        ASSERT_LT(upperBounds.maxY(), 256);
        std::vector<CaptureAnnotation> list = {ring, lower, upper};
        (void)onePass(image, list);
        auto scene = Scene::create(image, false);
        scene->update(list, {});
        ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
        ASSERT_EQ(scene->metrics().effectRenders, 2);
        EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list)), 0);

        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::PrintToString(step.at.x) + "," + ::testing::PrintToString(step.at.y));
            const auto before = scene->metrics();
            if (step.via) {
                list[0].rect = Rect(step.via->x, step.via->y, 12, 12);
                scene->update(list, {});
            }
            list[0].rect = Rect(step.at.x, step.at.y, 12, 12);
            if (step.lowerMoves) list[1].rect = list[1].rect.offsetBy(0, 1);
            ASSERT_FALSE(visualBounds(list[0]).intersects(upperBounds));
            scene->update(list, {});
            ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
            EXPECT_EQ(scene->metrics().effectRenders - before.effectRenders, step.effectRenders);
            EXPECT_EQ(scene->metrics().effectPartRenders - before.effectPartRenders, step.partRenders);
            EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list)), 0);
        }
    }
}

// Updates carry each effect's reach (what its layer reads and what it can change) over from
// the last update while the effect and its bounds stay the same, and work it out again when it
// moves. Masks that come and go over a picture with transparency make annotations effects and
// plain again. Every step still gives the final image.
TEST(EditingScene, MovesAndMasksOverTransparencyKeepTheTilesExact) {
    QImage q = testing::patternImage(600, 600, platform::Size(300, 300)).qimage();
    for (int y = 400; y < 600; ++y) std::memset(q.scanLine(y), 0, size_t(q.bytesPerLine()));
    const platform::Image image(q, platform::Size(300, 300));
    auto ring = testing::shape(CaptureAnnotationKind::ellipse, Rect(20, 20, 14, 14), 2);
    ring.style.strokeColor = {0.9, 0.1, 0.2, 1};
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(150, 150, 60, 70), 3);
    std::vector<CaptureAnnotation> list = {ring,
                                           testing::redaction(CaptureAnnotationKind::mosaicRectangle,
                                                              Rect(20, 30, 100, 100), Type::gaussianBlur, 3),
                                           box,
                                           testing::redaction(CaptureAnnotationKind::mosaicRectangle,
                                                              Rect(150, 160, 90, 100), Type::pixelMosaic, 4)};
    EraserMask mask;
    mask.rect = Rect(160, 140, 20, 120);
    mask.affectedAnnotationIDs = {box.id};
    struct Step {
        platform::Point ring;
        platform::Point blur;
        bool masked;
    };
    const Step steps[] = {
        {{40, 50}, {20, 30}, false},
        {{40, 50}, {20, 30}, true},
        {{100, 60}, {20, 30}, true},
        {{170, 170}, {20, 30}, true},
        {{170, 170}, {60, 80}, true},
        {{160, 150}, {60, 80}, false},
        {{60, 90}, {20, 30}, false},
        {{61.5, 90}, {60, 80}, true},
        {{61.5, 90}, {20, 30}, false},
        // The blur moves next to the mosaic, then the ring changes the blur's output near the
        // mosaic's cells, which only the blur's new place reaches.
        {{40, 50}, {60, 80}, false},
        {{128, 140}, {60, 80}, false},
    };
    (void)onePass(image, list);
    auto scene = Scene::create(image, false);
    scene->update(list, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step.ring.x) + " " + ::testing::PrintToString(step.blur.x) +
                     (step.masked ? " masked" : ""));
        list[0].rect.origin = step.ring;
        list[1].rect.origin = step.blur;
        const std::vector<EraserMask> masks =
            step.masked ? std::vector<EraserMask>{mask} : std::vector<EraserMask>{};
        scene->update(list, masks);
        EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list, masks)), 0);
    }
}

TEST(EditingScene, UpdatesKeepTheUnchangedPrefix) {
    auto scene = Scene::create(testing::patternImage(400, 400), false);
    std::vector<CaptureAnnotation> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(
            testing::shape(CaptureAnnotationKind::rectangle, Rect(10 + 15 * i, 10 + 15 * i, 30, 30)));
    scene->update(ten, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->stablePrefixEnd(), 0);

    auto moved = ten;
    moved[5] = moved[5].offsetBy(2, 0);
    scene->update(moved, {});
    EXPECT_EQ(scene->stablePrefixEnd(), 5);
    for (const auto& k : scene->cachedKeys())
        if (k.prefix) {
            EXPECT_TRUE(k.upper == 0 || k.upper == 5 || k.upper == 10) << k.upper;
        }

    auto shorter = moved;
    shorter.pop_back();
    scene->update(shorter, {});
    EXPECT_EQ(scene->stablePrefixEnd(), 9);
    for (const auto& k : scene->cachedKeys()) EXPECT_LE(k.upper, 9);

    auto inserted = shorter;
    inserted.insert(inserted.begin() + 3, testing::shape(CaptureAnnotationKind::ellipse, Rect(5, 5, 9, 9)));
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    scene->update(inserted, {});
    EXPECT_EQ(scene->stablePrefixEnd(), 3);
    for (const auto& k : scene->cachedKeys()) EXPECT_LE(k.upper, 3);

    auto appended = inserted;
    appended.push_back(testing::shape(CaptureAnnotationKind::rectangle, Rect(100, 100, 9, 9)));
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    scene->update(appended, {});
    EXPECT_EQ(scene->stablePrefixEnd(), 10);

    // An eraser mask that covers an annotation hides it: null visual bounds.
    EraserMask m;
    m.rect = appended[0].rect.insetBy(-5, -5);
    m.affectedAnnotationIDs = {appended[0].id};
    scene->update(appended, {m});
    EXPECT_TRUE(scene->annotationVisualBounds()[0].isNull());
    EXPECT_EQ(scene->effects(), std::vector<int>{0});
}

TEST(EditingScene, OneBlurLayerServesEveryTileItTouches) {
    auto scene = Scene::create(testing::patternImage(600, 600), false);
    scene->update({testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(200, 200, 120, 120),
                                      Type::gaussianBlur, 6)},
                  {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->metrics().effectRenders, 1);
    // The same blur over transparency is another layer built from the same opaque tiles.
    auto overlay = Scene::create(testing::patternImage(600, 600), true);
    overlay->update(scene->annotations(), {});
    auto tiles = overlay->gridTiles(overlay->imageBounds());
    ASSERT_TRUE(tiles);
    EXPECT_EQ(overlay->metrics().effectRenders, 2);
    // Outside the blurred square the overlay tiles are transparent.
    const platform::Image first(tiles->front().image.qimage());
    EXPECT_EQ(first.pixel(5, 5).a, 0);
}

TEST(EditingScene, TextRastersAreReusedForWholePixelMovesAndBounded) {
    auto scene = Scene::create(testing::patternImage(400, 200), true);
    auto text = testing::shape(CaptureAnnotationKind::text, Rect(20, 20, 200, 60), 3);
    text.text = "Raster";
    text.style.textSize = 30;
    scene->update({text}, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->metrics().textRasterRenders, 1);
    EXPECT_GT(scene->metrics().textRasterHits + scene->metrics().textRasterRenders, 1);  // two tiles

    scene->update({text.offsetBy(1, 0)}, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->metrics().textRasterRenders, 1);
    scene->update({text.offsetBy(1.5, 0)}, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->metrics().textRasterRenders, 2);
    EXPECT_EQ(scene->textRasterCount(), 1u);
    EXPECT_LE(scene->metrics().textRasterBytes, scene->textRasterByteLimit());

    // A translucent text is drawn directly; a deleted text's raster and bytes go.
    auto faint = text;
    faint.style.strokeColor.alpha = 0.5;
    scene->update({faint}, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_EQ(scene->metrics().textRasterRenders, 2);
    scene->update({}, {});
    EXPECT_EQ(scene->textRasterCount(), 0u);
    EXPECT_EQ(scene->metrics().textRasterBytes, 0);
}

TEST(EditingScene, OrdinaryLayersComeInBlocksOfEight) {
    auto scene = Scene::create(testing::patternImage(256, 256), true);
    std::vector<CaptureAnnotation> many;
    for (int i = 0; i < 17; ++i)
        many.push_back(testing::shape(CaptureAnnotationKind::rectangle, Rect(5 + 3 * i, 5 + 3 * i, 20, 20)));
    scene->update(many, {});
    ASSERT_TRUE(scene->renderOrdinaryLayer(0, 17, scene->imageBounds()));
    std::vector<std::pair<int, int>> layers;
    for (const auto& k : scene->cachedKeys())
        if (!k.prefix) layers.emplace_back(k.lower, k.upper);
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::pair<int, int>>{{0, 8}, {8, 16}, {16, 17}}));
    // A range that misses the tile yields no layer.
    auto none = scene->renderOrdinaryLayer(0, 17, Rect(200, 5, 10, 10));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

// Three copies of every kind side by side over 450 x 550 points (900 x 1100 pixels, 20 tiles),
// under three redactions stacked across the copies and a text over them: large requests render
// their pieces on several threads at once.
std::vector<CaptureAnnotation> widePlan() {
    std::vector<CaptureAnnotation> list;
    for (int copy = 0; copy < 3; ++copy) {
        auto kinds = testing::everyKind();
        kinds.pop_back();  // the watermark
        for (const auto& a : kinds) list.push_back(a.offsetBy(150 * copy, 0));
    }
    list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(100, 200, 250, 120),
                                      Type::gaussianBlur, 6));
    list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(180, 260, 220, 150),
                                      Type::pixelMosaic, 5));
    list.push_back(testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(260, 150, 120, 200),
                                      Type::gaussianBlur, 4));
    auto text = testing::shape(CaptureAnnotationKind::text, Rect(150, 290, 300, 50), 3);
    text.text = "Over the stacked blurs";
    text.style.textSize = 22;
    list.push_back(text);
    return list;
}

TEST(EditingScenePieces, PiecesRenderedSideBySideEqualTheOnePassRender) {
    const auto image = testing::patternImage(900, 1100, platform::Size(450, 550));
    auto list = widePlan();
    (void)onePass(image, list);
    auto scene = Scene::create(image, false);
    scene->setRendersPiecesAside(true);
    scene->update(list, {});
    ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
    EXPECT_GE(scene->metrics().renderedPieces, Scene::kAsidePlanPieces);
    EXPECT_EQ(testing::differingPixels(composedTiles(*scene), onePass(image, list)), 0);

    const int stacked = int(list.size()) - 4;  // the first of the stacked redactions
    struct Move {
        const char* what;
        int index;
        platform::Point by;
        bool fresh = false;  // also compared: a new scene rendering every piece at once
    };
    const Move moves[] = {
        {"a shape under everything, across the stacked redactions", 0, {240, 230}, true},
        {"the lowest stacked blur", stacked, {-37, 21}},
        {"a text under the redactions", 6, {160, 0}},
        {"a magnifier across a tile seam", 11, {95, -250}},
        {"the text over the redactions", stacked + 3, {13, -90}},
        {"the top blur, half a pixel off the grid", stacked + 2, {0.5, 0.25}, true},
    };
    int64_t aside = scene->metrics().asidePieces;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        list[size_t(move.index)] = list[size_t(move.index)].offsetBy(move.by.x, move.by.y);
        const platform::Image expected = onePass(image, list);
        // The same scene after the move (cached pieces and new ones), and a new scene (every
        // piece rendered in one request).
        scene->update(list, {});
        ASSERT_TRUE(scene->gridTiles(scene->imageBounds()));
        EXPECT_EQ(testing::differingPixels(composedTiles(*scene), expected), 0);
        if (!move.fresh) continue;
        auto fresh = Scene::create(image, false);
        fresh->setRendersPiecesAside(true);
        fresh->update(list, {});
        ASSERT_TRUE(fresh->gridTiles(fresh->imageBounds()));
        EXPECT_EQ(testing::differingPixels(composedTiles(*fresh), expected), 0);
        aside += fresh->metrics().asidePieces;
    }
    // Workers took part (the list-drawing thread takes back what they leave, so not all).
    EXPECT_GT(aside + scene->metrics().asidePieces, 0);
}

// A piece that fails, on a worker or on the list-drawing thread, fails the whole request: no
// tile is handed out, so no redaction shows unredacted pixels. Pieces stored before the failure
// are sound, and the next request serves the final image.
TEST(EditingScenePieces, AFailedPieceFailsTheRequest) {
    const auto image = testing::patternImage(900, 1100, platform::Size(450, 550));
    const auto list = widePlan();
    const int stacked = int(list.size()) - 4;
    const platform::Image expected = onePass(image, list);
    struct Failing {
        const char* what;
        std::function<bool(const Scene::Key&)> fails;
    };
    const Failing cases[] = {
        {"the layer of the middle stacked redaction",
         [&](const Scene::Key& k) { return k.lower == stacked + 2; }},
        {"an opaque tile of shapes under the redactions",
         [](const Scene::Key& k) { return k.lower == 0 && k.upper == 5 && k.y == 0; }},
        {"every tile with the text on top", [&](const Scene::Key& k) { return k.upper == int(list.size()); }},
    };
    for (const Failing& failing : cases) {
        SCOPED_TRACE(failing.what);
        auto scene = Scene::create(image, false);
        scene->setRendersPiecesAside(true);
        scene->update(list, {});
        scene->failPiecesForTesting(failing.fails);
        EXPECT_FALSE(scene->gridTiles(scene->imageBounds()));
        EXPECT_FALSE(scene->assembledImage(Rect(150, 200, 300, 200)));
        scene->failPiecesForTesting({});
        EXPECT_EQ(testing::differingPixels(composedTiles(*scene), expected), 0);
    }
}

}  // namespace
}  // namespace tarnix
