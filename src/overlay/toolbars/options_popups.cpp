// The pop-ups of the options toolbar: where each stands and how it is painted. The
// corner-radius panel, the stroke-style and arrow-type menus, the number-type and zoom
// lists, the text font and size lists, and the custom colour panel.

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

#include "annotation/annotation_drawing.h"
#include "annotation/capture_arrow_vector_geometry.h"
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/options_color_panel.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/options_toolbar.h"
#include "overlay/tools/color_sampler_values.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using BarKind = OptionsToolbarKind;
namespace draw = options_drawing;
namespace state = SelectionToolbarState;

namespace {}  // namespace

// ---- Corner-radius panel ----

std::optional<Rect> OptionsToolbar::cornerRadiusPanelRect() const {
    // The panel exists only for shape tools outside the teaching pen. Drawing, pressing and
    // dragging all ask here, so an empty result switches off all three.
    if (host_.configuration().isTeachingPen || settings_.optionsKind(host_.activeTool()) != BarKind::shape)
        return std::nullopt;
    const auto f = this->frame();
    if (!f) return std::nullopt;
    const auto layout = state::optionsToolbarLayout(colorCount(), BarKind::shape, *f);
    // Without a rectangle-mode control the anchor is an empty rectangle, and the clamp at the end
    // still brings the panel into the window area.
    const Rect a = layout.rectangleMode.value_or(Rect());
    const Rect b = host_.windowScreenBounds();
    // The panel is 30 high and starts 38 below the bar, which leaves a gap of 8: a bar with its
    // bottom at 100 gets a panel from 62 to 92. The width grows with the label, which depends on
    // the language.
    Rect panel(a.minX() - 6, f->minY() - 38, cornerRadiusLabelWidth() + 182, 30);
    // When the panel would come closer than 8 to the bottom edge, it moves above the bar with the
    // same gap.
    if (panel.minY() < b.minY() + 8) panel.origin.y = f->maxY() + 8;
    return clampedRect(panel, b.insetBy(8, 8));
}

void OptionsToolbar::drawCornerRadiusPanel(GraphicsContext& g) {
    const auto p = cornerRadiusPanelRect();
    if (!p) return;
    g.saveGState();
    draw::drawRoundedPanel(g, *p, 0.9);
    const auto label = draw::textAttributes(11, platform::SystemFontWeight::regular, false, draw::kLabel);
    draw::drawText(g, host_.language() == AppLanguage::english ? "Corner Radius" : "圆角半径", label,
                   Point(p->minX() + 8, p->minY() + 8));
    // The layout takes the same rectangle and label width as the mouse handlers, so the painted
    // parts lie where presses are tested.
    const auto parts = state::cornerRadiusPanelLayout(*p, cornerRadiusLabelWidth());
    // The maximum of 30 must agree with the limit used by the steppers and the drag, or the knob
    // would stand away from the pointer.
    draw::drawSliderTrack(g, parts.track, settings_.currentStyle.cornerRadius, 30);
    drawCornerRadiusValueField(g, parts);
    g.restoreGState();
}

void OptionsToolbar::drawCornerRadiusValueField(GraphicsContext& g,
                                                const state::CornerRadiusPanelLayout& parts) {
    const Rect& v = parts.valueBox;
    const Path box = Path::roundedRect(v, 4, 4);
    g.setFillColor(draw::kTextBackground);
    g.fillPath(box);
    g.setStrokeColor(draw::kSeparator);
    g.setLineWidth(1);
    g.strokePath(box);
    const double radius = settings_.currentStyle.cornerRadius;
    const auto attributes = draw::textAttributes(11, platform::SystemFontWeight::regular, true, draw::kLabel);
    // A fractional radius is cut, not rounded, for display: 7.9 is shown as 7.
    draw::drawText(g, std::to_string(static_cast<long long>(std::trunc(radius))), attributes,
                   Point(v.minX() + 6, v.minY() + 5));
    // An arrow is greyed once its limit is reached, where the press handler's clamp makes a
    // further step do nothing.
    draw::drawStepperArrow(g, true, radius < 30, parts.up);
    draw::drawStepperArrow(g, false, radius > 0, parts.down);
}

// ---- Stroke-style and arrow-type menus ----

Rect OptionsToolbar::strokeStyleMenuRect(const Rect& frame) const {
    const Rect anchor = this->layout(frame).strokeStyle;
    // The menu is 24 per row plus 8 of padding, so four patterns make it 104 high. An empty list
    // still gets the height of one row.
    const int rows = int(state::strokePatternOptions(settings_.optionsKind(host_.activeTool())).size());
    return state::popupRect(anchor, Size(anchor.width(), std::max(rows, 1) * 24.0 + 8),
                            host_.screenAreaAround(anchor));
}

Rect OptionsToolbar::arrowTypeMenuRect(bool isEnd, const Rect& frame) const {
    const auto layout = this->layout(frame);
    // A bar without this arrow control yields an empty anchor instead of a failure. The fixed
    // height of 176 is seven rows of 24 plus 8, so it has to change together with the row count in
    // drawArrowTypeMenus.
    const Rect anchor = (isEnd ? layout.endArrowType : layout.startArrowType).value_or(Rect());
    return state::popupRect(anchor, Size(58, 176), host_.screenAreaAround(anchor));
}

void OptionsToolbar::drawStrokeStyleMenu(GraphicsContext& g) {
    const auto f = this->frame();
    if (!f) return;
    const Rect menu = strokeStyleMenuRect(*f);
    // Uses the same option list that sized the menu, so each option has its row.
    const auto options = state::strokePatternOptions(settings_.optionsKind(host_.activeTool()));
    const auto rows = state::popupMenuRowRects(int(options.size()), menu);
    g.saveGState();
    draw::drawRoundedPanel(g, menu, 0.96);
    for (size_t i = 0; i < options.size(); ++i) {
        const Rect r = rows[i];
        // The disabled test comes first, so a disabled pattern stays grey even when it is the
        // current one.
        const Color color = !options[i].isEnabled                                        ? draw::kDisabled
                            : options[i].pattern == settings_.currentStyle.strokePattern ? draw::kAccent
                                                                                         : draw::kLabel;
        draw::drawStrokePatternSample(g, options[i].pattern, {r.minX() + 10, r.midY()},
                                      {r.maxX() - 10, r.midY()}, color);
    }
    g.restoreGState();
}

void OptionsToolbar::drawArrowTypeMenus(GraphicsContext& g, bool isEnd) {
    const auto f = this->frame();
    if (!f) return;
    const Rect menu = arrowTypeMenuRect(isEnd, *f);
    // Each end of the arrow has its own current type; isEnd selects both the value to highlight
    // and the control the menu hangs from.
    const CaptureArrowType current = isEnd ? settings_.endArrowType : settings_.startArrowType;
    // Row i shows entry i of the menu order, so the count of seven must not exceed the length of
    // that table.
    const auto rows = state::popupMenuRowRects(7, menu);
    g.saveGState();
    draw::drawRoundedPanel(g, menu, 0.96);
    for (size_t i = 0; i < rows.size(); ++i) {
        const CaptureArrowType type = state::kArrowTypeMenuOrder[i];
        const Rect inner = rows[i].insetBy(8, 4);
        // The glyph takes the inner width less 8, held between 8 and 22, and is then centred with
        // at most 6 of offset. An inner width of 34 gives a glyph of 22 at offset 6; a width of 20
        // gives 12 at offset 4.
        const double gw = std::min(std::max(inner.width() - 8, 8.0), 22.0);
        const double o = std::max(std::min((inner.width() - gw) / 2, 6.0), 0.0);
        // A low row still gets a glyph 8 high, centred on the row's middle, so it may reach past
        // the inset.
        const double gh = std::max(inner.height(), 8.0);
        drawArrowTypeGlyph(g, type, isEnd, type == current ? draw::kAccent : draw::kLabel,
                           Rect(inner.minX() + o, inner.midY() - gh / 2, gw, gh), 1.8);
    }
    g.restoreGState();
}

// ---- Number-type and magnifier-zoom lists ----

Rect OptionsToolbar::numberTypeDropdownRect(const Rect& frame) const {
    const Rect c = this->layout(frame).numberMarkType;
    const Rect a = host_.windowScreenBounds().insetBy(8, 8);
    // The list is 86 high, three rows of 26 plus 8, and stands 8 below the control: a control with
    // its bottom at 200 puts the list at 106. If that falls under the usable area, it opens above
    // the control instead.
    double y = c.minY() - 8 - 86;
    if (y < a.minY()) y = c.maxY() + 8;
    // The fixed width of 56 is centred on the control, and the clamp then moves the list sideways
    // if it would leave the window area.
    return clampedRect(Rect(c.midX() - 28, y, 56, 86), a);
}

Rect OptionsToolbar::magnifierZoomDropdownRect(const Rect& frame) const {
    const Rect c = this->layout(frame).magnifierZoom;
    const Rect a = host_.windowScreenBounds().insetBy(8, 8);
    // Placed as the number list is, but 104 high for four rows of 24 plus 8. The list takes the
    // control's own width.
    double y = c.minY() - 8 - 104;
    if (y < a.minY()) y = c.maxY() + 8;
    return clampedRect(Rect(c.midX() - c.width() / 2, y, c.width(), 104), a);
}

namespace {

std::vector<Rect> numberTypeRows(const Rect& l) {
    std::vector<Rect> rows;
    // Rows are counted from the top, and y points up, so each is 26 lower than the one before: in
    // a list with its top at 100 the first row starts at 70. Painting and hit testing share these
    // rectangles.
    for (int i = 1; i <= 3; ++i) rows.emplace_back(l.minX() + 4, l.maxY() - 4 - 26 * i, l.width() - 8, 26);
    return rows;
}

std::vector<Rect> zoomRows(const Rect& l) {
    std::vector<Rect> rows;
    // Four rows, each paired by index with a zoom option, so this count, the list's height of 104
    // and the option table belong together.
    for (int i = 1; i <= 4; ++i) rows.emplace_back(l.minX() + 4, l.maxY() - 4 - 24 * i, l.width() - 8, 24);
    return rows;
}

}  // namespace

void OptionsToolbar::drawNumberTypeDropdown(GraphicsContext& g) {
    // The tool is checked as well as the flag, so a flag still set under another tool paints
    // nothing.
    if (!popups_.activeNumberDropdown || settings_.optionsKind(host_.activeTool()) != BarKind::number) return;
    const auto f = this->frame();
    if (!f) return;
    const Rect list = numberTypeDropdownRect(*f);
    g.saveGState();
    draw::drawRoundedPanel(g, list, 0.96);
    const auto rows = numberTypeRows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Rect box(rows[i].midX() - 8, rows[i].midY() - 8, 16, 16);
        // Row order comes from the same table that numberTypeDropdownRow reads, so the mark
        // painted in a row is the one a press returns.
        const CaptureNumberMarkType type = allNumberMarkTypes[i];
        // The check and the cross keep their green and red whether or not they are selected; only
        // the number's disc changes colour to show the selection.
        if (type == CaptureNumberMarkType::check || type == CaptureNumberMarkType::cross) {
            draw::drawTextCentered(
                g, type == CaptureNumberMarkType::check ? "✓" : "×",
                draw::textAttributes(
                    16, platform::SystemFontWeight::bold, false,
                    type == CaptureNumberMarkType::check ? draw::kSystemGreen : draw::kSystemRed),
                box);
            continue;
        }
        const Color disc =
            settings_.numberMarkType == CaptureNumberMarkType::number ? draw::kAccent : draw::kLabel;
        g.setFillColor(disc);
        g.fillEllipse(box.insetBy(1.5, 1.5));
        // The digit's colour is derived from the disc, so it stays readable on both the accent and
        // the label colour.
        draw::drawTextCentered(g, "1",
                               draw::textAttributes(9, platform::SystemFontWeight::semibold, true,
                                                    draw::contrastingTextColor(disc)),
                               box);
    }
    g.restoreGState();
}

void OptionsToolbar::drawMagnifierZoomDropdown(GraphicsContext& g) {
    if (!popups_.activeMagnifierZoomDropdown ||
        settings_.optionsKind(host_.activeTool()) != BarKind::magnifier)
        return;
    const auto f = this->frame();
    if (!f) return;
    const Rect list = magnifierZoomDropdownRect(*f);
    g.saveGState();
    draw::drawDropdownPanel(g, list);
    const auto rows = zoomRows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Compares with the same tolerance that magnifierZoomText snaps with, so a zoom shown as
        // "2x" also highlights the row for 2.
        const bool current = std::fabs(settings_.magnifierZoom - state::kMagnifierZoomOptions[i]) < 0.001;
        if (current) {
            g.setFillColor(draw::kAccent.withAlpha(0.16));
            g.fillPath(Path::roundedRect(rows[i].insetBy(4, 2), 5, 5));
        }
        draw::drawTextCentered(
            g, draw::magnifierZoomText(state::kMagnifierZoomOptions[i]),
            draw::textAttributes(
                11, current ? platform::SystemFontWeight::semibold : platform::SystemFontWeight::medium, true,
                current ? draw::kAccent : draw::kLabel),
            rows[i]);
    }
    g.restoreGState();
}

std::optional<CaptureNumberMarkType> OptionsToolbar::numberTypeDropdownRow(Point p) const {
    // Returns nothing for a closed list, a point outside it, and the padding around the rows
    // alike, so the result alone does not say whether the press fell on the list.
    if (!popups_.activeNumberDropdown) return std::nullopt;
    const auto f = this->frame();
    if (!f) return std::nullopt;
    const Rect list = numberTypeDropdownRect(*f);
    if (!list.contains(p)) return std::nullopt;
    const auto rows = numberTypeRows(list);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].contains(p)) return allNumberMarkTypes[i];
    return std::nullopt;
}

// ---- Text font and size lists ----

namespace {

// The measure of a scrolling list: count is the number of entries, visible the number of row slots
// painted at once, and scrollable decides whether the rows leave room for the indicator. Sizing,
// row layout, scrolling and the indicator all derive it through textListShape, which keeps them in
// step.
struct TextListShape {
    size_t count = 0;
    int visible = 1;
    bool scrollable = false;
};

}  // namespace

std::pair<std::vector<std::string>, double> OptionsToolbar::fontMenuLabelsAndWidth() {
    // The catalogue's list is compared on each call, so a change in the families or in the
    // interface language rebuilds the labels; otherwise the measured ones are returned.
    const std::vector<std::string> families = SelectionToolbarState::TextFontCatalog::fontFamilies();
    if (textFontMenuCache_ && textFontMenuCache_->families == families &&
        textFontMenuCache_->language == host_.language())
        return {textFontMenuCache_->labels, textFontMenuCache_->width};
    const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    // Measured in semibold, the weight of the highlighted row, so the widest label can still fit
    // when it is the current one.
    const auto attributes =
        draw::textAttributes(11, platform::SystemFontWeight::semibold, false, draw::kLabel);
    std::vector<std::string> labels;
    double widest = 0;
    for (const std::string& family : families) {
        // Labels are added in the order of the families, and drawTextDropdown relies on that when
        // it uses an index found in one list for the other.
        labels.push_back(SelectionToolbarState::displayName(family, host_.language(), system));
        widest = std::max(widest, draw::textWidth(labels.back(), attributes));
    }
    // The 24 covers the 12 that a scrolling list's rows give up and the 12 of text inset within a
    // row. A widest label of 140.3 gives 165, which leaves 141 for text; short labels fall back to
    // 154.
    const double width = labels.empty() ? 154 : std::max(154.0, 24 + std::ceil(widest));
    textFontMenuCache_ = TextFontMenuCache{families, host_.language(), labels, width};
    return {labels, width};
}

namespace {

TextListShape textListShape(bool fontList, bool numberTool, size_t fontCount) {
    TextListShape shape;
    // The font list and the text sizes show between one and eight slots, depending on how many
    // entries they have. The number tool's size list has eight slots whatever its count.
    if (fontList) {
        shape.count = fontCount;
        shape.visible = int(std::min<size_t>(std::max<size_t>(shape.count, 1), 8));
    } else if (numberTool) {
        shape.count = state::numberSizeOptions().size();
        shape.visible = 8;
    } else {
        shape.count = state::textSizeOptions().size();
        shape.visible = int(std::min<size_t>(std::max<size_t>(shape.count, 1), 8));
    }
    // The number tool's size list is marked scrollable in any case, which fixes its row width; the
    // others are so only when entries are hidden.
    shape.scrollable = numberTool && !fontList ? true : size_t(shape.visible) < shape.count;
    return shape;
}

}  // namespace

std::optional<Rect> OptionsToolbar::textDropdownRect(TextDropdownKind kind) const {
    const BarKind options = settings_.optionsKind(host_.activeTool());
    // The text tool has both lists and the number tool only the size list; any other combination
    // has no rectangle, which also stops the painting and the scrolling.
    if (!(options == BarKind::text || (kind == TextDropdownKind::size && options == BarKind::number)))
        return std::nullopt;
    const auto f = this->frame();
    if (!f) return std::nullopt;
    const auto layout = this->layout(*f);
    const Rect anchor = kind == TextDropdownKind::font ? layout.textFont
                        : options == BarKind::number   ? layout.numberSize
                                                       : layout.textSize;
    double width, height;
    if (kind == TextDropdownKind::size) {
        const auto shape = textListShape(false, host_.activeTool().isNumberMark(), 0);
        // The 184 is eight rows of 22 plus 8, the number list's fixed eight slots. A text size
        // list with five entries would be 118 high.
        height = host_.activeTool().isNumberMark() ? 184 : shape.visible * 22.0 + 8;
        width = std::max(48.0, anchor.width());
    } else {
        // The font list's width comes from its labels; the cache is filled on first use.
        auto* self = const_cast<OptionsToolbar*>(this);
        const auto [labels, labelWidth] = self->fontMenuLabelsAndWidth();
        const auto shape = textListShape(true, false, labels.size());
        height = labels.empty() ? 30 : shape.visible * 22.0 + 8;
        // The list is kept no wider than the window, but the cap itself does not drop below 48.
        // Labels that no longer fit are shortened when painted.
        width = std::min(labelWidth, std::max(48.0, host_.windowScreenBounds().width()));
    }
    return state::popupRect(anchor, Size(width, height), host_.screenAreaAround(anchor));
}

std::vector<Rect> OptionsToolbar::textDropdownRowRects(TextDropdownKind kind, const Rect& r) const {
    // Prefers the cached labels, whose count matches what is painted, and asks the catalogue only
    // before the cache has been filled.
    const size_t fonts =
        kind == TextDropdownKind::font && textFontMenuCache_ ? textFontMenuCache_->labels.size()
        : kind == TextDropdownKind::font ? SelectionToolbarState::TextFontCatalog::fontFamilies().size()
                                         : 0;
    const auto shape =
        textListShape(kind == TextDropdownKind::font, host_.activeTool().isNumberMark(), fonts);
    // Rows start 4 from the left, so taking off 12 ends them 8 before the right edge, exactly
    // where the scroll indicator's track begins. Taking off 8 leaves 4 on both sides.
    const double m = shape.scrollable ? 12 : 8;
    std::vector<Rect> rows;
    // These are slots on screen, not entries: the caller adds the scroll offset to find which
    // entry a slot holds.
    for (int i = 1; i <= shape.visible; ++i)
        rows.emplace_back(r.minX() + 4, r.maxY() - 4 - 22 * i, r.width() - m, 22);
    return rows;
}

void OptionsToolbar::setTextDropdownScrollOffset(int offset, TextDropdownKind kind) {
    const size_t fonts =
        kind == TextDropdownKind::font ? SelectionToolbarState::TextFontCatalog::fontFamilies().size() : 0;
    const auto shape =
        textListShape(kind == TextDropdownKind::font, host_.activeTool().isNumberMark(), fonts);
    // The last offset still fills every slot: 20 entries in 8 slots allow 0 to 12. A list shorter
    // than its slots gives a negative difference, which becomes 0.
    const int maxOffset = std::max(0, int(shape.count) - shape.visible);
    (kind == TextDropdownKind::font ? textFontDropdownScrollOffset_ : textSizeDropdownScrollOffset_) =
        std::min(std::max(offset, 0), maxOffset);
}

void OptionsToolbar::drawTextDropdown(GraphicsContext& g) {
    if (!popups_.activeTextDropdown) return;
    const TextDropdownKind kind = *popups_.activeTextDropdown;
    const auto rect = textDropdownRect(kind);
    if (!rect) return;
    g.saveGState();
    draw::drawDropdownPanel(g, *rect);
    std::vector<std::string> labels;
    std::optional<size_t> current;
    if (kind == TextDropdownKind::size) {
        const auto& options =
            host_.activeTool().isNumberMark() ? state::numberSizeOptions() : state::textSizeOptions();
        // Sizes are compared as whole numbers, so a stored 13.6 highlights the entry for 14. If no
        // entry matches, no row is highlighted.
        const long long size = std::llround(settings_.currentStyle.textSize);
        for (size_t i = 0; i < options.size(); ++i) {
            labels.push_back(std::to_string(std::llround(options[i])));
            if (!current && std::llround(options[i]) == size) current = i;
        }
    } else {
        // This call has to come before the cache is read below, because it is what guarantees that
        // the cache is filled.
        labels = fontMenuLabelsAndWidth().first;
        const std::string family = currentTextFontFamily();
        const auto& families = textFontMenuCache_->families;
        for (size_t i = 0; i < families.size(); ++i)
            if (families[i] == family) {
                current = i;
                break;
            }
    }
    const int offset = textDropdownScrollOffset(kind);
    const auto slotRects = textDropdownRowRects(kind, *rect);
    for (size_t i = 0; i < slotRects.size(); ++i) {
        // The slot's position plus the scroll offset gives the entry: with an offset of 3 the top
        // slot shows entry 3.
        const size_t n = size_t(offset) + i;
        // Stops at the end of the labels, since a list with a fixed slot count may have more slots
        // than entries.
        if (n >= labels.size()) break;
        // An empty current value compares unequal to every index, so nothing is highlighted then.
        const bool isCurrent = current == n;
        if (isCurrent) {
            g.setFillColor(draw::kAccent.withAlpha(0.16));
            g.fillPath(Path::roundedRect(slotRects[i].insetBy(4, 2), 5, 5));
        }
        const auto weight = isCurrent                        ? platform::SystemFontWeight::semibold
                            : kind == TextDropdownKind::size ? platform::SystemFontWeight::medium
                                                             : platform::SystemFontWeight::regular;
        const auto attributes = draw::textAttributes(11, weight, kind == TextDropdownKind::size,
                                                     isCurrent ? draw::kAccent : draw::kLabel);
        // The 12 held back is the inset of 6 on both sides of the row.
        const std::string shown = draw::truncatedText(labels[n], attributes, slotRects[i].width() - 12);
        draw::drawText(
            g, shown, attributes,
            Point(slotRects[i].minX() + 6, slotRects[i].midY() - draw::textHeight(attributes) / 2));
    }
    drawTextDropdownScrollIndicator(g, kind, *rect);
    g.restoreGState();
}

// Fills the label cache and then paints the font list once into an image that is thrown away, so
// the first visible opening finds its labels measured and its text already laid out once.
void OptionsToolbar::prepareFontList() {
    fontMenuLabelsAndWidth();
    // The painting below borrows the open-list state, so it is skipped while a real list is open.
    if (popups_.activeTextDropdown) return;
    // Scrolling to the current family changes the stored offset, which is put back at the end.
    const int savedOffset = textFontDropdownScrollOffset_;
    // drawTextDropdown takes the list to paint from this field and returns at once when it is
    // empty, so it has to be set for the duration.
    popups_.activeTextDropdown = TextDropdownKind::font;
    scrollTextDropdownToCurrentValue(TextDropdownKind::font);
    // There is a rectangle only while the text tool's bar is in use; otherwise the work ends with
    // the labels.
    if (const auto rect = textDropdownRect(TextDropdownKind::font)) {
        const double scale = std::max(1.0, host_.backingScaleFactor());
        QImage scratch(int(std::ceil(rect->width() * scale)), int(std::ceil(rect->height() * scale)),
                       QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(scale);
        QPainter painter(&scratch);
        GraphicsContext c(painter, rect->height());
        // Moves the list's bottom-left corner to the image's origin, since its rectangle is in the
        // overlay's coordinates.
        c.translate(-rect->minX(), -rect->minY());
        drawTextDropdown(c);
    }
    // Both borrowed values are restored, so no list appears open afterwards and the scroll
    // position is unchanged.
    popups_.activeTextDropdown.reset();
    textFontDropdownScrollOffset_ = savedOffset;
}

void OptionsToolbar::drawTextDropdownScrollIndicator(GraphicsContext& g, TextDropdownKind kind,
                                                     const Rect& r) {
    const size_t fonts =
        kind == TextDropdownKind::font && textFontMenuCache_ ? textFontMenuCache_->labels.size() : 0;
    const auto shape =
        textListShape(kind == TextDropdownKind::font, host_.activeTool().isNumberMark(), fonts);
    const double n = double(shape.count), v = shape.visible;
    // Nothing is painted when all entries fit. An unfilled font cache counts as no entries and
    // ends here too.
    if (v >= n) return;
    const Rect track(r.maxX() - 8, r.minY() + 6, 4, r.height() - 12);
    g.setFillColor(state::dropdownScrollTrackColor);
    g.fillPath(Path::roundedRect(track, 2, 2));
    // The thumb's share of the track is the share of entries in view: 8 of 40 on a track of 172
    // gives 34.4. The minimum of 18 keeps it visible in long lists.
    const double t = std::max(18.0, v * track.height() / n);
    const double o = textDropdownScrollOffset(kind);
    // Offset 0 puts the thumb's top at the track's top, and the largest offset, n - v, puts its
    // bottom at the track's bottom. The travel is the track less the thumb, so it stays inside at
    // either end.
    const double y = track.maxY() - t - o / std::max(1.0, n - v) * (track.height() - t);
    g.setFillColor(state::dropdownScrollThumbColor);
    g.fillPath(Path::roundedRect(Rect(track.minX(), y, 4, t), 2, 2));
}

// ---- Custom colour panel ----

void OptionsToolbar::drawCustomColorPanel(GraphicsContext& g) {
    if (!popups_.customColorPanelRect) return;
    const auto l = state::customColorPanelLayout(*popups_.customColorPanelRect);
    g.saveGState();
    draw::drawRoundedPanel(g, *popups_.customColorPanelRect, 0.97);
    // The field and the strip are small images made once per hue (and once for the strip),
    // at the device's pixel density.
    const double scale = std::max(1.0, g.deviceScale());
    // Image sizes are in device pixels, so moving to a display with another scale makes new images
    // instead of stretching old ones.
    const int fw = int(std::lround(l.field.width() * scale)), fh = int(std::lround(l.field.height() * scale));
    static std::map<std::tuple<int, int, int>, QImage> fields;
    // Hues are told apart to a thousandth, so repaints at an unchanged hue, such as during a drag
    // in the field, reuse the image.
    const int hueKey = int(std::lround(popups_.customColorPanelHue * 1000));
    auto key = std::make_tuple(hueKey, fw, fh);
    auto it = fields.find(key);
    if (it == fields.end()) {
        // A drag along the strip can make an image for each new hue. The map is emptied before an
        // insertion once it holds nine, which bounds its memory. It happens before the emplace, so
        // the iterator used for drawing stays valid.
        if (fields.size() > 8) fields.clear();
        QImage image(fw, fh, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < fh; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Image rows run downwards, so the first row is the brightest. Half a pixel is added
            // to sample at pixel centres.
            const double v = 1 - (y + 0.5) / fh;
            for (int x = 0; x < fw; ++x) {
                // Saturation grows from left to right and brightness from bottom to top, the same
                // axes the ring marker is placed on.
                const Color c = state::colorFromHSV({popups_.customColorPanelHue, (x + 0.5) / fw, v});
                // The pixels are opaque, so their premultiplied form equals the plain colour and
                // can be written directly. Adding 0.5 rounds to the nearest step.
                line[x] = qRgb(int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5));
            }
        }
        it = fields.emplace(key, image).first;
    }
    g.drawImage(it->second, l.field);
    // The strip does not depend on the current colour, so the pixel size alone is its key.
    static std::map<std::pair<int, int>, QImage> strips;
    const int sw = int(std::lround(l.hue.width() * scale)), sh = int(std::lround(l.hue.height() * scale));
    auto strip = strips.find({sw, sh});
    if (strip == strips.end()) {
        QImage image(sw, sh, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < sh; ++y) {
            // Hue runs from nearly 1 in the top row to nearly 0 in the bottom one, matching the
            // bar marker, which rises with the hue.
            const Color c = state::colorFromHSV({1 - (y + 0.5) / sh, 1, 1});
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < sw; ++x)
                line[x] = qRgb(int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5));
        }
        strip = strips.emplace(std::make_pair(sw, sh), image).first;
    }
    g.drawImage(strip->second, l.hue);
    g.setStrokeColor(draw::kSeparator);
    g.setLineWidth(1);
    g.strokeRect(l.field);
    g.strokeRect(l.hue);
    const Color current = settings_.customColor.value_or(settings_.currentStyle.strokeColor);
    const auto hsv = state::hsvFromColor(current);
    // Markers: a ring at the colour in the field, a bar at the hue in the strip.
    const Point mark(l.field.minX() + hsv.saturation * l.field.width(),
                     l.field.minY() + hsv.value * l.field.height());
    // A white ring with a thin dark one around it stands out on both light and dark parts of the
    // field.
    g.setStrokeColor(Color::white());
    g.setLineWidth(2);
    g.strokeEllipse(Rect(mark.x - 5, mark.y - 5, 10, 10));
    g.setStrokeColor(Color::black().withAlpha(0.6));
    g.setLineWidth(1);
    g.strokeEllipse(Rect(mark.x - 6, mark.y - 6, 12, 12));
    // The bar follows the stored hue, not the colour's own, so it does not jump when the colour
    // becomes grey or black.
    const double hy = l.hue.minY() + popups_.customColorPanelHue * l.hue.height();
    g.setStrokeColor(Color::white());
    g.setLineWidth(2);
    g.strokeRect(Rect(l.hue.minX() - 1, hy - 2, l.hue.width() + 2, 4));
    g.setFillColor(current);
    g.fillPath(Path::roundedRect(l.preview, 3, 3));
    g.setStrokeColor(draw::kSeparator);
    g.strokePath(Path::roundedRect(l.preview, 3, 3));
    const auto attributes = draw::textAttributes(12, platform::SystemFontWeight::medium, true, draw::kLabel);
    draw::drawText(g, color_sampler::hexString(current), attributes,
                   Point(l.text.minX(), l.text.midY() - draw::textHeight(attributes) / 2));
    g.restoreGState();
}

// ---- Opening, closing and scrolling the lists ----

void OptionsToolbar::toggleMagnifierZoomDropdown() {
    // Opening and closing both go through here, and in either case the number list, the text lists
    // and the menus are closed, so that they do not overlap this list.
    popups_.activeMagnifierZoomDropdown = !popups_.activeMagnifierZoomDropdown;
    popups_.activeNumberDropdown = false;
    closeTextDropdown();
    closeMenus();
    host_.setNeedsDisplay();
}

void OptionsToolbar::toggleTextDropdown(TextDropdownKind kind) {
    // Asking for the list that is already open closes it; asking for the other kind switches
    // straight over.
    if (popups_.activeTextDropdown == kind) {
        closeTextDropdown();
    } else {
        popups_.activeTextDropdown = kind;
        popups_.activeMagnifierZoomDropdown = false;
        closeMenus();
        // Brings the current entry into view before the first paint of the newly opened list.
        scrollTextDropdownToCurrentValue(kind);
    }
    host_.setNeedsDisplay();
}

void OptionsToolbar::scrollTextDropdownToCurrentValue(TextDropdownKind kind) {
    // A value that is not in the list counts as the first entry, which scrolls the list to its
    // top.
    size_t current = 0;
    // The slot count has to agree with textListShape, or the current entry could end up just
    // outside the painted rows. Eight stands for the number tool's size list.
    int visible = 8;
    if (kind == TextDropdownKind::size) {
        const auto& options =
            host_.activeTool().isNumberMark() ? state::numberSizeOptions() : state::textSizeOptions();
        const long long size = std::llround(settings_.currentStyle.textSize);
        for (size_t i = 0; i < options.size(); ++i)
            if (std::llround(options[i]) == size) {
                current = i;
                break;
            }
        if (!host_.activeTool().isNumberMark())
            visible = int(std::min<size_t>(std::max<size_t>(options.size(), 1), 8));
    } else {
        const auto families = state::TextFontCatalog::fontFamilies();
        if (!host_.activeTool().isNumberMark()) {
            const std::string family = currentTextFontFamily();
            for (size_t i = 0; i < families.size(); ++i)
                if (families[i] == family) {
                    current = i;
                    break;
                }
        }
        visible = int(std::min<size_t>(std::max<size_t>(families.size(), 1), 8));
    }
    // Moves the list only as far as needed. With 8 slots at offset 0, entry 10 gives offset 3, so
    // entries 3 to 10 are shown; an entry already in view leaves the offset alone.
    const int o = textDropdownScrollOffset(kind), c = int(current);
    int offset = o;
    if (c < o)
        offset = c;
    else if (c >= o + visible)
        offset = c - visible + 1;
    // The setter clamps the result, which also corrects an old offset that is too large for the
    // list.
    setTextDropdownScrollOffset(offset, kind);
}

bool OptionsToolbar::scrollTextDropdown(double deltaY, Point p) {
    if (!popups_.activeTextDropdown) return false;
    const auto rect = textDropdownRect(*popups_.activeTextDropdown);
    // A scroll outside the list is left to others, while one over it is consumed even when it is
    // too small to move a row.
    if (!rect || !rect->contains(p)) return false;
    // Small movements add up here, so slow trackpad scrolling still advances one row for every 8
    // units.
    popups_.textDropdownScrollRemainderY += deltaY;
    const int steps = int(std::fabs(popups_.textDropdownScrollRemainderY) / 8);
    if (steps > 0) {
        // A negative sum moves towards later entries, a positive one back towards the first.
        const int direction = popups_.textDropdownScrollRemainderY < 0 ? 1 : -1;
        setTextDropdownScrollOffset(textDropdownScrollOffset(*popups_.activeTextDropdown) + direction * steps,
                                    *popups_.activeTextDropdown);
        // Keeps the part not yet used, with its sign: a sum of -20 moves two rows on and leaves -4
        // for the next event.
        popups_.textDropdownScrollRemainderY = std::fmod(popups_.textDropdownScrollRemainderY, 8.0);
        host_.setNeedsDisplay();
    }
    return true;
}

}  // namespace tarnix
