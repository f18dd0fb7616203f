/*
 * Converts between a text annotation's style and box and what the live editor needs, and cleans
 * text that enters an edit from elsewhere. The functions keep no state; each works from its
 * arguments, and only the styling function changes the editor. Styling sets insets that depend on
 * the style alone, so a caller that knows the box has to set the box's own insets afterwards.
 * Locations are clamped to the text length before they are used or returned.
 */
#include "overlay/tools/text_editor_support.h"

#include <algorithm>
#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/tools/color_sampler_values.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. Several of these are
// control characters too, so the filter has to ask this question first.
bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The C0 range, DEL and the C1 range. Tab is among them, so the filter drops tabs.
bool isControlScalar(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// Where the y-up corner (minX, maxY) lands after a counter-clockwise turn about the box's own
// centre.
Point rotatedTopLeft(const Rect& r, double rotation) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    const double dx = r.minX() - r.midX(), dy = r.maxY() - r.midY();
    return {r.midX() + c * dx - s * dy, r.midY() + s * dx + c * dy};
}

}  // namespace

TextEditorInsets textEditorInsets(const CaptureAnnotationStyle& style) {
    const double p = CaptureAnnotationRenderer::textOutlinePadding(style);
    const double inset = std::max(p, 8.0);
    return {inset, p, 2 * inset + 1};
}

std::optional<Size> measuredTextEditorSize(const platform::TextEditorView& editor,
                                           const CaptureAnnotationStyle& style) {
    return CaptureAnnotationRenderer::textFrameSize(editor.extraLineFragmentRect(), style, editor.usedRect());
}

Rect resizedRectKeepingRotatedTopLeft(const Rect& rect, Size size, double rotation) {
    const Rect r = rect.standardized();
    // Growth goes right and down, since minX and maxY stay put. Without rotation this is already
    // the answer.
    Rect n(r.minX(), r.maxY() - size.height, size.width, size.height);
    if (!std::isfinite(rotation) || rotation == 0) return n;
    // A new size moves the centre, and with it the rotated corner, so the box is shifted by the
    // difference. Widening (0, 0, 100, 40) to 200 at a quarter turn moves the corner from (30,
    // -30) to (80, -80), and the shift of (-50, 50) brings it back.
    const Point before = rotatedTopLeft(r, rotation);
    const Point after = rotatedTopLeft(n, rotation);
    return n.offsetBy(before.x - after.x, before.y - after.y);
}

std::optional<Rect> textEditorCaretRect(const platform::TextEditorView& editor, size_t location,
                                        bool usesSelection) {
    if (usesSelection) location = editor.selectedRange().location;
    // A location past the end is taken as the end of the text.
    const Rect k = editor.caretRect(std::min(location, editor.length()));
    return Rect(k.minX(), k.minY(), std::max(k.width(), 1.0), k.height());
}

size_t textCharacterIndex(const platform::TextEditorView& editor, Point point) {
    if (editor.length() == 0) return 0;
    return std::min(editor.characterIndex(point), editor.length());
}

void applyTextEditorStyle(const CaptureAnnotationStyle& style, platform::TextEditorView& editor) {
    const TextEditorInsets insets = textEditorInsets(style);
    platform::TextEditorStyle editorStyle;
    editorStyle.attributes = CaptureAnnotationRenderer::textAttributes(style);
    editorStyle.horizontalInset = insets.horizontal;
    editorStyle.verticalInset = insets.vertical;
    editorStyle.minimumWidth = insets.minimumWidth;
    editor.setStyle(editorStyle);
    platform::systemLogf("tarnix text editor style applied color=%s outline=%s size=%.0f font=%s",
                         color_sampler::hexString(style.strokeColor).c_str(),
                         style.textOutlineEnabled ? "yes" : "no", style.textSize,
                         style.textFontFamily ? style.textFontFamily->c_str() : "system");
}

std::string filteredTextInput(std::string_view text) {
    std::string out;
    for (const std::string& grapheme : platform::graphemes(text)) {
        const std::u32string scalars = platform::toUtf32(grapheme);
        if (scalars.empty()) continue;
        // Only the first scalar decides, so a CR LF pair that forms one grapheme becomes one line
        // feed.
        if (isLineBreakScalar(scalars.front())) {
            out.push_back('\n');
        } else if (std::none_of(scalars.begin(), scalars.end(), isControlScalar)) {
            out += grapheme;
        }
    }
    return out;
}

bool isBlankText(const std::optional<std::string>& text) {
    // A missing text counts as blank, just like one of spaces only.
    return !text || platform::trimmed(*text).empty();
}

}  // namespace tarnix
