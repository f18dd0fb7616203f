/*
 * Checks how a magnifier picks its zoom and its source and destination rectangles, then checks the
 * pixels it paints. The geometry tests compare rectangles computed from plain numbers. The drawing
 * tests paint a striped image onto a fresh canvas, draw the magnifier over it from the same image,
 * and read single pixels back. Annotation rectangles count y upwards from the bottom, while QImage
 * rows count from the top, so pixel reads are written as 200 minus a height.
 */
#include "annotation/magnifier.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>

#include "platform/drawing/bitmap_context.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using tarnix::testing::savePicture;

using namespace CaptureAnnotationRenderer;
using platform::Rect;

TEST(MagnifierZoom, SnapsToTheNearestStep) {
    // Halfway values go to the lower step: 1.75 gives 1.5, 2.5 gives 2 and 3.5 gives 3. Values
    // outside the range end at 1.5 or 4, and NAN falls back to 1.5.
    const std::pair<double, double> cases[] = {{1.75, 1.5}, {2.5, 2}, {3.5, 3}, {10, 4},   {0, 1.5},
                                               {-3, 1.5},   {2, 2},   {3.2, 3}, {NAN, 1.5}};
    for (auto [zoom, step] : cases) EXPECT_EQ(magnifierZoomStep(zoom), step) << zoom;
}

TEST(MagnifierGeometry, CentredFrameShiftsTheSourceAndLiftsTheDestination) {
    const auto g = magnifierGeometry({400, 400, 100, 100}, 2, {0, 0, 1000, 1000}, 12, 3);
    ASSERT_TRUE(g);
    // A 100-wide frame at zoom 2 needs 50 source units. Centred on 450 they would start at 425;
    // the shift of 12 is divided by the zoom, so 425 - 6 = 419. The lift of 3 is not divided and
    // moves the destination from 400 to 403.
    EXPECT_EQ(g->source, Rect(419, 425, 50, 50)) << "50 x 50 centred on the frame, 6 to the left";
    EXPECT_EQ(g->destination, Rect(400, 403, 100, 100));
}

TEST(MagnifierGeometry, EdgesOfTheCanvas) {
    // Touching the left edge: the centred source, no shift.
    auto g = magnifierGeometry({0, 400, 100, 100}, 2, {0, 0, 1000, 1000}, 12, 3);
    ASSERT_TRUE(g);
    // The centre is 50, so the source starts at 50 - 25 = 25. The shifted value, 19, would still
    // lie on the canvas, so this is a separate rule for frames at the edge and not a clamp.
    EXPECT_EQ(g->source.minX(), 25);

    // Hanging over the right edge: the source is cut at the edge and its enlargement is aligned
    // with the right edge of the frame's visible part.
    g = magnifierGeometry({950, 400, 100, 100}, 2, {0, 0, 1000, 1000}, 12, 3);
    ASSERT_TRUE(g);
    // The centred source spans 975 to 1025 and is cut at 1000, leaving 25 units. Doubled they fill
    // 50, exactly the visible part from 950 to 1000.
    EXPECT_EQ(g->source, Rect(975, 425, 25, 50));
    EXPECT_EQ(g->destination, Rect(950, 403, 50, 100));

    // Hanging below the bottom edge.
    g = magnifierGeometry({400, -50, 100, 100}, 2, {0, 0, 1000, 1000}, 0, 0);
    ASSERT_TRUE(g);
    // The source spans -25 to 25 vertically and keeps 0 to 25, which enlarges to the visible
    // height of 50.
    EXPECT_EQ(g->source, Rect(425, 0, 50, 25));
    EXPECT_EQ(g->destination, Rect(400, 0, 100, 50));
}

TEST(MagnifierGeometry, NothingForEmptyFramesOrSourcesOutsideTheBounds) {
    EXPECT_FALSE(magnifierGeometry({10, 10, 0, 100}, 2, {0, 0, 1000, 1000}, 12, 3));
    EXPECT_FALSE(magnifierGeometry({10, 10, 100, -5}, 2, {0, 0, 1000, 1000}, 12, 3));
    EXPECT_FALSE(magnifierGeometry({2000, 2000, 100, 100}, 2, {0, 0, 1000, 1000}, 12, 3));
}

// A canvas of vertical stripes: column x is red when (x / 4) is even, blue otherwise.
platform::Image stripes(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    // Rows are identical, so the colour read at a pixel depends on its column alone.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, (x / 4) % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    return platform::Image(image);
}

std::unique_ptr<platform::BitmapContext> canvasWith(const platform::Image& image) {
    auto bitmap = platform::BitmapContext::create(image.pixelWidth(), image.pixelHeight());
    if (!bitmap) return nullptr;
    (*bitmap)->context().drawImage(image, Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    // The bitmap is move-only and sits inside the result of create, so it has to be moved out
    // explicitly.
    return std::move(*bitmap);
}

TEST(MagnifierDrawing, EnlargesTheSourcePixelsWithoutSmoothing) {
    const platform::Image source = stripes(200, 200);
    auto canvas = canvasWith(source);
    ASSERT_TRUE(canvas);
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::magnifier;
    a.rect = {50, 50, 100, 100};
    a.magnifierZoom = 2;
    // Without a border, the outermost columns 50 and 149 also show magnified pixels and can be
    // compared below.
    a.style.strokeWidth = 0;
    drawMagnifier(a, canvas->context(), source, 1, 1, 0, 0, 200, 200);
    const QImage out = canvas->bitmap().copy();
    savePicture(out, "magnifier_rectangle_no_border");

    // Source (69, 75, 50, 50) lands on (50, 53, 100, 100): destination pixel column x shows
    // source column 69 + (x - 50) / 2, so stripes are 8 wide, and pixels stay pure colours.
    for (int x = 50; x < 150; ++x) {
        const int sourceX = 69 + (x - 50) / 2;
        // For example x = 50 to 55 reads source columns 69 to 71, which are blue, and x = 56 reads
        // column 72, the start of a red stripe.
        const QRgb expected = (sourceX / 4) % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
        EXPECT_EQ(out.pixel(x, 200 - 100), expected) << x;
    }
    // The lowest 3 pixels of the frame keep the canvas as it was.
    for (int x = 50; x < 150; ++x) EXPECT_EQ(out.pixel(x, 200 - 51), source.qimage().pixel(x, 200 - 51)) << x;
}

TEST(MagnifierDrawing, CircleWithBorderAndZeroWidthFrame) {
    const platform::Image source = stripes(200, 200);
    auto canvas = canvasWith(source);
    ASSERT_TRUE(canvas);
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::magnifier;
    a.rect = {25, 25, 50, 50};
    a.magnifierShape = CaptureMagnifierShape::circle;
    a.magnifierZoom = 3;
    a.style.strokeWidth = 2;
    a.style.strokeColor = platform::Color::rgba(0, 1, 0);
    drawMagnifier(a, canvas->context(), source, 2, 2, 0, 0, 200, 200);
    const QImage out = canvas->bitmap().copy();
    savePicture(out, "magnifier_circle_border");
    // At scale 2 the frame covers pixels 50 to 150, a circle of radius 50 around (100, 100). This
    // pixel is about 68 away from the centre.
    EXPECT_EQ(out.pixel(52, 200 - 52), source.qimage().pixel(52, 200 - 52)) << "outside the circle";
    EXPECT_EQ(out.pixel(100, 200 - 52), qRgb(0, 255, 0)) << "border at the bottom of the circle";

    auto untouched = canvasWith(source);
    a.rect = {25, 25, 0, 50};
    drawMagnifier(a, untouched->context(), source, 2, 2, 0, 0, 200, 200);
    EXPECT_EQ(untouched->bitmap(), source.qimage()) << "a zero-width frame draws nothing, not even a border";
}

TEST(MagnifierDrawing, OffsetContextMatchesTheWholeCanvas) {
    const platform::Image source = stripes(200, 200);
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::magnifier;
    a.rect = {60, 60, 80, 60};
    a.style.strokeWidth = 1;
    auto whole = canvasWith(source);
    drawMagnifier(a, whole->context(), source, 1, 1, 0, 0, 200, 200);

    // The part (40, 40, 120, 120) of the canvas, drawn on its own with the offset.
    const platform::Image part = *source.cropped({40, 40, 120, 120});
    // The crop leaves 40 pixels on every side of the 200 x 200 canvas, so the same numbers
    // describe it whether y counts from the top or the bottom.
    auto region = canvasWith(part);
    CaptureAnnotation moved = a.offsetBy(-40, -40);
    // The annotation moves by -40 while the offset of 40 and the full canvas size are passed
    // along, so edge rules still refer to the whole canvas and not to the part.
    drawMagnifier(moved, region->context(), part, 1, 1, 40, 40, 200, 200);
    const QImage expected = whole->bitmap().copy(40, 40, 120, 120);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) differing += region->bitmap().pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace tarnix
