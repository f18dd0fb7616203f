#pragma once
// platform::TextLayout: a styled string laid out in lines, in layout units (see font.h).
//
// Lines break only at line breaks in the text (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029);
// a line is never wrapped or truncated. Geometry is given top-down from the layout's top-left
// corner, as a text container reports it: line i has its top at i x lineHeight() and its
// baseline at that plus the font's ascender.
//
// Copies share one laid-out object (cheap to copy). A layout is used on the thread that made
// it (Qt's layout objects are not shared between threads).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/font.h"

class QPainter;

namespace tarnix::platform {

struct TextAttributes {
    Font font = Font::system(12);
    Color foreground = Color::black();
    // Horizontal skew of the glyphs: x moves by obliqueness x the height above the baseline.
    double obliqueness = 0;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class TextLayout {
  public:
    TextLayout(std::string_view text, const TextAttributes& attributes);

    const std::string& text() const;
    const TextAttributes& attributes() const;

    size_t lineCount() const;
    // Distance between consecutive baselines: ascender - descender + leading of the font.
    double lineHeight() const;
    // The rectangle the laid-out lines occupy (top-down, origin at the layout's top-left):
    // the widest line's advance by the height of all lines. The empty line after a final line
    // break is not part of it. Zero for an empty text.
    Rect usedRect() const;
    // The empty line that follows a final line break (or the only line of an empty text):
    // its rectangle below the used rectangle, of zero width and one line's height.
    std::optional<Rect> extraLineFragmentRect() const;

    // Advance width of one line (its typographic width).
    double lineWidth(size_t line) const;
    // Bounds of the glyph outlines of one line, y-up, relative to the start of its baseline;
    // the null rect when the line has no ink.
    Rect glyphPathBounds(size_t line) const;

    // Draws every line in the foreground colour with the layout's top-left corner at topLeft
    // of the painter's y-down space.
    void draw(QPainter& painter, double left, double top) const;
    // Draws one line with the start of its baseline at (x, baselineY) of the painter's y-down
    // space.
    void drawLine(QPainter& painter, size_t line, double x, double baselineY) const;

    // True when both refer to the same laid-out object.
    bool isSameLayout(const TextLayout& other) const { return impl_ == other.impl_; }

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace tarnix::platform
