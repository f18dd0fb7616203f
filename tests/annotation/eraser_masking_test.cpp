/*
 * Draws short annotation lists over a known background with eraser masks and compares the
 * resulting pixels. Each test builds its annotations first, since a mask names its targets by
 * their ids, then passes list and masks to drawList and reads the image back. Expected pixels come
 * from a second drawing without the mask or the annotation, from the bare background, or from flat
 * colours. Rects are in points with y up, while pixel rows count from the top.
 */
#include "annotation/eraser_masking.h"

#include <gtest/gtest.h>

#include "rendering_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;
using platform::Rect;

platform::Image drawList(const platform::Image& bg, const std::vector<CaptureAnnotation>& list,
                         const std::vector<EraserMask>& masks, double scale) {
    // The canvas matches the background's pixel size and interpolation is off, so background
    // pixels can be compared exactly.
    auto ctx = platform::BitmapContext::create(bg.pixelWidth(), bg.pixelHeight());
    EXPECT_TRUE(ctx);
    (*ctx)->context().setInterpolation(false);
    (*ctx)->context().drawImage(bg, Rect(0, 0, bg.pixelWidth(), bg.pixelHeight()));
    // The scale applies to annotations and masks but not to the background: at scale 2 a 100-pixel
    // image spans 50 points.
    drawAnnotations(list, masks, **ctx, bg, scale, scale, 0, 0);
    return (*ctx)->makeImage();
}

EraserMask mask(Rect rect, std::initializer_list<platform::Uuid> ids) {
    EraserMask m;
    m.rect = rect;
    m.affectedAnnotationIDs = ids;
    return m;
}

// The outline takes the fill's colour, so one colour value is enough to check a pixel of the box.
CaptureAnnotation filledBox(Rect r, platform::Color c) {
    auto a = testing::shape(CaptureAnnotationKind::rectangle, r, 1);
    a.style.fillEnabled = true;
    a.style.fillColor = c;
    a.style.strokeColor = c;
    return a;
}

TEST(EraserMasking, RemovesOnlyTheListedAnnotationInsideTheMask) {
    auto bg = testing::patternImage(200, 100);
    auto box = filledBox(Rect(20, 20, 160, 60), {0, 0, 1, 1});
    auto line = testing::arrow({10, 50}, {190, 50}, CaptureArrowType::none, CaptureArrowType::normal, 6);
    // The box lies under this mask too but is not listed, so it must survive where the line is
    // erased.
    auto m = mask(Rect(80, 30, 40, 40), {line.id});
    auto withMask = drawList(bg, {box, line}, {m}, 1);
    auto boxOnly = drawList(bg, {box}, {}, 1);
    auto unmasked = drawList(bg, {box, line}, {}, 1);
    // Inside the mask (shrunk by the one-point margin and anti-aliasing) the arrow is gone.
    EXPECT_EQ(
        testing::differingPixels(*withMask.cropped({82, 32, 36, 36}), *boxOnly.cropped({82, 32, 36, 36})), 0);
    // Outside it everything is as without the mask.
    EXPECT_EQ(
        testing::differingPixels(*withMask.cropped({0, 0, 75, 100}), *unmasked.cropped({0, 0, 75, 100})), 0);
    testing::savePicture(withMask, "eraser_arrow_over_box");

    // Masks that list nothing drawn change nothing.
    for (const auto& other :
         {mask(Rect(0, 0, 200, 100), {}), mask(Rect(0, 0, 200, 100), {platform::Uuid::random()})})
        EXPECT_EQ(testing::differingPixels(drawList(bg, {box, line}, {other}, 1), unmasked), 0);
}

TEST(EraserMasking, ClearsTheMaskPlusOnePointAtTheScale) {
    // A 10 x 10-point mask at scale 2 clears 24 x 24 pixels of the annotation.
    auto bg = testing::solidImage(100, 100, Qt::white);
    auto box = filledBox(Rect(0, 0, 50, 50), {0, 0, 0, 1});
    auto img = drawList(bg, {box}, {mask(Rect(20, 20, 10, 10), {box.id})}, 2);
    int cleared = 0;
    // The mask grows to 19..31 points, which is pixels 38..62 at scale 2. The image's rim is left
    // out so that the box's own edge cannot add to the count.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (img.pixel(x, y).r == 255 && x > 5 && x < 95 && y > 5 && y < 95) ++cleared;
    EXPECT_EQ(cleared, 24 * 24);
}

TEST(EraserMasking, TwoMasksTwoAnnotationsAndLaterAnnotationsStay) {
    auto bg = testing::solidImage(120, 60, Qt::white);
    auto a = filledBox(Rect(0, 0, 60, 60), {1, 0, 0, 1});
    auto b = filledBox(Rect(60, 0, 60, 60), {0, 1, 0, 1});
    auto later = filledBox(Rect(0, 0, 120, 10), {0, 0, 1, 1});
    // The second mask spans x 40 to 80, across the border at 60 where the two boxes meet, so it
    // must erase a part of each.
    auto img = drawList(bg, {a, b, later},
                        {mask(Rect(10, 20, 10, 10), {a.id}), mask(Rect(40, 40, 40, 10), {a.id, b.id})}, 1);
    EXPECT_EQ(img.pixel(15, 60 - 25), (platform::RGBA8{255, 255, 255, 255}));  // a, first mask
    EXPECT_EQ(img.pixel(50, 60 - 45), (platform::RGBA8{255, 255, 255, 255}));  // a, second mask
    EXPECT_EQ(img.pixel(70, 60 - 45), (platform::RGBA8{255, 255, 255, 255}));  // b, second mask
    EXPECT_EQ(img.pixel(90, 60 - 25), (platform::RGBA8{0, 255, 0, 255}));      // b elsewhere
    EXPECT_EQ(img.pixel(70, 60 - 5), (platform::RGBA8{0, 0, 255, 255}));       // later, not listed
}

TEST(EraserMasking, AMaskedBlurShowsTheUnblurredCanvas) {
    auto bg = testing::patternImage(100, 100);
    auto blur = testing::redaction(CaptureAnnotationKind::mosaicRectangle, Rect(10, 10, 80, 80),
                                   CaptureMosaicRedactionType::gaussianBlur, 6);
    auto img = drawList(bg, {blur}, {mask(Rect(40, 40, 20, 20), {blur.id})}, 1);
    EXPECT_EQ(testing::differingPixels(*img.cropped({42, 42, 16, 16}), *bg.cropped({42, 42, 16, 16})), 0);
    // A patch under the blur but outside the mask must differ from the background; otherwise a
    // blur that drew nothing would pass the check above.
    EXPECT_GT(testing::differingPixels(*img.cropped({15, 15, 20, 20}), *bg.cropped({15, 15, 20, 20})), 100);
}

}  // namespace
}  // namespace tarnix
