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
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/state/option_lists.h"
#include "overlay/toolbars/state/options_color_panel.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using K = OptionsToolbarKind;
namespace draw = options_drawing;
namespace state = SelectionToolbarState;

namespace {}  // namespace

// ---- Corner-radius panel ----

std::optional<Rect> SelectionOverlayView::cornerRadiusPanelRect() const {
    if (configuration_.isTeachingPen || optionsToolbarKind() != K::shape) return std::nullopt;
    const auto f = optionsToolbarFrame();
    if (!f) return std::nullopt;
    const auto layout = state::optionsToolbarLayout(optionsColorCount(), K::shape, *f);
    const Rect a = layout.rectangleMode.value_or(Rect());
    const Rect b = windowScreenBounds();
    Rect panel(a.minX() - 6, f->minY() - 38, cornerRadiusLabelWidth() + 182, 30);
    if (panel.minY() < b.minY() + 8) panel.origin.y = f->maxY() + 8;
    return clampedRect(panel, b.insetBy(8, 8));
}

void SelectionOverlayView::drawCornerRadiusPanel(GraphicsContext& g) {
    const auto p = cornerRadiusPanelRect();
    if (!p) return;
    g.saveGState();
    draw::drawRoundedPanel(g, *p, 0.9);
    const auto label = draw::textAttributes(11, platform::SystemFontWeight::regular, false, draw::kLabel);
    draw::drawText(g, settings_.language == AppLanguage::english ? "Corner Radius" : "圆角半径", label,
                   Point(p->minX() + 8, p->minY() + 8));
    const Rect v(p->maxX() - 55, p->minY() + 3, 52, 24);
    const double w = cornerRadiusLabelWidth();
    draw::drawSliderTrack(g, Rect(p->minX() + w, p->minY() + 13, v.minX() - p->minX() - w - 8, 4),
                          currentStyle_.cornerRadius, 30);
    drawCornerRadiusValueField(g, v);
    g.restoreGState();
}

void SelectionOverlayView::drawCornerRadiusValueField(GraphicsContext& g, const Rect& v) {
    const Path box = Path::roundedRect(v, 4, 4);
    g.setFillColor(draw::kTextBackground);
    g.fillPath(box);
    g.setStrokeColor(draw::kSeparator);
    g.setLineWidth(1);
    g.strokePath(box);
    const double radius = currentStyle_.cornerRadius;
    const auto attributes = draw::textAttributes(11, platform::SystemFontWeight::regular, true, draw::kLabel);
    draw::drawText(g, std::to_string(static_cast<long long>(std::trunc(radius))), attributes,
                   Point(v.minX() + 6, v.minY() + 5));
    draw::drawStepperArrow(g, true, radius < 30, Rect(v.maxX() - 17, v.midY(), 18, v.height() / 2));
    draw::drawStepperArrow(g, false, radius > 0, Rect(v.maxX() - 17, v.minY(), 18, v.height() / 2));
}

// ---- Stroke-style and arrow-type menus ----

Rect SelectionOverlayView::strokeStyleMenuRect(const Rect& frame) const {
    const Rect anchor = optionsToolbarLayout(frame).strokeStyle;
    const int rows = int(state::strokePatternOptions(optionsToolbarKind()).size());
    return state::popupRect(anchor, Size(anchor.width(), std::max(rows, 1) * 24.0 + 8),
                            screenAreaAround(anchor));
}

Rect SelectionOverlayView::arrowTypeMenuRect(bool isEnd, const Rect& frame) const {
    const auto layout = optionsToolbarLayout(frame);
    const Rect anchor = (isEnd ? layout.endArrowType : layout.startArrowType).value_or(Rect());
    return state::popupRect(anchor, Size(58, 176), screenAreaAround(anchor));
}

void SelectionOverlayView::drawStrokeStyleMenu(GraphicsContext& g) {
    const auto f = optionsToolbarFrame();
    if (!f) return;
    const Rect menu = strokeStyleMenuRect(*f);
    const auto options = state::strokePatternOptions(optionsToolbarKind());
    const auto rows = state::popupMenuRowRects(int(options.size()), menu);
    g.saveGState();
    draw::drawRoundedPanel(g, menu, 0.96);
    for (size_t i = 0; i < options.size(); ++i) {
        const Rect r = rows[i];
        const Color color = !options[i].isEnabled                               ? draw::kDisabled
                            : options[i].pattern == currentStyle_.strokePattern ? draw::kAccent
                                                                                : draw::kLabel;
        draw::drawStrokePatternSample(g, options[i].pattern, {r.minX() + 10, r.midY()},
                                      {r.maxX() - 10, r.midY()}, color);
    }
    g.restoreGState();
}

void SelectionOverlayView::drawArrowTypeMenus(GraphicsContext& g, bool isEnd) {
    const auto f = optionsToolbarFrame();
    if (!f) return;
    const Rect menu = arrowTypeMenuRect(isEnd, *f);
    const CaptureArrowType current = isEnd ? currentEndArrowType_ : currentStartArrowType_;
    const auto rows = state::popupMenuRowRects(7, menu);
    g.saveGState();
    draw::drawRoundedPanel(g, menu, 0.96);
    for (size_t i = 0; i < rows.size(); ++i) {
        const CaptureArrowType type = state::kArrowTypeMenuOrder[i];
        const Rect inner = rows[i].insetBy(8, 4);
        const double gw = std::min(std::max(inner.width() - 8, 8.0), 22.0);
        const double o = std::max(std::min((inner.width() - gw) / 2, 6.0), 0.0);
        const double gh = std::max(inner.height(), 8.0);
        drawArrowTypeGlyph(g, type, isEnd, type == current ? draw::kAccent : draw::kLabel,
                           Rect(inner.minX() + o, inner.midY() - gh / 2, gw, gh), 1.8);
    }
    g.restoreGState();
}

// ---- Number-type and magnifier-zoom lists ----

Rect SelectionOverlayView::numberTypeDropdownRect(const Rect& frame) const {
    const Rect c = optionsToolbarLayout(frame).numberMarkType;
    const Rect a = windowScreenBounds().insetBy(8, 8);
    double y = c.minY() - 8 - 86;
    if (y < a.minY()) y = c.maxY() + 8;
    return clampedRect(Rect(c.midX() - 28, y, 56, 86), a);
}

Rect SelectionOverlayView::magnifierZoomDropdownRect(const Rect& frame) const {
    const Rect c = optionsToolbarLayout(frame).magnifierZoom;
    const Rect a = windowScreenBounds().insetBy(8, 8);
    double y = c.minY() - 8 - 104;
    if (y < a.minY()) y = c.maxY() + 8;
    return clampedRect(Rect(c.midX() - c.width() / 2, y, c.width(), 104), a);
}

namespace {

std::vector<Rect> numberTypeRows(const Rect& l) {
    std::vector<Rect> rows;
    for (int i = 1; i <= 3; ++i) rows.emplace_back(l.minX() + 4, l.maxY() - 4 - 26 * i, l.width() - 8, 26);
    return rows;
}

std::vector<Rect> zoomRows(const Rect& l) {
    std::vector<Rect> rows;
    for (int i = 1; i <= 4; ++i) rows.emplace_back(l.minX() + 4, l.maxY() - 4 - 24 * i, l.width() - 8, 24);
    return rows;
}

}  // namespace

void SelectionOverlayView::drawNumberTypeDropdown(GraphicsContext& g) {
    if (!activeNumberDropdown_ || optionsToolbarKind() != K::number) return;
    const auto f = optionsToolbarFrame();
    if (!f) return;
    const Rect list = numberTypeDropdownRect(*f);
    g.saveGState();
    draw::drawRoundedPanel(g, list, 0.96);
    const auto rows = numberTypeRows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Rect box(rows[i].midX() - 8, rows[i].midY() - 8, 16, 16);
        const CaptureNumberMarkType type = allNumberMarkTypes[i];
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
            currentNumberMarkType_ == CaptureNumberMarkType::number ? draw::kAccent : draw::kLabel;
        g.setFillColor(disc);
        g.fillEllipse(box.insetBy(1.5, 1.5));
        draw::drawTextCentered(g, "1",
                               draw::textAttributes(9, platform::SystemFontWeight::semibold, true,
                                                    draw::contrastingTextColor(disc)),
                               box);
    }
    g.restoreGState();
}

void SelectionOverlayView::drawMagnifierZoomDropdown(GraphicsContext& g) {
    if (!activeMagnifierZoomDropdown_ || optionsToolbarKind() != K::magnifier) return;
    const auto f = optionsToolbarFrame();
    if (!f) return;
    const Rect list = magnifierZoomDropdownRect(*f);
    g.saveGState();
    draw::drawDropdownPanel(g, list);
    const auto rows = zoomRows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool current = std::fabs(currentMagnifierZoom_ - state::kMagnifierZoomOptions[i]) < 0.001;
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

std::optional<CaptureNumberMarkType> SelectionOverlayView::numberTypeDropdownRow(Point p) const {
    if (!activeNumberDropdown_) return std::nullopt;
    const auto f = optionsToolbarFrame();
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

struct TextListShape {
    size_t count = 0;
    int visible = 1;
    bool scrollable = false;
};

}  // namespace

std::pair<std::vector<std::string>, double> SelectionOverlayView::fontMenuLabelsAndWidth() {
    const std::vector<std::string> families = SelectionToolbarState::TextFontCatalog::fontFamilies();
    if (textFontMenuCache_ && textFontMenuCache_->families == families &&
        textFontMenuCache_->language == settings_.language)
        return {textFontMenuCache_->labels, textFontMenuCache_->width};
    const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    const auto attributes =
        draw::textAttributes(11, platform::SystemFontWeight::semibold, false, draw::kLabel);
    std::vector<std::string> labels;
    double widest = 0;
    for (const std::string& family : families) {
        labels.push_back(SelectionToolbarState::displayName(family, settings_.language, system));
        widest = std::max(widest, draw::textWidth(labels.back(), attributes));
    }
    const double width = labels.empty() ? 154 : std::max(154.0, 24 + std::ceil(widest));
    textFontMenuCache_ = TextFontMenuCache{families, settings_.language, labels, width};
    return {labels, width};
}

namespace {

TextListShape textListShape(bool fontList, bool numberTool, size_t fontCount) {
    TextListShape shape;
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
    shape.scrollable = numberTool && !fontList ? true : size_t(shape.visible) < shape.count;
    return shape;
}

}  // namespace

std::optional<Rect> SelectionOverlayView::textDropdownRect(TextDropdownKind kind) const {
    const K options = optionsToolbarKind();
    if (!(options == K::text || (kind == TextDropdownKind::size && options == K::number)))
        return std::nullopt;
    const auto f = optionsToolbarFrame();
    if (!f) return std::nullopt;
    const auto layout = optionsToolbarLayout(*f);
    const Rect anchor = kind == TextDropdownKind::font ? layout.textFont
                        : options == K::number         ? layout.numberSize
                                                       : layout.textSize;
    double width, height;
    if (kind == TextDropdownKind::size) {
        const auto shape = textListShape(false, activeTool_.isNumberMark(), 0);
        height = activeTool_.isNumberMark() ? 184 : shape.visible * 22.0 + 8;
        width = std::max(48.0, anchor.width());
    } else {
        // The font list's width comes from its labels; the cache is filled on first use.
        auto* self = const_cast<SelectionOverlayView*>(this);
        const auto [labels, labelWidth] = self->fontMenuLabelsAndWidth();
        const auto shape = textListShape(true, false, labels.size());
        height = labels.empty() ? 30 : shape.visible * 22.0 + 8;
        width = std::min(labelWidth, std::max(48.0, windowScreenBounds().width()));
    }
    return state::popupRect(anchor, Size(width, height), screenAreaAround(anchor));
}

std::vector<Rect> SelectionOverlayView::textDropdownRowRects(TextDropdownKind kind, const Rect& r) const {
    const size_t fonts =
        kind == TextDropdownKind::font && textFontMenuCache_ ? textFontMenuCache_->labels.size()
        : kind == TextDropdownKind::font ? SelectionToolbarState::TextFontCatalog::fontFamilies().size()
                                         : 0;
    const auto shape = textListShape(kind == TextDropdownKind::font, activeTool_.isNumberMark(), fonts);
    const double m = shape.scrollable ? 12 : 8;
    std::vector<Rect> rows;
    for (int i = 1; i <= shape.visible; ++i)
        rows.emplace_back(r.minX() + 4, r.maxY() - 4 - 22 * i, r.width() - m, 22);
    return rows;
}

void SelectionOverlayView::setTextDropdownScrollOffset(int offset, TextDropdownKind kind) {
    const size_t fonts =
        kind == TextDropdownKind::font ? SelectionToolbarState::TextFontCatalog::fontFamilies().size() : 0;
    const auto shape = textListShape(kind == TextDropdownKind::font, activeTool_.isNumberMark(), fonts);
    const int maxOffset = std::max(0, int(shape.count) - shape.visible);
    (kind == TextDropdownKind::font ? textFontDropdownScrollOffset_ : textSizeDropdownScrollOffset_) =
        std::min(std::max(offset, 0), maxOffset);
}

void SelectionOverlayView::drawTextDropdown(GraphicsContext& g) {
    if (!activeTextDropdown_) return;
    const TextDropdownKind kind = *activeTextDropdown_;
    const auto rect = textDropdownRect(kind);
    if (!rect) return;
    g.saveGState();
    draw::drawDropdownPanel(g, *rect);
    std::vector<std::string> labels;
    std::optional<size_t> current;
    if (kind == TextDropdownKind::size) {
        const auto& options =
            activeTool_.isNumberMark() ? state::numberSizeOptions() : state::textSizeOptions();
        const long long size = std::llround(currentStyle_.textSize);
        for (size_t i = 0; i < options.size(); ++i) {
            labels.push_back(std::to_string(std::llround(options[i])));
            if (!current && std::llround(options[i]) == size) current = i;
        }
    } else {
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
        const size_t n = size_t(offset) + i;
        if (n >= labels.size()) break;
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
        const std::string shown = draw::truncatedText(labels[n], attributes, slotRects[i].width() - 12);
        draw::drawText(
            g, shown, attributes,
            Point(slotRects[i].minX() + 6, slotRects[i].midY() - draw::textHeight(attributes) / 2));
    }
    drawTextDropdownScrollIndicator(g, kind, *rect);
    g.restoreGState();
}

void SelectionOverlayView::prepareFontList() {
    fontMenuLabelsAndWidth();
    if (activeTextDropdown_) return;
    const int savedOffset = textFontDropdownScrollOffset_;
    activeTextDropdown_ = TextDropdownKind::font;
    scrollTextDropdownToCurrentValue(TextDropdownKind::font);
    if (const auto rect = textDropdownRect(TextDropdownKind::font)) {
        const double scale = std::max(1.0, backingScaleFactor());
        QImage scratch(int(std::ceil(rect->width() * scale)), int(std::ceil(rect->height() * scale)),
                       QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(scale);
        QPainter painter(&scratch);
        GraphicsContext c(painter, rect->height());
        c.translate(-rect->minX(), -rect->minY());
        drawTextDropdown(c);
    }
    activeTextDropdown_.reset();
    textFontDropdownScrollOffset_ = savedOffset;
}

void SelectionOverlayView::drawTextDropdownScrollIndicator(GraphicsContext& g, TextDropdownKind kind,
                                                           const Rect& r) {
    const size_t fonts =
        kind == TextDropdownKind::font && textFontMenuCache_ ? textFontMenuCache_->labels.size() : 0;
    const auto shape = textListShape(kind == TextDropdownKind::font, activeTool_.isNumberMark(), fonts);
    const double n = double(shape.count), v = shape.visible;
    if (v >= n) return;
    const Rect track(r.maxX() - 8, r.minY() + 6, 4, r.height() - 12);
    g.setFillColor(state::dropdownScrollTrackColor);
    g.fillPath(Path::roundedRect(track, 2, 2));
    const double t = std::max(18.0, v * track.height() / n);
    const double o = textDropdownScrollOffset(kind);
    const double y = track.maxY() - t - o / std::max(1.0, n - v) * (track.height() - t);
    g.setFillColor(state::dropdownScrollThumbColor);
    g.fillPath(Path::roundedRect(Rect(track.minX(), y, 4, t), 2, 2));
}

// ---- Custom colour panel ----

void SelectionOverlayView::drawCustomColorPanel(GraphicsContext& g) {
    if (!customColorPanelRect_) return;
    const auto l = state::customColorPanelLayout(*customColorPanelRect_);
    g.saveGState();
    draw::drawRoundedPanel(g, *customColorPanelRect_, 0.97);
    // The field and the strip are small images made once per hue (and once for the strip),
    // at the device's pixel density.
    const double scale = std::max(1.0, g.deviceScale());
    const int fw = int(std::lround(l.field.width() * scale)), fh = int(std::lround(l.field.height() * scale));
    static std::map<std::tuple<int, int, int>, QImage> fields;
    const int hueKey = int(std::lround(customColorPanelHue_ * 1000));
    auto key = std::make_tuple(hueKey, fw, fh);
    auto it = fields.find(key);
    if (it == fields.end()) {
        if (fields.size() > 8) fields.clear();
        QImage image(fw, fh, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < fh; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const double v = 1 - (y + 0.5) / fh;
            for (int x = 0; x < fw; ++x) {
                const Color c = state::colorFromHSV({customColorPanelHue_, (x + 0.5) / fw, v});
                line[x] = qRgb(int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5));
            }
        }
        it = fields.emplace(key, image).first;
    }
    g.drawImage(it->second, l.field);
    static std::map<std::pair<int, int>, QImage> strips;
    const int sw = int(std::lround(l.hue.width() * scale)), sh = int(std::lround(l.hue.height() * scale));
    auto strip = strips.find({sw, sh});
    if (strip == strips.end()) {
        QImage image(sw, sh, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < sh; ++y) {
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
    const Color current = customColor_.value_or(currentStyle_.strokeColor);
    const auto hsv = state::hsvFromColor(current);
    // Markers: a ring at the colour in the field, a bar at the hue in the strip.
    const Point mark(l.field.minX() + hsv.saturation * l.field.width(),
                     l.field.minY() + hsv.value * l.field.height());
    g.setStrokeColor(Color::white());
    g.setLineWidth(2);
    g.strokeEllipse(Rect(mark.x - 5, mark.y - 5, 10, 10));
    g.setStrokeColor(Color::black().withAlpha(0.6));
    g.setLineWidth(1);
    g.strokeEllipse(Rect(mark.x - 6, mark.y - 6, 12, 12));
    const double hy = l.hue.minY() + customColorPanelHue_ * l.hue.height();
    g.setStrokeColor(Color::white());
    g.setLineWidth(2);
    g.strokeRect(Rect(l.hue.minX() - 1, hy - 2, l.hue.width() + 2, 4));
    g.setFillColor(current);
    g.fillPath(Path::roundedRect(l.preview, 3, 3));
    g.setStrokeColor(draw::kSeparator);
    g.strokePath(Path::roundedRect(l.preview, 3, 3));
    const auto attributes = draw::textAttributes(12, platform::SystemFontWeight::medium, true, draw::kLabel);
    draw::drawText(g, draw::svgFillHexString(current), attributes,
                   Point(l.text.minX(), l.text.midY() - draw::textHeight(attributes) / 2));
    g.restoreGState();
}

}  // namespace tarnix
