/*
 * Paints the text, boxes, slider and stepper glyphs and icons that the options toolbar and its
 * pop-ups are built from. Text starts with textAttributes, is measured with the same attributes
 * for centring or shortening, and ends in drawText. Icons go through drawIcon to iconImage, whose
 * locked cache is the only state kept between calls. Many painters leave their fill, stroke and
 * line width set on the context, so a caller that needs the old values must save and restore the
 * state itself.
 */
#include "overlay/toolbars/options_drawing.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "annotation/capture_annotation_renderer.h"
#include "overlay/tools/color_sampler_values.h"
#include "platform/core/bundle.h"
#include "platform/core/text.h"

namespace tarnix::options_drawing {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;

platform::TextAttributes textAttributes(double size, platform::SystemFontWeight weight, bool monospacedDigits,
                                        const Color& color) {
    platform::TextAttributes a;
    // Digits of equal width keep a number from shifting sideways as its value changes.
    a.font = monospacedDigits ? platform::Font::monospacedDigitSystem(size, weight)
                              : platform::Font::system(size, weight);
    a.foreground = color;
    return a;
}

double textWidth(std::string_view text, const platform::TextAttributes& attributes) {
    return attributes.font.width(text);
}

double textHeight(const platform::TextAttributes& attributes) {
    // The descender is subtracted as a signed offset from the baseline: an ascender of 10 and a
    // descender of -3 give a height of 13.
    return attributes.font.ascender() - attributes.font.descender();
}

void drawText(GraphicsContext& g, std::string_view text, const platform::TextAttributes& attributes,
              Point origin) {
    if (text.empty()) return;
    const platform::TextLayout layout(text, attributes);
    // The painter lays text out downwards from its top, so the bottom-left origin is raised by the
    // layout's height: y 100 with a height of 14 starts at 114.
    const double top = origin.y + layout.usedRect().height();
    g.drawUpright(Point(origin.x, top), [&](QPainter& painter) { layout.draw(painter, 0, 0); });
}

void drawTextCentered(GraphicsContext& g, std::string_view text, const platform::TextAttributes& attributes,
                      const Rect& rect) {
    const double w = textWidth(text, attributes), h = textHeight(attributes);
    drawText(g, text, attributes, Point(rect.midX() - w / 2, rect.midY() - h / 2));
}

std::string truncatedText(std::string_view text, const platform::TextAttributes& attributes,
                          double maxWidth) {
    if (textWidth(text, attributes) <= maxWidth) return std::string(text);
    // Shortening removes whole graphemes, so an accented letter or emoji made of several bytes is
    // not cut in the middle.
    std::vector<std::string> characters = platform::graphemes(text);
    // The last character is never tried alone before the dots: "abc" tries "ab...", then "a...",
    // then falls back to the dots, which are returned even if they too are wider than maxWidth.
    while (characters.size() > 1) {
        characters.pop_back();
        std::string candidate;
        for (const std::string& c : characters) candidate += c;
        candidate += "...";
        if (textWidth(candidate, attributes) <= maxWidth) return candidate;
    }
    return "...";
}

std::string magnifierZoomText(double zoom) {
    // Snapping hides small rounding errors, so 1.9995 is written as "2x".
    for (double choice : {1.5, 2.0, 3.0, 4.0}) {
        if (std::fabs(zoom - choice) < 0.001) {
            zoom = choice;
            break;
        }
    }
    char buffer[64];
    if (zoom == std::floor(zoom) && std::fabs(zoom) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0fx", zoom);
    } else {
        // The shortest text that reads back as the same number.
        for (int digits = 1; digits <= 17; ++digits) {
            // Precision grows until the text parses back to the same value: 1.5 gives "2" with one
            // digit, which fails, then "1.5" with two. Seventeen digits are enough for any finite
            // double.
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, zoom);
            if (std::strtod(buffer, nullptr) == zoom) break;
        }
        std::string text(buffer);
        return text + "x";
    }
    return buffer;
}

Color contrastingTextColor(const Color& c) {
    // Weighs the channels by how bright they look and ignores alpha. The accent blue comes to
    // about 0.41 and gets white text; the system yellow comes to about 0.78 and gets dark text.
    const double luminance = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    return luminance > 0.68 ? Color{0, 0, 0, 0.86} : Color::white();
}

void drawRoundedPanel(GraphicsContext& g, const Rect& rect, double alpha) {
    const Path panel = Path::roundedRect(rect, 6, 6);
    // The alpha applies to the background only; the border keeps the separator's own.
    g.setFillColor(kWindowBackground.withAlpha(alpha));
    g.fillPath(panel);
    g.setStrokeColor(kSeparator);
    g.setLineWidth(1);
    g.strokePath(panel);
}

void drawDropdownPanel(GraphicsContext& g, const Rect& rect) {
    const Path panel = Path::roundedRect(rect, 6, 6);
    g.setFillColor(Color::white());
    g.fillPath(panel);
    g.setStrokeColor(Color::black().withAlpha(0.1));
    g.setLineWidth(1);
    g.strokePath(panel);
}

void drawDisclosureTriangle(GraphicsContext& g, const Rect& r) {
    g.setFillColor(kLabel);
    // With y pointing up, maxY is the top edge, so the flat side lies above and the tip below.
    g.fillPath(Path::polygon({{r.minX(), r.maxY()}, {r.maxX(), r.maxY()}, {r.midX(), r.minY()}}));
}

void drawOptionsFieldBox(GraphicsContext& g, const Rect& r) {
    const Path box = Path::roundedRect(r, 4, 4);
    g.setFillColor(kControlBackground);
    g.fillPath(box);
    g.setStrokeColor(kSeparator);
    g.setLineWidth(1);
    g.strokePath(box);
}

void drawOptionsDropdownField(GraphicsContext& g, std::string_view text, bool monospacedDigits,
                              const Rect& r) {
    drawOptionsFieldBox(g, r);
    const auto attributes = monospacedDigits
                                ? textAttributes(11, platform::SystemFontWeight::medium, true, kLabel)
                                : textAttributes(11, platform::SystemFontWeight::regular, false, kLabel);
    // The 20 held back covers the left inset and the triangle, so a field 60 wide leaves 40 for
    // text. The floor of 0 keeps a very narrow field from passing a negative width.
    const std::string shown = truncatedText(text, attributes, std::max(r.width() - 20, 0.0));
    drawText(g, shown, attributes, Point(r.minX() + 7, r.midY() - textHeight(attributes) / 2));
    drawDisclosureTriangle(g, Rect(r.maxX() - 14, r.midY() - 3, 7, 5));
}

void drawSliderTrack(GraphicsContext& g, const Rect& t, double value, double maximum) {
    g.setFillColor(kSeparator);
    g.fillPath(Path::roundedRect(t, 2, 2));
    // A maximum below 1 is not divided by; the value is then taken as the fraction itself.
    const double f = std::clamp(maximum >= 1 ? value / maximum : value, 0.0, 1.0);
    g.setFillColor(kAccent);
    // The knob is centred on the value, so at either end half of its 14 width hangs over the
    // track.
    g.fillEllipse(Rect(t.minX() + t.width() * f - 7, t.midY() - 7, 14, 14));
}

void drawStepperArrow(GraphicsContext& g, bool pointingUp, bool enabled, const Rect& s) {
    g.setFillColor(enabled ? kSecondaryLabel : kDisabled);
    const Rect i = s.insetBy(5, 3);
    if (pointingUp) {
        g.fillPath(Path::polygon({{i.midX(), i.maxY()}, {i.minX(), i.minY()}, {i.maxX(), i.minY()}}));
    } else {
        g.fillPath(Path::polygon({{i.minX(), i.maxY()}, {i.maxX(), i.maxY()}, {i.midX(), i.minY()}}));
    }
}

void drawCustomColorGradientSwatch(GraphicsContext& g, const Rect& r) {
    static constexpr Color stops[] = {kSystemRed,  kSystemOrange, kSystemYellow, kSystemGreen,
                                      kSystemCyan, kAccent,       kSystemPurple};
    g.saveGState();
    g.clipToPath(Path::roundedRect(r, 2, 2));
    // Narrow bands blended between the stops: a left-to-right gradient.
    const int bands = std::max(1, int(std::ceil(r.width())));
    for (int i = 0; i < bands; ++i) {
        // The centre of each band is mapped onto the six gaps between the seven stops. With 20
        // bands, band 10 gives 3.15, which is 15 percent of the way from green to cyan. The cap of
        // 5 on k keeps k + 1 inside the array.
        const double t = (i + 0.5) / bands * 6;
        const int k = std::min(int(t), 5);
        const double f = t - k;
        const Color a = stops[k], b = stops[k + 1];
        g.setFillColor(Color{a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f,
                             a.blue + (b.blue - a.blue) * f, 1});
        // The extra 0.5 makes neighbouring bands overlap so that no seam shows; the clip trims the
        // last one.
        g.fillRect(Rect(r.minX() + r.width() * i / bands, r.minY(), r.width() / bands + 0.5, r.height()));
    }
    // The clip is dropped before the border is stroked, or the outer half of the line would be cut
    // away.
    g.restoreGState();
    g.setStrokeColor(kSeparator);
    g.setLineWidth(1);
    g.strokePath(Path::roundedRect(r, 2, 2));
}

void drawCustomColorPaletteIcon(GraphicsContext& g, const Rect& r) {
    // Drawn without a tint, so the icon keeps its own colours.
    drawIcon(g, "palette-tool", std::nullopt, r);
}

namespace {

double strengthFraction(int value) {
    // Maps strengths 5 to 20 onto 0 to 1, the same range the strength slider produces; values
    // outside it are clamped.
    return (std::clamp(value, 5, 20) - 5) / 15.0;
}

}  // namespace

void drawBlurTypeIcon(GraphicsContext& g, int value, const Rect& r) {
    const double t = strengthFraction(value);
    const Point c = r.center();
    // A stronger setting darkens the disc from 0.88 to 0.56 and widens the solid dot from 7.5 to
    // 10.5.
    const double grey = 0.88 - 0.32 * t;
    const Rect disc = r.insetBy(1, 1);
    g.setFillColor(Color{grey, grey, grey, 1});
    g.fillEllipse(disc);
    g.setStrokeColor(kAccent);
    g.setLineWidth(1.4);
    g.strokeEllipse(disc);
    const double d1 = 7.5 + 3 * t, d2 = 2.5 + 3 * t;
    auto circle = [&](double d, double alpha) {
        g.setFillColor(kAccent.withAlpha(alpha));
        g.fillEllipse(Rect(c.x - d / 2, c.y - d / 2, d, d));
    };
    // Painted from the largest and faintest to the solid dot, so each smaller circle stays visible
    // on top. At strength 5 the diameters are 10, 8.875 and 7.5.
    circle(d1 + d2, 0.16 + 0.14 * t);
    circle(d1 + 0.55 * d2, 0.28 + 0.18 * t);
    circle(d1, 1);
}

void drawPixelMosaicTypeIcon(GraphicsContext& g, int value, const Rect& r) {
    const double t = strengthFraction(value);
    const Point c = r.center();
    // Side and offset grow by the same 2.4, so the gap between the centre square and its
    // neighbours stays 1 at every strength.
    const double s = 4.8 + 2.4 * t, o = 5.8 + 2.4 * t;
    auto square = [&](Point p, const Color& color) {
        g.setFillColor(color);
        g.fillPath(Path::roundedRect(Rect(p.x - s / 2, p.y - s / 2, s, s), 1.2, 1.2));
    };
    for (Point p : {Point(c.x, c.y + o), Point(c.x, c.y - o), Point(c.x - o, c.y), Point(c.x + o, c.y)})
        square(p, kAccent.withAlpha(0.82));
    square(c, Color::white().withAlpha(0.94));
}

std::optional<QImage> iconImage(std::string_view name, std::optional<Color> tint, int pixelSize) {
    using Key = std::tuple<std::string, std::string, int>;
    static std::mutex mutex;
    static std::map<Key, QImage> cache;
    const Key key{std::string(name),
                  tint ? color_sampler::hexString(*tint) + std::to_string(tint->alpha) : "", pixelSize};
    // The lock is held through the rendering as well, so two threads asking for the same icon do
    // not both render it.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto data = platform::Bundle::main().resourceData(name, "svg", "Icons");
    // Failures are not cached, so a later call tries the resource again.
    if (!data) return std::nullopt;
    if (tint) {
        const std::string fill = "fill=\"" + color_sampler::hexString(*tint) + "\"";
        data->replace(QByteArray("fill=\"#000000\""), QByteArray::fromStdString(fill));
        // The tint's alpha is carried by an opacity on the root element, which fades the whole
        // icon evenly.
        if (tint->alpha < 1) {
            data->replace(QByteArray("<svg "),
                          QByteArray::fromStdString("<svg opacity=\"" + std::to_string(tint->alpha) + "\" "));
        }
    }
    QBuffer buffer(&*data);
    QImageReader reader(&buffer, "svg");
    // The size is set before reading so that the vector is rendered at that size rather than
    // scaled as a bitmap.
    reader.setScaledSize(QSize(pixelSize, pixelSize));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cache.emplace(key, image);
    return image;
}

bool drawIcon(GraphicsContext& g, std::string_view name, std::optional<Color> tint, const Rect& rect) {
    // The longer side decides the square image's size: a 16 by 12 rectangle at scale 2 asks for 32
    // pixels.
    const int pixels = std::max(1, int(std::lround(std::max(rect.width(), rect.height()) * g.deviceScale())));
    const auto image = iconImage(name, tint, pixels);
    if (!image) return false;
    g.drawImage(*image, rect);
    return true;
}

void drawStrokePatternSample(platform::GraphicsContext& g, CaptureStrokePattern pattern, platform::Point from,
                             platform::Point to, const platform::Color& color) {
    platform::Path line;
    if (pattern == CaptureStrokePattern::sketchSolid || pattern == CaptureStrokePattern::sketchDashed) {
        line = CaptureAnnotationRenderer::sketchLinePath(from, to, 2);
    } else {
        line.moveTo(from);
        line.lineTo(to);
    }
    // Saving the state keeps the dash pattern and round caps from leaking into the caller's later
    // strokes.
    g.saveGState();
    g.setStrokeColor(color);
    g.setLineWidth(2);
    g.setLineCap(platform::LineCap::round);
    g.setLineJoin(platform::LineJoin::round);
    g.setLineDash(0, CaptureAnnotationRenderer::dashPattern(pattern, 2));
    g.strokePath(line);
    g.restoreGState();
}

}  // namespace tarnix::options_drawing
