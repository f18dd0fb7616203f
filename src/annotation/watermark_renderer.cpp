/*
 * Turns a watermark spec into drawn pixels. The drawing entry point validates the spec, obtains a
 * laid-out block, maps canvas pixels onto the caller's rectangle and stamps the block once or in a
 * rotated grid. Blocks come from a per-thread cache; on a miss the template is expanded, split
 * into lines, measured and, if small enough, rasterised, otherwise kept as text layouts. The hit
 * test runs the same drawing code into a one-pixel bitmap, so it follows the same geometry as the
 * visible picture.
 */
#include "annotation/watermark_renderer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "annotation/watermark_template.h"
#include "platform/core/checked_math.h"
#include "platform/core/text.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix::WatermarkRenderer {

namespace {

constexpr double kMinFontSize = 8;
constexpr double kMaxFontSize = 256;
constexpr size_t kMaxTemplateCharacters = 256;
constexpr size_t kMaxTemplateLines = 4;
constexpr double kCellPadding = 2;
constexpr int kMaxRasterWidth = 8192;
constexpr int kMaxRasterHeight = 2048;
// Tighter than the two side limits together, which alone would allow 8192 x 2048 = 16777216
// pixels. A cell 8192 wide may therefore be at most 256 high to become a bitmap.
constexpr int64_t kMaxRasterPixels = 2 * 1024 * 1024;

// Without a precision argument, to_chars writes the shortest text that reads back as the same
// double, so different finite values never share a cache key, and the locale plays no part.
std::string shortest(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

// Yields at least one part, even for empty text, and keeps empty lines: "a\n" gives "a" and "".
// blockBounds relies on there being a line to measure.
std::vector<std::string> splitAtLineFeeds(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

// Counts the template before expansion. Expansion neither adds nor removes line feeds, so the line
// limit holds for the expanded text too; the character count may change.
bool templateWithinLimits(const WatermarkSpec& spec) {
    return platform::graphemeCount(spec.template_) <= kMaxTemplateCharacters &&
           splitAtLineFeeds(spec.template_).size() <= kMaxTemplateLines;
}

bool fontSizeWithinLimits(double size) {
    return std::isfinite(size) && size >= kMinFontSize && size <= kMaxFontSize;
}

// A family that cannot be resolved falls back to the system font. cell puts the identifier of the
// font chosen here, not the requested family name, into the cache key.
platform::Font watermarkFont(const WatermarkSpec& spec) {
    if (spec.fontFamily) {
        if (auto font = platform::Font::ofFamily(*spec.fontFamily, spec.fontSizePx, 5)) return *font;
    }
    return platform::Font::system(spec.fontSizePx);
}

// A line as one line of text: other line-break characters inside it would split it further.
std::string singleLine(std::string line) {
    // Compares whole code points, because U+0085, U+2028 and U+2029 take several bytes each in
    // UTF-8.
    std::u32string scalars = platform::toUtf32(line);
    bool changed = false;
    for (char32_t& c : scalars) {
        // The range covers line feed, vertical tab, form feed and carriage return. A template with
        // CR LF endings is split at the LF, and the CR left over becomes a trailing space here.
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
            c = U' ';
            changed = true;
        }
    }
    return changed ? platform::toUtf8(scalars) : line;
}

struct Bounds {
    double minX, maxX, minY, maxY;
};

// The ink box of the block in a y-up space whose origin is the first baseline's start.
Bounds blockBounds(const std::vector<platform::TextLayout>& lines, const platform::Font& font,
                   double lineHeight) {
    const double n = double(lines.size());
    // Starts from the font's own extent, so a block without ink still has a height and a width of
    // at least 1. With ascender 30, descender -8, line height 40 and two lines, y runs from -48 to
    // 30. The loop only ever widens this box.
    Bounds b{0, 1, font.descender() - (n - 1) * lineHeight, font.ascender()};
    for (size_t i = 0; i < lines.size(); ++i) {
        const platform::Rect glyphs = lines[i].glyphPathBounds(0);
        if (!glyphs.isNull() && !glyphs.isInfinite()) {
            // Each layout is measured from its own baseline, and line i lies i line heights below
            // the first, which is a subtraction in y-up space.
            const double shift = double(i) * lineHeight;
            b.minX = std::min(b.minX, glyphs.minX());
            b.maxX = std::max(b.maxX, glyphs.maxX());
            b.maxY = std::max(b.maxY, glyphs.maxY() - shift);
            b.minY = std::min(b.minY, glyphs.minY() - shift);
        }
        // The line's width counts besides its ink, so a line with null glyph bounds can still
        // widen the box.
        b.maxX = std::max(b.maxX, lines[i].lineWidth(0));
    }
    return b;
}

// The vector cell rasterised, when it is small enough and the bitmap can be made.
std::optional<platform::Image> rasterise(const Cell& vector) {
    // Tested on the doubles before the conversion to int, which is undefined for values an int
    // cannot hold.
    if (vector.size.width > kMaxRasterWidth || vector.size.height > kMaxRasterHeight) return std::nullopt;
    const int width = int(vector.size.width), height = int(vector.size.height);
    const auto pixels = platform::checkedMul(int64_t(width), int64_t(height));
    if (!pixels || *pixels > kMaxRasterPixels) return std::nullopt;
    auto bitmap = platform::BitmapContext::create(width, height);
    if (!bitmap) return std::nullopt;
    // This cell has no image yet, so draw takes its text path, at one unit per bitmap pixel.
    vector.draw((*bitmap)->context());
    platform::Image image = (*bitmap)->makeImage();
    if (image.isNull()) return std::nullopt;
    return image;
}

// Lays out the lines, measures them and fixes the cell's geometry, then prefers a bitmap over the
// layouts. Returns null when the measured size is unusable; cost is set only when a cell is
// returned.
std::shared_ptr<const Cell> buildCell(const std::vector<std::string>& texts, const platform::Font& font,
                                      const platform::Color& color, size_t textBytes, uint64_t& cost) {
    Cell cell;
    for (const std::string& text : texts)
        cell.lines.emplace_back(singleLine(text), platform::TextAttributes{font, color, 0});
    // Rounded up so that successive baselines lie a whole number of pixels apart.
    cell.lineHeight = std::ceil(font.ascender() - font.descender() + font.leading());
    const Bounds b = blockBounds(cell.lines, font, cell.lineHeight);
    const double width = std::ceil(b.maxX - b.minX + 2 * kCellPadding);
    const double height = std::ceil(b.maxY - b.minY + 2 * kCellPadding);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1) return nullptr;
    cell.size = {width, height};
    cell.baseline = height - kCellPadding - b.maxY;
    // Moves ink that starts left of the origin inside the cell: a minX of -1.5 gives 3.5.
    cell.left = kCellPadding - b.minX;
    // An estimate for a cell kept as layouts: 100 bytes of text cost 4224.
    cost = 32 * uint64_t(textBytes) + 1024;

    // The raster cell copies the geometry but not the lines, so the layouts are released and both
    // kinds of cell are placed alike.
    if (auto image = rasterise(cell)) {
        Cell raster;
        raster.image = std::move(image);
        raster.size = cell.size;
        raster.baseline = cell.baseline;
        raster.left = cell.left;
        raster.lineHeight = cell.lineHeight;
        // Uses the row stride rather than the width, so any padding at the end of rows counts as
        // well.
        cost = uint64_t(height) * uint64_t(raster.image->bytesPerRow());
        return std::make_shared<const Cell>(std::move(raster));
    }
    return std::make_shared<const Cell>(std::move(cell));
}

// Qt runs this while the application object is being destroyed. It clears the cache of the calling
// thread, so it depends on that happening on the thread that registered it.
void clearMainThreadCache() {
    threadCache().clear();
}

// Qt draws an unscaled image at whole device pixels, rounding a half away from zero, so a cell
// at x.5 would land on a different pixel depending on where the device's origin lies (the hit
// test's 1 x 1 bitmap against a whole canvas). Rounding here, half up, keeps both the same.
void snapToDevicePixels(platform::GraphicsContext& context) {
    const platform::AffineTransform m = context.ctm();
    // Only an unrotated, unscaled (possibly mirrored) mapping is snapped; rotated tiles and scaled
    // canvases keep their exact position.
    if (m.b != 0 || m.c != 0 || std::fabs(m.a) != 1 || std::fabs(m.d) != 1) return;
    // The correction is found in device pixels and divided by the scale to get user units. With a
    // = 1, tx = 10.5 moves by 0.5 to 11; with d = -1, ty = 20.3 needs a translation of 0.3 to
    // reach 20.
    context.translate((std::floor(m.tx + 0.5) - m.tx) / m.a, (std::floor(m.ty + 0.5) - m.ty) / m.d);
}

// Takes the cell's top-left corner in y-down canvas pixels. Cell::draw expects a y-up space with
// the origin at the lower left, so the origin moves to the bottom edge before the flip: y = 10 and
// height 82 put it at 92.
void drawCellAt(const Cell& cell, platform::GraphicsContext& context, double x, double y) {
    context.saveGState();
    context.translate(x, y + cell.size.height);
    context.scale(1, -1);
    if (cell.image) snapToDevicePixels(context);
    cell.draw(context);
    context.restoreGState();
}

void drawTiles(const WatermarkSpec& spec, const Cell& cell, platform::GraphicsContext& context) {
    context.rotate(-std::numbers::pi / 6);
    // Read after the rotation, so the box is in the grid's own coordinates and covers the whole
    // visible area. An infinite box would give the loops below no end.
    const platform::Rect box = context.clipBoundingBox();
    if (box.isNull() || box.isInfinite()) return;
    const double g = tileGap(spec);
    // A cell is at least 1 pixel each way and the gap is not negative, so neither step can be
    // zero.
    const double sx = cell.size.width + g, sy = cell.size.height + g;
    // Rows and columns are counted from the canvas origin, not from the clip, so a tile stays put
    // whatever part is redrawn or hit tested. With sy = 114 and a box from -50 to 300, rows run
    // from -1 to 3.
    const double firstRow = std::floor(box.minY() / sy), lastRow = std::ceil(box.maxY() / sy);
    const double firstColumn = std::floor(box.minX() / sx), lastColumn = std::ceil(box.maxX() / sx);
    for (double r = firstRow; r <= lastRow; ++r) {
        // Half a gap on each side centres the cell in its grid slot, leaving one full gap between
        // neighbours.
        for (double c = firstColumn; c <= lastColumn; ++c)
            drawCellAt(cell, context, c * sx + g / 2, r * sy + g / 2);
    }
}

}  // namespace

void Cell::draw(platform::GraphicsContext& context) const {
    if (image) {
        context.drawImage(*image, platform::Rect(0, 0, size.width, size.height));
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const platform::Point origin(left, baseline - double(i) * lineHeight);
        context.drawUpright(origin, [&](QPainter& painter) { lines[i].drawLine(painter, 0, 0, 0); });
    }
}

Cache& threadCache() {
    // Initialised once per thread on first use, so the cleanup routine is registered at most once,
    // and only by the application's own thread.
    thread_local Cache cache = [] {
        // Cells hold Qt font engines and images, which must go before the application object.
        auto* app = QCoreApplication::instance();
        if (app != nullptr && app->thread() == QThread::currentThread())
            qAddPostRoutine(clearMainThreadCache);
        return Cache(kCellCacheCountLimit, kCellCacheCostLimit);
    }();
    return cache;
}

// Colour components enter unclamped and opacity not at all. The text comes last, so a "|" inside
// it cannot shift the fields before it.
std::string cellKey(const WatermarkSpec& spec, const std::string& fontIdentifier,
                    const std::string& expandedText) {
    return fontIdentifier + "|" + shortest(spec.fontSizePx) + "|" + shortest(spec.red) + "," +
           shortest(spec.green) + "," + shortest(spec.blue) + "|" + expandedText;
}

std::shared_ptr<const Cell> cell(const WatermarkSpec& spec) {
    if (!fontSizeWithinLimits(spec.fontSizePx) || !templateWithinLimits(spec)) return nullptr;
    // Keying on expanded text lets time variables reuse a cell until the visible text changes:
    // "$HH:mm$" at 09:05:10 and at 09:05:50 gives the same key.
    const std::string text = expandTemplate(spec).text;
    const platform::Font font = watermarkFont(spec);
    const std::string key = cellKey(spec, font.identifier(), text);
    Cache& cache = threadCache();
    // Returns a copy of the shared pointer, so the cell outlives a later eviction.
    if (const auto* hit = cache.find(key)) return *hit;

    // Alpha is fixed at 1 because draw applies the opacity to the context; one cell serves every
    // opacity.
    const platform::Color color = platform::Color::rgba(
        std::clamp(spec.red, 0.0, 1.0), std::clamp(spec.green, 0.0, 1.0), std::clamp(spec.blue, 0.0, 1.0), 1);
    uint64_t cost = 0;
    auto built = buildCell(splitAtLineFeeds(text), font, color, text.size(), cost);
    // A failed build is not remembered, so the next call tries again.
    if (!built) return nullptr;
    cache.insert(key, built, cost);
    return built;
}

double tileGap(const WatermarkSpec& spec) {
    // A gap of 150 percent at 32 px gives 48 px, 500 counts as 400, and a value that is not finite
    // counts as 100.
    const double percent = std::isfinite(spec.gapPercent) ? std::clamp(spec.gapPercent, 0.0, 400.0) : 100.0;
    return spec.fontSizePx * percent / 100;
}

platform::Point placementOrigin(WatermarkPlacement placement, platform::Size canvas, platform::Size cell,
                                double fontSizePx) {
    const double W = canvas.width, H = canvas.height, w = cell.width, h = cell.height;
    // Half the font size but at least 8: 32 px text gets 16, 10 px text gets 8.
    const double m = std::max(fontSizePx * 0.5, 8.0);
    // A cell too big for the canvas starts at 0 instead of a negative position, so its beginning
    // stays visible. With W = 200 and m = 16, a width of 150 gives 34 and a width of 300 gives 0.
    // Centred positions are not limited this way and overflow evenly on both sides.
    const double right = std::max(W - m - w, 0.0), bottom = std::max(H - m - h, 0.0);
    switch (placement) {
        case WatermarkPlacement::tile:
            return {0, 0};
        case WatermarkPlacement::bottomRight:
            return {right, bottom};
        case WatermarkPlacement::bottomLeft:
            return {m, bottom};
        case WatermarkPlacement::topRight:
            return {right, m};
        case WatermarkPlacement::topLeft:
            return {m, m};
        case WatermarkPlacement::topCenter:
            return {(W - w) / 2, m};
        case WatermarkPlacement::bottomCenter:
            return {(W - w) / 2, bottom};
        case WatermarkPlacement::center:
            return {(W - w) / 2, (H - h) / 2};
    }
    return {0, 0};
}

void draw(const WatermarkSpec& spec, platform::GraphicsContext& context, const platform::Rect& rect) {
    if (!spec.enabled || !std::isfinite(spec.opacity) || !(spec.opacity > 0)) return;
    if (!std::isfinite(spec.canvasPixelWidth) || !(spec.canvasPixelWidth > 0)) return;
    if (!std::isfinite(spec.canvasPixelHeight) || !(spec.canvasPixelHeight > 0)) return;
    // cell checks the same limits, but the expansion on the next step comes first and must not run
    // on an oversized template.
    if (!fontSizeWithinLimits(spec.fontSizePx) || !templateWithinLimits(spec)) return;
    if (platform::trimmed(expandTemplate(spec).text).empty()) return;
    // Holding the shared pointer keeps the cell alive until drawing ends.
    const std::shared_ptr<const Cell> block = cell(spec);
    if (!block) return;

    context.saveGState();
    // Clips while the context is still in the caller's units, which rect is given in. The clip
    // also bounds the number of tiles.
    context.clipToRect(rect);
    // From here one unit is one canvas pixel, origin at the canvas's top-left, y down.
    context.translate(rect.minX(), rect.maxY());
    // The negative y scale turns the caller's y-up space into the canvas's y-down one. An 800 x
    // 600 canvas over a 400 x 300 rect scales by 0.5 and -0.5.
    context.scale(rect.width() / spec.canvasPixelWidth, -rect.height() / spec.canvasPixelHeight);
    context.setAlpha(std::min(spec.opacity, 1.0));
    context.setInterpolation(true);
    if (spec.placement == WatermarkPlacement::tile) {
        drawTiles(spec, *block, context);
    } else {
        const platform::Point origin = placementOrigin(
            spec.placement, {spec.canvasPixelWidth, spec.canvasPixelHeight}, block->size, spec.fontSizePx);
        drawCellAt(*block, context, origin.x, origin.y);
    }
    context.restoreGState();
}

bool hitTest(const WatermarkSpec& spec, platform::Point point, const platform::Rect& rect) {
    if (!rect.contains(point)) return false;
    auto bitmap = platform::BitmapContext::create(1, 1);
    if (!bitmap) return false;
    platform::GraphicsContext& context = (*bitmap)->context();
    // Moves the tested point to the bitmap's origin, so the single pixel shows what the full
    // picture has there.
    context.translate(-point.x, -point.y);
    draw(spec, context, rect);
    // Looks at alpha, not colour, so black text counts as a hit while the spaces between letters
    // do not.
    return (*bitmap)->pixel(0, 0).a != 0;
}

}  // namespace tarnix::WatermarkRenderer
