#pragma once
// platform::Font: a font of one family, weight, slant and size, resolved through Qt's font
// database (fontconfig).
//
// Sizes and metrics are in layout units: one unit is one pixel when the text is drawn
// without scaling (the system's "points" of a drawing space). Qt resolves a size to a whole
// number of pixels, so a requested size of 21.6 lays out as 22; size() still reports the
// requested value. Metrics follow the typographic convention: the ascender is positive, the
// descender negative (below the baseline), the leading is the extra space between lines.

#include <QFont>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPaintDevice;

namespace tarnix::platform {

// Weights of the system font.
enum class SystemFontWeight { regular, medium, semibold, bold };

class Font {
  public:
    // The desktop's general font of a size.
    static Font system(double size, SystemFontWeight weight = SystemFontWeight::regular);
    // A system-like font whose ten digits all have the same advance, so numbers of the same
    // length have the same width.
    static Font monospacedDigitSystem(double size, SystemFontWeight weight = SystemFontWeight::regular);
    // A font of an installed family (matched without regard to case), with a weight on the
    // 0...15 scale of a font manager (5 regular, 6 medium, 8 semibold, 9 bold) and no bold or
    // italic trait. No value when no installed family has that name.
    static std::optional<Font> ofFamily(std::string_view family, double size, int managerWeight = 5);

    // The font with the bold (italic) trait: the family's bold (italic or oblique) face when it
    // has one; otherwise the font unchanged, as a font manager's conversion does.
    Font withBoldTrait() const;
    Font withItalicTrait() const;

    double size() const { return size_; }
    std::string familyName() const;
    bool isBold() const;
    bool isItalic() const;

    double ascender() const;
    double descender() const;  // negative
    double leading() const;
    // Advance width of a single line of text.
    double width(std::string_view text) const;

    // A text that tells fonts apart within one process (family, style, weight, size).
    std::string identifier() const;

    // Set up for layout units: use it with layoutDevice().
    const QFont& qfont() const { return font_; }

    friend bool operator==(const Font& a, const Font& b) { return a.size_ == b.size_ && a.font_ == b.font_; }

  private:
    Font(QFont font, double size) : font_(std::move(font)), size_(size) {}
    QFont font_;
    double size_ = 0;
};

// Names of the installed font families, sorted, without duplicates.
std::vector<std::string> installedFontFamilies();

// The paint device that text is laid out and measured against: 72 dots per inch, so that a
// font's point size equals its size in layout units whatever the screen's resolution.
QPaintDevice* layoutDevice();

}  // namespace tarnix::platform
