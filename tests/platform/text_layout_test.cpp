/*
 * Checks font lookup, font metrics and text layout against real fonts, so DejaVu Sans and Noto
 * Sans CJK SC have to be installed. A Font goes with a colour into TextAttributes, and a
 * TextLayout built from these is asked for its lines, rectangles and glyph bounds or is painted
 * into an image. Expected values come mostly from the font's own width, ascender and line height,
 * with tolerances, so the tests hold for different system fonts. They need a running
 * QGuiApplication.
 */
#include "platform/drawing/text_layout.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "platform/drawing/font.h"
#include "support/gui_test_support.h"

namespace tarnix::platform {
namespace {

TEST(Font, LookupByFamilyAndTraits) {
    // A failed lookup is an empty optional. Qt's own matching would quietly substitute another
    // family, so ofFamily has to detect that itself.
    EXPECT_EQ(Font::ofFamily("No Such Family", 12), std::nullopt);
    EXPECT_EQ(Font::ofFamily("", 12), std::nullopt);
    auto dejavu = Font::ofFamily("DEJAVU SANS", 20);
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(dejavu->familyName(), "DejaVu Sans");
    EXPECT_EQ(dejavu->size(), 20);
    EXPECT_FALSE(dejavu->isBold());
    EXPECT_TRUE(dejavu->withBoldTrait().isBold());
    EXPECT_TRUE(dejavu->withItalicTrait().isItalic()) << "DejaVu Sans has an oblique face";
    auto cjk = Font::ofFamily("Noto Sans CJK SC", 20);
    ASSERT_TRUE(cjk);
    EXPECT_FALSE(cjk->withItalicTrait().isItalic()) << "no italic face: the font stays as it is";
    EXPECT_NE(dejavu->identifier(), dejavu->withBoldTrait().identifier());
    const auto families = installedFontFamilies();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // An empty list also counts as sorted, so this search is what proves that the list has
    // content.
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

TEST(Font, MetricsAreInLayoutUnits) {
    const Font font = Font::system(40);
    EXPECT_GT(font.ascender(), 25);
    // The system font differs between machines, so the range is wide: 25 to 45 at size 40 is 0.625
    // to 1.125 of the size.
    EXPECT_LT(font.ascender(), 45);
    // Descenders are signed: below the baseline is negative.
    EXPECT_LT(font.descender(), 0);
    EXPECT_GE(font.leading(), 0);
    EXPECT_NEAR(Font::system(80).ascender(), 2 * font.ascender(), 1.5);
    const Font digits = Font::monospacedDigitSystem(30, SystemFontWeight::bold);
    EXPECT_DOUBLE_EQ(digits.width("111"), digits.width("888"));
}

// A layout font of as many units as an interface font has pixels on the screen leaves that
// interface font its point size: widgets (a menu's titles) that read the size back through
// QFontInfo draw at the size they measured with.
TEST(Font, LayoutFontsLeaveTheInterfaceFontItsPointSize) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // At 72 dots per inch a point is a pixel, so the two sizes compared below could not differ.
    if (std::fabs(dpi - 72) < 0.5) GTEST_SKIP() << "the screen has the layout device's resolution";
    // A pixel size no other test uses, so that the layout font makes the engine first.
    const double pixels = 37;
    EXPECT_GT(Font::system(pixels).width("Menu"), 0);
    QFont ui = QGuiApplication::font();
    // At 96 dots per inch, 37 pixels are 27.75 points. Reading back 37 instead would mean the
    // layout font's resolution had leaked into the interface font.
    ui.setPointSizeF(pixels * 72 / dpi);
    ASSERT_EQ(QFontInfo(ui).pixelSize(), int(pixels));
    EXPECT_NEAR(QFontInfo(ui).pointSizeF(), pixels * 72 / dpi, 0.01);
}

TEST(TextLayout, LinesUsedRectAndExtraLine) {
    const TextAttributes attributes{Font::system(20), Color::black(), 0};
    const TextLayout one("Hello", attributes);
    EXPECT_EQ(one.lineCount(), 1u);
    EXPECT_EQ(one.extraLineFragmentRect(), std::nullopt);
    EXPECT_NEAR(one.usedRect().width(), attributes.font.width("Hello"), 1e-6);
    EXPECT_NEAR(one.usedRect().height(), one.lineHeight(), 1e-9);

    const TextLayout trailing("Hello\n", attributes);
    EXPECT_EQ(trailing.lineCount(), 1u);
    ASSERT_TRUE(trailing.extraLineFragmentRect());
    // The break ends the first line, and the extra fragment lies one line height under it, so its
    // lower edge is at two line heights.
    EXPECT_NEAR(trailing.extraLineFragmentRect()->maxY(), 2 * trailing.lineHeight(), 1e-9);

    const TextLayout empty("", attributes);
    EXPECT_EQ(empty.lineCount(), 0u);
    EXPECT_EQ(empty.usedRect(), Rect::zero());
    EXPECT_TRUE(empty.extraLineFragmentRect());

    // Four breaks make five lines; counting CR and LF separately would make six.
    const TextLayout breaks("a\rb\r\nc\u2028d\u2029e", attributes);
    EXPECT_EQ(breaks.lineCount(), 5u);
    EXPECT_EQ(TextLayout("\n\n", attributes).lineCount(), 2u) << "empty lines stay lines";
}

TEST(TextLayout, GlyphBoundsSitOnTheBaseline) {
    const TextAttributes attributes{Font::system(40), Color::black(), 0};
    const TextLayout layout("xg", attributes);
    const Rect glyphs = layout.glyphPathBounds(0);
    ASSERT_FALSE(glyphs.isNull());
    EXPECT_LT(glyphs.minY(), 0) << "the g descends below the baseline";
    EXPECT_GT(glyphs.maxY(), 10);
    EXPECT_LT(glyphs.maxY(), attributes.font.ascender());
    // Spaces have no outline, which gives a null rectangle.
    EXPECT_TRUE(TextLayout("   ", attributes).glyphPathBounds(0).isNull());
}

TEST(TextLayout, DrawsInTheForegroundColourBelowTheTopLeftCorner) {
    const TextAttributes attributes{Font::system(30), Color::rgba(0, 0, 1), 0};
    const TextLayout layout("HH", attributes);
    QImage image(100, 60, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to be destroyed before the pixels are read, hence the inner scope.
        QPainter painter(&image);
        layout.draw(painter, 10, 5);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                ink = ink.united(QRect(x, y, 1, 1));
                // The format is premultiplied, so a half-covered blue pixel has a blue value near
                // its alpha.
                EXPECT_GT(qBlue(image.pixel(x, y)), 120);
                EXPECT_EQ(qRed(image.pixel(x, y)), 0);
            }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 10 + 3, 3);
    // An H stands on the baseline, so the lowest ink row marks it.
    EXPECT_NEAR(ink.bottom(), 5 + attributes.font.ascender(), 2)
        << "the baseline is an ascender below the top";
}

}  // namespace
}  // namespace tarnix::platform
