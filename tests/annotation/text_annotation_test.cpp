/*
 * Checks how a text annotation's style turns into a font, colours, insets and frame sizes, and
 * then what is really drawn. The drawing tests build an annotation with textAnnotation, render it
 * with drawText into a new bitmap and measure the alpha channel with textInkBounds. Annotation
 * rects have y pointing up, while QImage rows count from the top, so expected positions have to be
 * converted. Some tests also save their picture for a person to look at.
 */
#include "annotation/text_annotation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/drawing/bitmap_context.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using tarnix::testing::savePicture;

using namespace CaptureAnnotationRenderer;
using platform::Rect;
using platform::Size;

// Joins a one-pixel rectangle for each pixel whose alpha is above the threshold. The default of 60
// skips faint anti-aliased edges; a picture without ink gives an empty rectangle.
QRect textInkBounds(const QImage& image, int alphaThreshold = 60) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alphaThreshold) box = box.united(QRect(x, y, 1, 1));
    return box;
}

CaptureAnnotationStyle outlined(double width) {
    CaptureAnnotationStyle s;
    s.textOutlineEnabled = true;
    s.textOutlineWidth = width;
    return s;
}

TEST(TextAttributes, FontSizeIsThreeTimesTheTextSizeWithinLimits) {
    CaptureAnnotationStyle s;
    // 0.5 would give 1.5 points and is raised to 3, 200 would give 600 and is cut to 300, and NaN
    // ends at the lower limit instead of spreading into the font.
    const std::pair<double, double> cases[] = {{24, 72}, {0.5, 3}, {200, 300}, {NAN, 3}};
    for (auto [textSize, points] : cases) {
        s.textSize = textSize;
        EXPECT_EQ(textFont(s).size(), points) << textSize;
    }
}

TEST(TextAttributes, UnknownFamilyFallsBackToTheSystemFont) {
    CaptureAnnotationStyle s;
    s.textFontFamily = "No Such Family 123";
    EXPECT_EQ(textFont(s), textFont(CaptureAnnotationStyle{}));
    // The unknown family is still set, so this shows that the fallback font keeps the bold style.
    s.textBold = true;
    EXPECT_TRUE(textFont(s).isBold());
    // Needs DejaVu Sans to be installed where the tests run. Bold is still on from above and must
    // survive the family match.
    s.textFontFamily = "dejavu sans";
    EXPECT_EQ(textFont(s).familyName(), "DejaVu Sans") << "families match without regard to case";
    EXPECT_TRUE(textFont(s).isBold());
}

TEST(TextAttributes, ItalicCarriesObliquenessAndTheColourIsTheStrokeColour) {
    CaptureAnnotationStyle s;
    s.strokeColor = platform::Color::rgba(0.1, 0.2, 0.3);
    EXPECT_EQ(textAttributes(s).obliqueness, 0);
    EXPECT_EQ(textAttributes(s).foreground, s.strokeColor);
    s.textItalic = true;
    s.textFontFamily = "Noto Sans CJK SC";  // no italic face: obliqueness all the same
    // The slant comes from the obliqueness alone; the font stays upright, or the two slants would
    // add up.
    EXPECT_EQ(textAttributes(s).obliqueness, 0.22);
    EXPECT_FALSE(textAttributes(s).font.isItalic());
}

TEST(TextDrawingRect, InsetsFollowTheOutlinePadding) {
    struct Case {
        CaptureAnnotationStyle style;
        Rect box;
        Rect expected;
    };
    // The side inset is the larger of 8 and the outline width + 1; top and bottom use the width +
    // 1, or 0 without an outline. Width 10 gives 11 on all sides, so 200 x 100 shrinks to 178 x
    // 78. A 10 x 4 box is smaller than its insets of 8 and 3 and collapses to its centre {5, 2}.
    // An infinite width counts as 2, and a box with negative extents is normalised first.
    const Case cases[] = {
        {CaptureAnnotationStyle{}, {0, 0, 200, 100}, {8, 0, 184, 100}},
        {outlined(2), {0, 0, 200, 100}, {8, 3, 184, 94}},
        {outlined(10), {0, 0, 200, 100}, {11, 11, 178, 78}},
        {outlined(2), {0, 0, 10, 4}, {5, 2, 0, 0}},
        {outlined(INFINITY), {0, 0, 200, 100}, {8, 3, 184, 94}},
        {CaptureAnnotationStyle{}, {200, 100, -200, -100}, {8, 0, 184, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(textDrawingRect(c.style, c.box), c.expected);
}

TEST(TextMeasuring, PaddingsAndEmptyText) {
    CaptureAnnotationStyle plain;
    const platform::Font font = textFont(plain);
    const double lineHeight = std::ceil(font.ascender() - font.descender() + font.leading());
    // Empty text still gets one line and a width of 1, plus 8 on each side: 1 + 16 = 17.
    EXPECT_EQ(measureText("", plain), Size(17, lineHeight));
    // Absent text measures like empty text. Outline 10 pads 11 on each side, hence 22 both ways;
    // outline 2 pads 8 and 3, hence 16 and 6, and NaN is treated as 2.
    EXPECT_EQ(textFrameSize(std::nullopt, outlined(10), Rect::zero()), Size(1 + 22, lineHeight + 22));
    EXPECT_EQ(textFrameSize(std::nullopt, outlined(2), Rect::zero()), Size(1 + 16, lineHeight + 6));
    EXPECT_EQ(textFrameSize(std::nullopt, outlined(NAN), Rect::zero()), Size(1 + 16, lineHeight + 6));
}

TEST(TextMeasuring, FinalLineBreakAddsALine) {
    CaptureAnnotationStyle s;
    const Size one = measureText("Hello", s);
    const Size two = measureText("Hello\n", s);
    const Size twoLines = measureText("Hello\nWorld", s);
    EXPECT_EQ(two.width, one.width);
    // The expected step leaves out the leading and the rounding up to whole points; the tolerance
    // absorbs both.
    EXPECT_NEAR(two.height - one.height, textFont(s).ascender() - textFont(s).descender(), 2.5);
    EXPECT_NEAR(twoLines.height, two.height, 1);
    EXPECT_GT(measureText("Hello, world", s).width, one.width);
}

// Width and height are bitmap pixels, while the scale maps the annotation's points to pixels on
// both axes. The caller owns the bitmap; null means that it could not be created.
std::unique_ptr<platform::BitmapContext> drawText(const CaptureAnnotation& a, int width, int height,
                                                  double scale) {
    auto bitmap = platform::BitmapContext::create(width, height);
    if (!bitmap) return nullptr;
    drawTextAnnotation(a, (*bitmap)->context(), scale, scale);
    return std::move(*bitmap);
}

CaptureAnnotation textAnnotation(std::string text, Rect rect) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::text;
    a.text = std::move(text);
    a.rect = rect;
    a.style.textSize = 8;  // 24-point font
    return a;
}

TEST(TextDrawing, BlankTextDrawsNothing) {
    for (std::optional<std::string> text :
         {std::optional<std::string>(), std::optional<std::string>(" \n \t\n")}) {
        CaptureAnnotation a = textAnnotation("", {0, 0, 100, 50});
        // Set here because the helper takes a plain string and cannot pass on an absent text.
        a.text = text;
        auto bitmap = drawText(a, 100, 50, 1);
        ASSERT_TRUE(bitmap);
        // Threshold 0 lets even the faintest pixel fail the test.
        EXPECT_TRUE(textInkBounds(bitmap->bitmap(), 0).isEmpty());
    }
}

TEST(TextDrawing, TextSitsAtTheTopLeftOfItsRectAndIsClippedToTheBox) {
    const CaptureAnnotation a = textAnnotation("Tarnix\nSecond line", {10, 10, 150, 80});
    auto bitmap = drawText(a, 200, 200, 2);
    ASSERT_TRUE(bitmap);
    const QImage image = bitmap->bitmap().copy();
    savePicture(image, "text_annotation_scale2");
    const QRect ink = textInkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // Box in pixels: x 20...320 clipped to the bitmap, y (top-down) 200 - 180 = 20 ... 180.
    EXPECT_GE(ink.left(), 36 - 2);  // inset 8 points
    // The text starts at (10 + 8) * 2 = 36 pixels; the slack to the right leaves room for the
    // blank edge of the first glyph.
    EXPECT_LE(ink.left(), 36 + 8);
    EXPECT_GE(ink.top(), 20);
    EXPECT_LE(ink.top(), 20 + 30);
    EXPECT_LE(ink.bottom(), 180);
}

TEST(TextDrawing, RotationTurnsTheTextAboutTheBoxCentre) {
    // The box centre is {150, 120}. After a quarter turn the box spans x 130 to 170 and y 20 to
    // 220, so the bitmap holds both positions uncut.
    CaptureAnnotation a = textAnnotation("Rotated text", {50, 100, 200, 40});
    auto flat = drawText(a, 300, 300, 1);
    a.rotationAngle = 0.0005;
    auto tiny = drawText(a, 300, 300, 1);
    EXPECT_EQ(flat->bitmap(), tiny->bitmap()) << "below 0.001 radians the text is not rotated";

    a.rotationAngle = std::numbers::pi / 2;
    auto turned = drawText(a, 300, 300, 1);
    savePicture(turned->bitmap(), "text_annotation_rotated");
    const QRect flatInk = textInkBounds(flat->bitmap());
    const QRect turnedInk = textInkBounds(turned->bitmap());
    ASSERT_FALSE(turnedInk.isEmpty());
    EXPECT_GT(turnedInk.height(), turnedInk.width()) << "a quarter turn stands the line upright";
    EXPECT_NEAR(turnedInk.height(), flatInk.width(), 3);
    // Counter-clockwise with y up: the start of the line ends up at the bottom.
    EXPECT_GT(turnedInk.bottom(), 150 + 80);
}

TEST(TextDrawing, ItalicLeansRightAndBoldIsHeavier) {
    // Upright strokes make the slant measurable as extra width: at 0.22, a stroke 18 points high
    // moves its top by about 4.
    CaptureAnnotation a = textAnnotation("IIII", {0, 0, 200, 60});
    auto plain = drawText(a, 200, 60, 1);
    a.style.textItalic = true;
    auto italic = drawText(a, 200, 60, 1);
    // Italic goes off again so that each picture differs from the plain one in a single style.
    a.style.textItalic = false;
    a.style.textBold = true;
    auto bold = drawText(a, 200, 60, 1);
    QImage sheet(200, 180, QImage::Format_RGBA8888_Premultiplied);
    sheet.fill(Qt::white);
    {
        // The enclosing braces end the painter before the sheet is saved.
        QPainter p(&sheet);
        p.drawImage(0, 0, plain->bitmap());
        p.drawImage(0, 60, italic->bitmap());
        p.drawImage(0, 120, bold->bitmap());
    }
    savePicture(sheet, "text_annotation_styles");
    const QRect plainInk = textInkBounds(plain->bitmap()), italicInk = textInkBounds(italic->bitmap());
    EXPECT_GT(italicInk.width(), plainInk.width() + 3) << "the tops of the strokes lean to the right";
    // Sums the alpha of all pixels, so heavier strokes count even where the outer bounds hardly
    // change.
    auto coverage = [](const QImage& image) {
        long sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    EXPECT_GT(coverage(bold->bitmap()), coverage(plain->bitmap()) * 1.2);
}

TEST(TextDrawing, CachedAndFreshLayoutsDrawTheSamePixels) {
    // No other test here draws this string, so the first call cannot rely on an earlier layout of
    // it.
    const CaptureAnnotation a = textAnnotation("Same pixels 123", {0, 0, 200, 40});
    auto first = drawText(a, 200, 40, 1);
    auto second = drawText(a, 200, 40, 1);
    EXPECT_EQ(first->bitmap(), second->bitmap());
}

}  // namespace
}  // namespace tarnix
