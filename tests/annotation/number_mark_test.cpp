/*
 * Checks the numbered, check and cross marks: the conversion between text size and badge diameter,
 * the text and its font size and colour, and the drawn pixels. The sizing and text tests call the
 * helpers with plain values. The drawing tests render marks onto an initially clear bitmap and
 * probe alpha and colour at chosen points. Annotation rectangles are multiplied by the scale
 * passed to the draw call and count y from the bottom, whereas image rows count from the top.
 */
#include "annotation/number_mark.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/drawing/bitmap_context.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using tarnix::testing::savePicture;

using namespace CaptureAnnotationRenderer;

// Pixels whose alpha is above the threshold, as a bounding box (x, y from the top-left).
QRect inkBounds(const QImage& image, int alphaThreshold = 0) {
    // The box starts out null, and uniting a null QRect with another returns the other one. An
    // image without ink therefore yields an empty box, which callers must rule out before using
    // its centre.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > alphaThreshold) box = box.united(QRect(x, y, 1, 1));
        }
    }
    return box;
}

CaptureAnnotation mark(platform::Rect rect, std::optional<CaptureNumberMarkType> type = std::nullopt) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::numberSequence;
    a.rect = rect;
    a.numberMarkType = type;
    return a;
}

TEST(NumberMarkSizing, DiameterForTextSize) {
    // Sizes are held between 1 and 72, so 0 gives 15 and 100 gives 221. Sizes 12 to 14 share the
    // diameter 47.
    const std::pair<double, double> cases[] = {{0, 15},  {1, 15},   {10, 41},   {11, 44}, {13, 47},
                                               {18, 62}, {72, 221}, {100, 221}, {12, 47}, {14, 47}};
    for (auto [size, diameter] : cases) EXPECT_NEAR(numberMarkDiameter(size), diameter, 1e-9) << size;
}

TEST(NumberMarkSizing, TextSizeForDiameterAndBack) {
    // Three sizes share 47, and the way back picks the smallest.
    EXPECT_EQ(textSizeForNumberMarkDiameter(47), 12);
    // The diameter 50 lies 3 above 47 on a stretch that gains 7 over two points, so the result is
    // 14 + 2 * 3 / 7, about 14.86.
    EXPECT_NEAR(textSizeForNumberMarkDiameter(50), 14 + 2.0 * 3 / 7, 1e-9);
    EXPECT_EQ(textSizeForNumberMarkDiameter(10), 1);
    EXPECT_EQ(textSizeForNumberMarkDiameter(300), 72);
    EXPECT_NEAR(numberMarkDiameter(textSizeForNumberMarkDiameter(50)), 50, 1e-9);
    for (const auto& [size, diameter] : numberMarkSizeTable) {
        // Size 14 cannot survive the round trip, because its diameter of 47 maps back to 12.
        if (size != 14) {
            EXPECT_EQ(textSizeForNumberMarkDiameter(diameter), size);
        }
    }
}

TEST(NumberMarkText, IndexIsClampedAndDisplayTextWins) {
    CaptureAnnotation a = mark({0, 0, 30, 30});
    const std::pair<std::optional<int>, const char*> cases[] = {
        {1000, "999"}, {0, "1"}, {-5, "1"}, {std::nullopt, "1"}, {42, "42"}};
    for (const auto& [index, text] : cases) {
        a.numberSequenceIndex = index;
        EXPECT_EQ(numberMarkText(a), text);
    }
    // The index is still 42 from the last case, so an empty result proves that the display text
    // takes precedence even when it has no characters.
    a.numberDisplayText = "";
    EXPECT_EQ(numberMarkText(a), "") << "shown verbatim, even when empty";
    a.numberDisplayText = "A";
    EXPECT_EQ(numberMarkText(a), "A");
}

TEST(NumberMarkFont, ShrinksByWholePointsUntilTheTextFits) {
    const double size = numberMarkFontSize("8", 30);
    // The search starts at 0.72 of the diameter: 30 * 0.72 = 21.6.
    EXPECT_LE(size, 21.6);
    EXPECT_NEAR(std::fmod(21.6 - size, 1.0), 0, 1e-9) << "steps are whole points from 21.6";
    const double wide = numberMarkFontSize("888", 30);
    EXPECT_LT(wide, size) << "three digits need a smaller font than one";
    // The starting size would be 5 * 0.72 = 3.6, so the lower limit of 6 applies.
    EXPECT_EQ(numberMarkFontSize("1", 5), 6);
}

TEST(NumberMarkColor, ContrastsWithTheBadge) {
    // Light badges get a slightly translucent black, while the red and blue ones below get white.
    EXPECT_EQ(numberMarkTextColor(platform::Color::rgba(1, 0.9, 0.1)), platform::Color::rgba(0, 0, 0, 0.86));
    EXPECT_EQ(numberMarkTextColor(platform::Color::rgba(0.96, 0.13, 0.18)), platform::Color::white());
    EXPECT_EQ(numberMarkTextColor(platform::Color::rgba(0, 0, 1)), platform::Color::white());
}

TEST(NumberMarkDrawing, BadgeCheckAndCross) {
    auto bitmap = platform::BitmapContext::create(240, 100);
    ASSERT_TRUE(bitmap);
    auto& ctx = (*bitmap)->context();
    CaptureAnnotation badge = mark({5, 5, 40, 40});
    badge.numberSequenceIndex = 7;
    drawNumberMark(badge, ctx, 2, 2);
    CaptureAnnotation yellow = mark({50, 5, 20, 20});
    yellow.style.strokeColor = platform::Color::rgba(1, 0.85, 0);
    yellow.numberSequenceIndex = 123;
    drawNumberMark(yellow, ctx, 1, 1);
    drawNumberMark(mark({80, 30, 40, 20}, CaptureNumberMarkType::check), ctx, 1, 1);
    drawNumberMark(mark({80, 5, 40, 20}, CaptureNumberMarkType::cross), ctx, 1, 1);
    const QImage image = (*bitmap)->bitmap().copy();
    savePicture(image, "number_marks");

    // The badge is a filled circle: its centre region shows white digits on red, its corners
    // stay clear.
    EXPECT_EQ(qAlpha(image.pixel(12, 100 - 12)), 0);
    // Scale 2 puts the badge on pixels 10 to 90 with its centre at (50, 50). Row 15 is 35 above
    // the centre, inside the radius of 40 but clear of the digit.
    const QRgb rim = image.pixel(50, 100 - 85);
    EXPECT_GT(qRed(rim), 200);
    EXPECT_LT(qGreen(rim), 80);
    bool white = false;
    // Green separates white from the red badge. The yellow badge also has high green, but it
    // occupies rows 75 to 95 and stays out of this search.
    for (int y = 30; y < 70 && !white; ++y)
        for (int x = 35; x < 65 && !white; ++x) white = qGreen(image.pixel(x, y)) > 200;
    EXPECT_TRUE(white) << "the number is white on a red badge";
}

TEST(NumberMarkDrawing, CheckMarkHasNoBadgeAndIsCentred) {
    auto bitmap = platform::BitmapContext::create(100, 60);
    ASSERT_TRUE(bitmap);
    CaptureAnnotation check = mark({5, 5, 40, 20}, CaptureNumberMarkType::check);
    drawNumberMark(check, (*bitmap)->context(), 2, 2);
    const QImage image = (*bitmap)->bitmap().copy();
    savePicture(image, "number_mark_check");
    // The threshold of 40 leaves out faint antialiased pixels, which would widen the box.
    const QRect ink = inkBounds(image, 40);
    ASSERT_FALSE(ink.isEmpty());
    // The glyph of a 40-pixel font is far smaller than the 80 x 40 box: no badge was filled.
    EXPECT_LT(ink.width(), 40);
    // The box covers pixels 10 to 90 by 10 to 50, so its centre is (50, 30). The tolerances leave
    // room for the glyph's own shape.
    EXPECT_NEAR(ink.center().x(), 50, 6);
    EXPECT_NEAR(ink.center().y(), 30, 8);
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
}

TEST(NumberMarkDrawing, AnyKindWithAMarkTypeIsDrawnAsAMark) {
    auto bitmap = platform::BitmapContext::create(60, 60);
    ASSERT_TRUE(bitmap);
    CaptureAnnotation a = mark({0, 0, 60, 60}, CaptureNumberMarkType::number);
    a.kind = CaptureAnnotationKind::rectangle;
    drawNumberMark(a, (*bitmap)->context(), 1, 1);
    // This point is 22 above the centre of a badge of radius 30, so it is opaque when the badge is
    // filled, although the kind says rectangle.
    EXPECT_GT(qAlpha((*bitmap)->bitmap().pixel(30, 8)), 200);
}

}  // namespace
}  // namespace tarnix
