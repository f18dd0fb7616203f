/*
 * Finds the first icon name that yields a picture, renders it at the requested pixel size,
 * optionally tints it and hands out a pointer into a map. image() builds a key per name and calls
 * render() and tint() only when that key is new. Failures are stored too, as empty entries, so a
 * name without a usable resource is not looked up again for the same size and colour.
 */
#include "overlay/toolbars/toolbar_icon_cache.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "platform/core/bundle.h"

namespace tarnix {

namespace {

// Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and so 128, and 1.2 is clamped
// to 255.
int byte(double component) {
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

std::optional<QImage> render(std::string_view name, int widthPx, int heightPx) {
    const platform::Bundle& bundle = platform::Bundle::main();
    QImage image(widthPx, heightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (const auto svg = bundle.resourceData(name, "svg", "Icons")) {
        QSvgRenderer renderer(*svg);
        // An SVG that exists but does not parse ends the attempt here; the PNG is tried only when
        // there is no SVG resource at all.
        if (!renderer.isValid()) return std::nullopt;
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, widthPx, heightPx));
        return image;
    }
    if (const auto png = bundle.resourceData(name, "png", "Icons")) {
        QImage source;
        if (!source.loadFromData(*png, "PNG")) return std::nullopt;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, widthPx, heightPx), source);
        return image;
    }
    return std::nullopt;
}

// The colour where the picture is opaque, with its alpha.
void tint(QImage& image, const platform::Color& color) {
    QPainter painter(&image);
    // SourceIn multiplies the fill by the alpha already in the image, so transparent pixels stay
    // transparent and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(),
                     QColor(byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)));
}

}  // namespace

const QImage* ToolbarIconCache::image(std::initializer_list<std::string_view> names, int widthPx,
                                      int heightPx, std::optional<platform::Color> color) {
    if (widthPx <= 0 || heightPx <= 0) return nullptr;
    for (std::string_view name : names) {
        const platform::Color c = color.value_or(platform::Color::clear());
        // The has_value flag keeps an untinted picture apart from one tinted with the clear
        // colour, whose four bytes are the same. Colours that round to equal bytes share one
        // entry.
        Key key{std::string(name), widthPx,       heightPx,     color.has_value(),
                byte(c.red),       byte(c.green), byte(c.blue), byte(c.alpha)};
        auto it = images_.find(key);
        if (it == images_.end()) {
            std::optional<QImage> picture = render(name, widthPx, heightPx);
            if (picture && color) tint(*picture, *color);
            it = images_.emplace(std::move(key), std::move(picture)).first;
        }
        // Map nodes do not move on insertion and the class erases none, so the returned pointer
        // stays good for the life of the cache.
        if (it->second) return &*it->second;
    }
    return nullptr;
}

}  // namespace tarnix
