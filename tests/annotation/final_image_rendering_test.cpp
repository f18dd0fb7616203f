#include "annotation/final_image_rendering.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include "annotation/annotation_drawing.h"
#include "platform/drawing/bitmap_context.h"
#include "rendering_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;
using platform::Point;
using platform::Rect;
using testing::everyKind;
using testing::flipped;
using Stage = LongImageRenderStage;
using Type = CaptureMosaicRedactionType;

// First in this file, so that it sees the renderer start its threads: the threads it keeps
// for good must leave Qt's global pool as much room as before (on a machine of one or two
// cores, none would be left for background tasks otherwise).
TEST(FinalImage, TheThreadsTheRendererKeepsLeaveQtsPoolItsRoom) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int room = pool->maxThreadCount() - pool->activeThreadCount();
    auto img = testing::patternImage(1600, 1400);
    const std::vector<CaptureAnnotation> list = {
        testing::shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 300, 200)),
        testing::shape(CaptureAnnotationKind::ellipse, Rect(600, 600, 300, 200)),
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(100, 700, 200, 100),
                           Type::pixelMosaic, 8),
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(900, 100, 200, 100),
                           Type::gaussianBlur, 8)};
    ASSERT_TRUE(render(img, list, {}));
    EXPECT_EQ(pool->maxThreadCount() - pool->activeThreadCount(), room);
    QSemaphore ran;
    pool->start([&] { ran.release(); });
    EXPECT_TRUE(ran.tryAcquire(1, 5000));
}

TEST(FinalImage, WithoutAnnotationsReturnsTheVeryInput) {
    auto img = testing::patternImage(40, 30);
    EraserMask m;
    m.rect = Rect(0, 0, 10, 10);
    auto out = render(img, {}, {m});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->isSameImage(img));
}

TEST(FinalImage, RedactionsNeverFallBackToTheUnredactedImage) {
    // An image without pixels cannot be burnt: plain annotations fall back to the input,
    // a redaction makes the render fail.
    platform::Image none;
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(0, 0, 5, 5));
    EXPECT_TRUE(render(none, {box}, {}).has_value());
    auto blur =
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(0, 0, 5, 5), Type::gaussianBlur, 4);
    EXPECT_FALSE(render(none, {box, blur}, {}).has_value());
    auto img = testing::patternImage(40, 30);
    auto out = render(img, {blur}, {});
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->isSameImage(img));
}

TEST(FinalImage, ScalesFromPixelsPerPointWithAFloorOfOne) {
    QImage white(40, 20, QImage::Format_RGBA8888_Premultiplied);
    white.fill(Qt::white);
    platform::Image img(white, platform::Size(0, 0));
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(0, 0, 1, 1), 0.1);
    box.style.fillEnabled = true;
    auto out = renderAnnotations(img, {box}, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pointSize(), platform::Size(0, 0));
    EXPECT_EQ(out->pixel(20, 10).g, 34);  // one point spans the whole image at scale 40 x 20
}

TEST(FinalImage, MosaicAfterAShapeRedactsTheShapeAndMagnifierOrderMatters) {
    auto img = testing::solidImage(100, 100, Qt::white);
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 40, 40), 8);
    auto mosaic =
        testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(0, 0, 60, 60), Type::pixelMosaic, 20);
    auto out = *renderAnnotations(img, {box, mosaic}, {});
    // The red frame is averaged into its cells: no pure red pixel remains.
    bool pureRed = false;
    for (int y = 40; y < 100; ++y)
        for (int x = 0; x < 60; ++x) pureRed |= out.pixel(x, y).g == 34;
    EXPECT_FALSE(pureRed);

    auto magnifier = testing::shape(CaptureAnnotationKind::magnifier, Rect(20, 20, 40, 40), 0);
    magnifier.magnifierShape = CaptureMagnifierShape::rectangle;
    auto first = *renderAnnotations(img, {magnifier, box}, {});
    auto second = *renderAnnotations(img, {box, magnifier}, {});
    // Enlarged after the frame, the magnifier shows the frame's pixels; before it, white only.
    EXPECT_GT(testing::differingPixels(first, second), 50);
}

TEST(RegionRender, ClipsStandardisesAndReportsStages) {
    auto img = testing::patternImage(200, 100, platform::Size(100, 50));
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 30, 20), 2);
    auto outside = renderRegion(img, {box}, {}, Rect(500, 500, 10, 10));
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->isNull());
    auto negative = renderRegion(img, {box}, {}, Rect(40, 30, -30, -20));
    auto positive = renderRegion(img, {box}, {}, Rect(10, 10, 30, 20));
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(negative->pixelWidth(), 60);
    EXPECT_EQ(testing::differingPixels(*negative, *positive), 0);

    for (Stage stage : {Stage::sourceCropCGImage, Stage::sourceCrop, Stage::sourceSampleContext,
                        Stage::sourceSampleImage, Stage::fullImage, Stage::annotationRegionSource,
                        Stage::annotationRegionContext, Stage::annotationRegionImage, Stage::finalCropCGImage,
                        Stage::finalCrop, Stage::finalSampleContext, Stage::finalSampleImage}) {
        auto thrown =
            renderRegion(img, {box}, {}, Rect(5, 5, 20, 20), {.throwing = true, .failingStage = stage});
        ASSERT_FALSE(thrown) << toString(stage);
        EXPECT_EQ(thrown.error().stage(), stage);
    }
}

// Without throwing, each failure falls back as documented: the whole input, the unannotated
// clip, or the annotated dependency region uncut.
TEST(RegionRender, FallbacksWithoutThrowing) {
    auto img = testing::patternImage(200, 100, platform::Size(100, 50));
    // A magnifier reads pixels around itself, so its dependency region is larger than the request.
    auto magnifier = testing::shape(CaptureAnnotationKind::magnifier, Rect(10, 10, 20, 20), 2);
    magnifier.magnifierShape = CaptureMagnifierShape::rectangle;
    const std::vector<CaptureAnnotation> list = {magnifier};
    const Rect request(12, 12, 10, 10);
    const Rect R = dependencyRegion(request, list, 100, 50).rect;
    ASSERT_NE(R, request);
    const auto plainClip = *img.cropped({24, 24, 20, 20});
    const auto annotatedR = *renderRegion(img, list, {}, R);
    ASSERT_GT(testing::differingPixels(*renderRegion(img, list, {}, request), plainClip), 0);
    enum class Expect { wholeInput, unannotatedClip, uncutRegion };
    struct Case {
        Stage stage;
        Expect expect;
    };
    for (auto [stage, expect] : {Case{Stage::sourceCropCGImage, Expect::wholeInput},
                                 {Stage::sourceSampleImage, Expect::wholeInput},
                                 {Stage::fullImage, Expect::wholeInput},
                                 {Stage::annotationRegionSource, Expect::unannotatedClip},
                                 {Stage::annotationRegionContext, Expect::unannotatedClip},
                                 {Stage::annotationRegionImage, Expect::unannotatedClip},
                                 {Stage::finalCrop, Expect::uncutRegion},
                                 {Stage::finalSampleImage, Expect::uncutRegion}}) {
        auto out = renderRegion(img, list, {}, request, {.failingStage = stage});
        ASSERT_TRUE(out) << toString(stage);
        switch (expect) {
            case Expect::wholeInput:
                EXPECT_TRUE(out->isSameImage(img)) << toString(stage);
                break;
            case Expect::unannotatedClip:
                EXPECT_EQ(testing::differingPixels(*out, plainClip), 0) << toString(stage);
                break;
            case Expect::uncutRegion:
                EXPECT_EQ(testing::differingPixels(*out, annotatedR), 0) << toString(stage);
                break;
        }
    }
}

// With a mosaic or blur in the list no failure may fall back to pixels drawn without it.
TEST(RegionRender, RedactionsFailClosedWithoutThrowing) {
    auto img = testing::patternImage(200, 100, platform::Size(100, 50));
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(10, 10, 30, 20), 2);
    auto mosaic = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(60, 10, 30, 30),
                                     Type::pixelMosaic, 6);
    for (Stage stage : {Stage::sourceCropCGImage, Stage::sourceCrop, Stage::sourceSampleContext,
                        Stage::sourceSampleImage, Stage::fullImage, Stage::annotationRegionSource,
                        Stage::annotationRegionContext, Stage::annotationRegionImage, Stage::finalCropCGImage,
                        Stage::finalCrop, Stage::finalSampleContext, Stage::finalSampleImage}) {
        // The request need not contain the redaction: a whole-image fallback would still show it.
        auto out = renderRegion(img, {box, mosaic}, {}, Rect(5, 5, 20, 20), {.failingStage = stage});
        ASSERT_FALSE(out) << toString(stage);
        EXPECT_EQ(out.error().stage(), stage);
    }
    EXPECT_TRUE(renderRegion(img, {box, mosaic}, {}, Rect(5, 5, 20, 20)));
}

TEST(RegionRender, RedactionWidthsAreMadeSafe) {
    auto img = testing::patternImage(200, 200);
    struct Case {
        double width;
        double drawn;
    };
    for (auto [width, drawn] : {Case{INFINITY, 64}, {NAN, 64}, {1000, 512}, {-3, 0}}) {
        CaptureAnnotation stroke;
        stroke.kind = CaptureAnnotationKind::mosaicStroke;
        stroke.mosaicStroke = CaptureMosaicStroke{{{20, 100}, {180, 100}}};
        stroke.mosaicRedaction = CaptureMosaicRedaction{Type::pixelMosaic, 4};
        stroke.style.strokeWidth = width;
        CaptureAnnotation expected = stroke;
        expected.style.strokeWidth = drawn;
        auto region = renderRegion(img, {stroke}, {}, Rect(0, 0, 200, 200));
        auto reference = renderAnnotations(img, {expected.flippedVertically(200)}, {});
        ASSERT_TRUE(region && reference);
        EXPECT_EQ(testing::differingPixels(*region, *reference), 0) << width;
    }
}

TEST(RegionRender, AMagnifierDrawsFromSourcePixelsOutsideTheRequest) {
    auto img = testing::patternImage(300, 300);
    auto magnifier = testing::shape(CaptureAnnotationKind::magnifier, Rect(100, 100, 100, 100), 0);
    magnifier.magnifierShape = CaptureMagnifierShape::rectangle;
    auto whole = *renderAnnotations(img, {magnifier.flippedVertically(300)}, {});
    auto part = renderRegion(img, {magnifier}, {}, Rect(100, 100, 20, 20));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->pixelWidth(), 20);
    EXPECT_EQ(testing::differingPixels(*part, *whole.cropped({100, 100, 20, 20})), 0);
}

TEST(StripRender, EqualsTheOnePassRenderPixelForPixel) {
    auto img = testing::patternImage(300, 1100, platform::Size(150, 550));
    auto list = everyKind();
    // The first text drawn in a process after a watermark's first use rasterises a little
    // differently (a font engine set up on first use); warm up so that only seams are compared.
    (void)render(img, flipped(list, 550), {});
    auto onePass = render(img, flipped(list, 550), {});
    auto strips = renderInStrips(img, list, {});
    ASSERT_TRUE(onePass && strips);
    EXPECT_EQ(strips->pointSize(), platform::Size(150, 550));
    EXPECT_EQ(testing::differingPixels(*strips, *onePass), 0);
    testing::savePicture(*onePass, "final_every_kind");
    testing::savePicture(*strips, "final_every_kind_strips");

    // With an eraser mask across the seam too.
    EraserMask m;
    m.rect = Rect(0, 240, 150, 30);
    m.affectedAnnotationIDs = {list[2].id, list[8].id};
    std::vector<EraserMask> masks = {m}, flippedMasks = {m};
    flippedMasks[0].rect = Rect(0, 550 - 270, 150, 30);
    auto masked = renderInStrips(img, list, masks);
    auto maskedOnePass = render(img, flipped(list, 550), flippedMasks);
    ASSERT_TRUE(masked && maskedOnePass);
    EXPECT_EQ(testing::differingPixels(*masked, *maskedOnePass), 0);
}

// Redactions are mosaicked and blurred beside the list's drawing and drawn in their turn; the
// picture must be the one drawn strictly in order (an eraser mask that erases nothing sends
// the list down the in-order path), with redactions over redactions, over and under vector
// annotations, side by side, under a magnifier, and cut by the image's edge.
TEST(FinalImage, RedactionsWorkedOnAsideEqualTheListDrawnInOrder) {
    using Kind = CaptureAnnotationKind;
    // Large enough (about 3 megapixels) for the redactions to be worked on aside.
    auto img = testing::patternImage(900, 3300, platform::Size(150, 550));
    std::vector<CaptureAnnotation> list = everyKind();
    auto add = [&](CaptureAnnotation a) { list.push_back(std::move(a)); };
    add(testing::redaction(Kind::mosaicRectangle, Rect(5, 5, 50, 40), Type::gaussianBlur, 6));
    add(testing::redaction(Kind::mosaicRectangle, Rect(30, 20, 50, 40), Type::pixelMosaic, 5));
    add(testing::shape(Kind::rectangle, Rect(40, 30, 30, 30), 4));
    add(testing::redaction(Kind::mosaicRectangle, Rect(35, 25, 20, 50), Type::gaussianBlur, 3));
    add(testing::redaction(Kind::mosaicRectangle, Rect(100, 100, 40, 30), Type::pixelMosaic, 8));
    add(testing::redaction(Kind::mosaicRectangle, Rect(100, 150, 40, 30), Type::gaussianBlur, 8));
    add(testing::arrow({90, 90}, {145, 190}, CaptureArrowType::none, CaptureArrowType::normal, 3));
    auto rotated = testing::redaction(Kind::mosaicRectangle, Rect(120, 500, 60, 80), Type::gaussianBlur, 9);
    rotated.rotationAngle = 0.4;
    add(rotated);
    auto lens = testing::shape(Kind::magnifier, Rect(95, 95, 40, 40), 2);
    lens.magnifierZoom = 2;
    add(lens);
    add(testing::redaction(Kind::mosaicRectangle, Rect(60, 400, 30, 30), Type::pixelMosaic, 4));

    const auto flippedList = flipped(list, 550);
    EraserMask none;
    none.rect = Rect(0, 0, 1, 1);
    (void)render(img, flippedList, {});  // warm up the font engine (see the strip test)
    auto aside = render(img, flippedList, {});
    auto inOrder = render(img, flippedList, {none});
    ASSERT_TRUE(aside && inOrder);
    EXPECT_EQ(testing::differingPixels(*aside, *inOrder), 0);
    testing::savePicture(*aside, "final_redactions_aside");
}

// Vector annotations are drawn on worker threads beside the list thread: a crowd of them that
// overlap one another, texts, number marks and redactions in every order must still give the
// picture drawn strictly in order.
TEST(FinalImage, VectorsDrawnAsideEqualTheListDrawnInOrder) {
    using Kind = CaptureAnnotationKind;
    auto img = testing::patternImage(1200, 1800, platform::Size(600, 900));
    std::vector<CaptureAnnotation> list;
    for (int i = 0; i < 60; ++i) {
        // Neighbours overlap: each step moves less than an annotation's size.
        const double x = 20 + (i * 37) % 480, y = 20 + (i * 53) % 780;
        switch (i % 8) {
            case 0: {
                auto box = testing::shape(Kind::rectangle, Rect(x, y, 90, 60), 1 + i % 5);
                box.style.cornerRadius = i % 3 * 5;
                box.style.fillColor = platform::Color{0.2, 0.4, 0.9, 0.35};
                list.push_back(box);
                break;
            }
            case 1: {
                auto ellipse = testing::shape(Kind::ellipse, Rect(x, y, 80, 70), 3);
                ellipse.style.strokePattern =
                    i % 2 ? CaptureStrokePattern::sketchDashed : CaptureStrokePattern::dashLong;
                list.push_back(ellipse);
                break;
            }
            case 2:
                list.push_back(testing::arrow({x, y}, {x + 100, y + 70}, CaptureArrowType::dot,
                                              CaptureArrowType::solidArrow, 4));
                break;
            case 3: {
                CaptureAnnotation brush;
                brush.kind = Kind::brush;
                brush.brushPath =
                    CaptureBrushPath{{{x, y}, {x + 30, y + 40}, {x + 60, y + 10}, {x + 90, y + 50}}};
                brush.style.strokeWidth = 6;
                brush.style.strokeColor = {0.1, 0.8, 0.2, 0.6};
                list.push_back(brush);
                break;
            }
            case 4: {
                CaptureAnnotation marker;
                marker.kind = Kind::marker;
                marker.markerLine = CaptureMarkerLine{{x, y}, {x + 110, y + 8}};
                marker.style.strokeWidth = 14;
                list.push_back(marker);
                break;
            }
            case 5: {
                auto text = testing::shape(Kind::text, Rect(x, y, 120, 40), 3);
                text.text = "Crowd " + std::to_string(i);
                text.style.textSize = 16;
                list.push_back(text);
                break;
            }
            case 6: {
                auto number = testing::shape(Kind::numberSequence, Rect(x, y, 28, 28), 3);
                number.numberMarkType = CaptureNumberMarkType::number;
                number.numberSequenceIndex = i;
                list.push_back(number);
                break;
            }
            case 7:
                list.push_back(testing::redaction(Kind::mosaicRectangle, Rect(x, y, 70, 50),
                                                  i % 16 == 7 ? Type::pixelMosaic : Type::gaussianBlur, 6));
                break;
        }
    }
    const auto flippedList = flipped(list, 900);
    EraserMask none;
    none.rect = Rect(0, 0, 1, 1);
    (void)render(img, flippedList, {});  // warm up the font engine (see the strip test)
    auto inOrder = render(img, flippedList, {none});
    ASSERT_TRUE(inOrder);
    for (int run = 0; run < 3; ++run) {
        auto aside = render(img, flippedList, {});
        ASSERT_TRUE(aside);
        EXPECT_EQ(testing::differingPixels(*aside, *inOrder), 0) << "run " << run;
    }
}

// A large render's memory is kept for the next one: a render into it shows only its own
// picture, the same as one into fresh memory, and a new transparent bitmap starts transparent
// even when it takes that memory.
TEST(FinalImage, ARenderIntoAnEarlierOnesMemoryShowsOnlyItsOwnPicture) {
    const Rect boxRect(40, 40, 100, 80);
    auto box = testing::shape(CaptureAnnotationKind::rectangle, boxRect, 4);
    auto first = testing::solidImage(2048, 1100, Qt::red);
    auto second = testing::patternImage(2048, 1100);
    (void)render(first, {box}, {});  // released at once: its memory is kept
    auto intoKept = render(second, {box}, {});
    auto intoFresh = render(second, {box}, {});  // the kept memory is in use by the one above
    ASSERT_TRUE(intoKept && intoFresh);
    EXPECT_EQ(testing::differingPixels(*intoKept, *intoFresh), 0);
    // The box is near the bottom (y up): the rows above it are the second picture's own.
    const platform::PixelRect above{0, 0, 2048, 900};
    EXPECT_EQ(testing::differingPixels(*intoKept->cropped(above), *second.cropped(above)), 0);

    (void)render(first, {box}, {});
    auto blank = platform::BitmapContext::create(2048, 1100);
    ASSERT_TRUE(blank);
    const platform::Image empty = (*blank)->takeImage({});
    EXPECT_EQ(testing::differingPixels(empty, testing::solidImage(2048, 1100, Qt::transparent)), 0);
}

TEST(StripRender, StagesAndEmptyLists) {
    auto img = testing::patternImage(60, 1000);
    EXPECT_TRUE(renderInStrips(img, {}, {})->isSameImage(img));
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(5, 5, 20, 20));
    for (Stage stage : {Stage::sourceImage, Stage::outputContext, Stage::tileImage, Stage::finalImage,
                        Stage::sourceCrop, Stage::annotationRegionContext, Stage::finalSampleImage}) {
        auto r = renderInStrips(img, {box}, {}, {.failingStage = stage});
        ASSERT_FALSE(r) << toString(stage);
        EXPECT_EQ(r.error().stage(), stage);
    }
    EXPECT_EQ(renderInStrips(platform::Image(), {box}, {}).error().stage(), Stage::sourceImage);
}

// The output may be as large as any image (a 2560 x 110000 long capture is over 1 GiB); shown
// here with a small limit put in its place.
TEST(StripRender, TheOutputMayBeAsLargeAsAnImage) {
    EXPECT_EQ(StripOptions{}.maxOutputBytes, platform::Image::kMaximumBytes);
    auto img = testing::patternImage(64, 1000);
    auto box = testing::shape(CaptureAnnotationKind::rectangle, Rect(5, 5, 20, 20));
    const int64_t bytes = 64 * 1000 * 4;
    EXPECT_TRUE(renderInStrips(img, {box}, {}, {.failingStage = std::nullopt, .maxOutputBytes = bytes}));
    auto refused =
        renderInStrips(img, {box}, {}, {.failingStage = std::nullopt, .maxOutputBytes = bytes - 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().stage(), Stage::outputContext);
}

}  // namespace
}  // namespace tarnix
