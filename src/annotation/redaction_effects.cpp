#include "annotation/redaction_effects.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "annotation/annotation_drawing.h"
#include "platform/core/checked_math.h"
#include "platform/drawing/gaussian_blur.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Point;
using platform::Rect;

namespace redaction_detail {

// Where a redaction reads and writes: its outline, its area grown by the processing's reach
// (context pixels, y up, cut to the W x H source) and the same area as pixel rows (row 0 at
// the top). Nothing when the redaction has no outline or its area misses the source. (Named,
// not private to this file: a redaction worked out apart keeps one.)
struct Placement {
    platform::Path outline;
    platform::Rect area;
    platform::PixelRect rows;
    bool mosaic = false;
    int n = 1;
};

}  // namespace redaction_detail

using redaction_detail::Placement;

namespace {

constexpr int kChannels = 4;

// v rounded to the nearest integer of type R; nothing when v is not finite or out of R's range.
template <std::integral R>
std::optional<R> roundedTo(double v) {
    // Beyond 2^62 a double cannot name a value any image offset or size needs.
    constexpr double kLimit = 4.6e18;
    if (!std::isfinite(v) || std::fabs(v) > kLimit) return std::nullopt;
    return platform::checkedCast<R>(std::llround(v));
}

platform::PixelRect wholeImage(const platform::Image& image) {
    return {0, 0, image.pixelWidth(), image.pixelHeight()};
}

Rect pixelRect(const Rect& r, double sx, double sy) {
    Rect s = r.standardized();
    return Rect(s.origin.x * sx, s.origin.y * sy, s.size.width * sx, s.size.height * sy).standardized();
}

struct Outline {
    platform::Path path;
    Rect area;  // context pixels, y up
};

std::optional<Outline> redactionOutline(const CaptureAnnotation& a, double sx, double sy) {
    Outline o;
    if (a.kind == CaptureAnnotationKind::mosaicRectangle) {
        if (!a.mosaicRedaction) return std::nullopt;
        const Rect r = a.rect.standardized();
        auto rotated = rotatedRectPath(r, a.rotationAngle, sx, sy);
        o.path = rotated ? *rotated : platform::Path::rect(pixelRect(r, sx, sy));
        o.area = pixelRect(r, sx, sy);
    } else if (a.kind == CaptureAnnotationKind::mosaicStroke) {
        if (!a.mosaicStroke || !a.mosaicRedaction || a.mosaicStroke->points.empty()) return std::nullopt;
        const double w = (sx + sy) / 2 * a.style.strokeWidth;
        std::vector<Point> points;
        for (Point p : a.mosaicStroke->points) points.push_back({p.x * sx, p.y * sy});
        if (points.size() == 1) {
            const double radius = std::max(w / 2, 1.0);
            o.path = platform::Path::ellipse(
                Rect(points[0].x - radius, points[0].y - radius, 2 * radius, 2 * radius));
        } else {
            o.path = platform::Path::polygon(points, false)
                         .strokedOutline({.width = std::max(w, 1.0),
                                          .cap = platform::LineCap::round,
                                          .join = platform::LineJoin::round,
                                          .miterLimit = 4,
                                          .dashes = {},
                                          .dashPhase = 0});
        }
        o.area = boundingRect(points);
    } else {
        return std::nullopt;
    }
    Rect box = o.path.boundingBox().standardized();
    if (!box.isEmpty()) o.area = o.area.unionWith(box);
    return o;
}

// Grows the area outward to whole mosaic cells of the canvas grid (cells measured from the
// canvas's left and top edges).
Rect snappedToGrid(const Rect& area, int n, double ox, double oy, double Hc) {
    const double left = std::floor((area.minX() + ox) / n) * n - ox;
    const double right = std::ceil((area.maxX() + ox) / n) * n - ox;
    const double top = std::floor((Hc - (area.maxY() + oy)) / n) * n;
    const double bottom = std::ceil((Hc - (area.minY() + oy)) / n) * n;
    return Rect(left, Hc - oy - bottom, right - left, bottom - top);
}

int positiveModulo(long long v, int n) {
    long long m = v % n;
    return int(m < 0 ? m + n : m);
}

// Covers the outline with one opaque colour: what a redaction leaves when its pixels cannot
// be processed, so that nothing of the original shows through.
void coverWithAverage(platform::GraphicsContext& ctx, const platform::Path& outline,
                      const platform::Color& color) {
    ctx.saveGState();
    ctx.setBlendMode(platform::BlendMode::copy);
    ctx.setAlpha(1);
    ctx.setFillColor(color);
    ctx.fillPath(outline, platform::FillRule::nonZero);
    ctx.restoreGState();
}

std::optional<platform::Image> processed(const platform::Image& crop, bool mosaic, int value, int phaseX,
                                         int phaseY, const RedactionLimits& limits) {
    const int a = std::max(value, 1);
    if (mosaic) return pixelMosaic(crop, a, phaseX, phaseY, limits);
    auto blurred = platform::gaussianBlur(crop, double(a), limits.maxWorkingBytes);
    if (!blurred) return std::nullopt;
    return *blurred;
}

// An opaque image of one colour, of the other image's size.
std::optional<platform::Image> filledImage(const platform::Image& like, const platform::Color& color) {
    auto bitmap = platform::BitmapContext::create(like.pixelWidth(), like.pixelHeight(), like.pointSize(),
                                                  platform::Image::kMaximumBytes);
    if (!bitmap) return std::nullopt;
    platform::GraphicsContext& context = (*bitmap)->context();
    context.setBlendMode(platform::BlendMode::copy);
    context.setFillColor({color.red, color.green, color.blue, 1});
    context.fillRect(Rect(0, 0, like.pixelWidth(), like.pixelHeight()));
    platform::Image out = (*bitmap)->takeImage(like.pointSize());
    if (out.isNull()) return std::nullopt;
    return out;
}

// Adds the channels of the n pixels at p to the four sums at s. Four pixels at a time in
// 32-bit lanes where SSE2 is there (a run of at most 2^20 pixels adds at most 2^17 x 1020 to a
// lane), the rest one by one; the sums are exact either way. The byte loop alone ran a pixel at a
// time at -O2, the sums reloaded for every pixel since bytes may alias them.
void addChannelSums(const uint8_t* p, int64_t n, uint64_t* s) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 4) {
        const int64_t end = i + std::min<int64_t>((n - i) & ~int64_t(3), int64_t(1) << 20);
        __m128i even = zero, odd = zero;  // the channels of pixels 0 and 2, and of 1 and 3
        for (; i < end; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * kChannels));
            const __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero));
            even = _mm_add_epi32(even, _mm_unpacklo_epi16(pairs, zero));
            odd = _mm_add_epi32(odd, _mm_unpackhi_epi16(pairs, zero));
        }
        alignas(16) uint32_t e[kChannels], o[kChannels];
        _mm_store_si128(reinterpret_cast<__m128i*>(e), even);
        _mm_store_si128(reinterpret_cast<__m128i*>(o), odd);
        for (int ch = 0; ch < kChannels; ++ch) s[ch] += uint64_t(e[ch]) + o[ch];
    }
#endif
    uint64_t rest[kChannels] = {0, 0, 0, 0};
    for (; i < n; ++i)
        for (int ch = 0; ch < kChannels; ++ch) rest[ch] += p[i * kChannels + ch];
    for (int ch = 0; ch < kChannels; ++ch) s[ch] += rest[ch];
}

// Cells of c pixels (edges at x = -phaseX + k * c, likewise y) of the W x H pixels at src, each
// filled with its average into dst (which may be src: a band of cells is read whole before it
// is written). False when memory runs out, with nothing written.
bool mosaicPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int W, int H, int c,
                  int phaseX, int phaseY) {
    if (c <= 1) return true;
    phaseX = positiveModulo(phaseX, c);
    phaseY = positiveModulo(phaseY, c);
    // Cell column k spans [k*c - phase, (k+1)*c - phase) clipped to the image. Positions are
    // 64-bit: a cell may be as large as an int, and a position plus a cell is larger.
    const int64_t cell = c;
    const int64_t columns = (int64_t(W) + phaseX + cell - 1) / cell;
    std::vector<uint64_t> sums;
    try {
        sums.resize(size_t(columns) * kChannels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t bandTop = -phaseY; bandTop < H; bandTop += cell) {
        const int y0 = int(std::max<int64_t>(bandTop, 0)), y1 = int(std::min<int64_t>(bandTop + cell, H));
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = src + size_t(y) * srcStride;
            for (int64_t k = 0; k < columns; ++k) {
                const int x0 = int(std::max<int64_t>(k * cell - phaseX, 0));
                const int x1 = int(std::min<int64_t>((k + 1) * cell - phaseX, W));
                addChannelSums(row + size_t(x0) * kChannels, x1 - x0, &sums[size_t(k) * kChannels]);
            }
        }
        for (int64_t k = 0; k < columns; ++k) {
            const int x0 = int(std::max<int64_t>(k * cell - phaseX, 0));
            const int x1 = int(std::min<int64_t>((k + 1) * cell - phaseX, W));
            const uint64_t count = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            if (count == 0) continue;
            uint8_t average[kChannels];
            for (int ch = 0; ch < kChannels; ++ch)
                average[ch] = uint8_t((sums[size_t(k) * kChannels + ch] + count / 2) / count);
            // The cell's first row pixel by pixel, the others copied from it.
            uint8_t* first = dst + size_t(y0) * dstStride + size_t(x0) * kChannels;
            for (int x = 0; x < x1 - x0; ++x) std::memcpy(first + size_t(x) * kChannels, average, kChannels);
            for (int y = y0 + 1; y < y1; ++y)
                std::memcpy(dst + size_t(y) * dstStride + size_t(x0) * kChannels, first,
                            size_t(x1 - x0) * kChannels);
        }
    }
    return true;
}

std::optional<Placement> placement(const CaptureAnnotation& a, double sx, double sy, double ox, double oy,
                                   double Hc, int W, int H) {
    auto outline = redactionOutline(a, sx, sy);
    if (!outline) return std::nullopt;
    Placement p;
    p.mosaic = a.mosaicRedaction->type == CaptureMosaicRedactionType::pixelMosaic;
    p.n = std::max(a.mosaicRedaction->value, 1);
    const double reach = p.mosaic ? p.n : 3.0 * p.n;
    Rect area = outline->area.insetBy(-reach, -reach);
    if (p.mosaic && a.mosaicRedaction->value >= 2) area = snappedToGrid(area, p.n, ox, oy, Hc);
    area = area.integral().intersection(Rect(0, 0, W, H));
    if (area.isNull() || area.isEmpty()) return std::nullopt;
    p.outline = std::move(outline->path);
    p.area = area;
    p.rows = {int(area.minX()), int(H - area.maxY()), int(area.width()), int(area.height())};
    return p;
}

// The byte size of the area's copy, when it is within the limit.
std::optional<size_t> copyBytes(const Placement& p, const RedactionLimits& limits) {
    auto bytes = platform::checkedMul(p.rows.width, p.rows.height, 4);
    auto size = bytes ? platform::checkedCast<size_t>(*bytes) : std::nullopt;
    if (!size || *bytes > limits.maxWorkingBytes) return std::nullopt;
    return size;
}

// Copies the area's rows (rowAt(y): pixel row y of the source, row 0 at the top) into pixels,
// whose rows are the area's row bytes apart.
template <typename RowAt>
void copyArea(const Placement& p, RowAt rowAt, uint8_t* pixels) {
    const size_t stride = size_t(p.rows.width) * kChannels;
    for (int y = 0; y < p.rows.height; ++y)
        std::memcpy(pixels + size_t(y) * stride, rowAt(p.rows.y + y) + size_t(p.rows.x) * kChannels, stride);
}

// Mosaics or blurs the area's pixels (as copyArea left them) in place; false when they could
// not be processed.
bool processArea(const Placement& p, uint8_t* pixels, double ox, double oy, double Hc,
                 const RedactionLimits& limits) {
    const size_t stride = size_t(p.rows.width) * kChannels;
    // The crop's top-left corner in canvas pixels fixes where the canvas's mosaic cells fall.
    const auto canvasX = roundedTo<long long>(p.area.minX() + ox);
    const auto canvasTop = roundedTo<long long>(Hc - (p.area.maxY() + oy));
    if (!canvasX || !canvasTop) return false;
    if (p.mosaic)
        return mosaicPixels(pixels, stride, pixels, stride, p.rows.width, p.rows.height, p.n,
                            positiveModulo(*canvasX, p.n), positiveModulo(*canvasTop, p.n));
    return platform::gaussianBlurInPlace(pixels, p.rows.width, p.rows.height, stride, double(p.n),
                                         limits.maxWorkingBytes, limits.maxThreads)
        .has_value();
}

// The processed pixels drawn through the outline, replacing what lies there.
void drawThroughOutline(platform::GraphicsContext& ctx, const platform::Path& outline,
                        const platform::Image& pixels, const Rect& area) {
    ctx.saveGState();
    ctx.clipToPath(outline, platform::FillRule::nonZero);
    ctx.setBlendMode(platform::BlendMode::copy);
    ctx.setInterpolation(false);
    ctx.drawImage(pixels, area);
    ctx.restoreGState();
}

// The area's pixels are copied into a buffer each thread keeps for its next redaction (a fresh
// one would cost a page fault per page on first touch), processed there in place, and drawn
// from it through the outline.
struct RedactionArea {};
using RetainedBuffer = platform::RetainedBuffer<RedactionArea>;

}  // namespace

void drawRedaction(const CaptureAnnotation& a, platform::BitmapContext& context,
                   const std::optional<platform::Image>& sourceImage, double sx, double sy, double ox,
                   double oy, double Hc, const RedactionLimits& limits) {
    const bool fromSource = sourceImage && !sourceImage->isNull();
    const int W = fromSource ? sourceImage->pixelWidth() : context.pixelWidth();
    const int H = fromSource ? sourceImage->pixelHeight() : context.pixelHeight();
    const std::optional<Placement> p = placement(a, sx, sy, ox, oy, Hc, W, H);
    if (!p) return;
    auto averageOfSource = [&] {
        return fromSource ? averageOpaqueColor(*sourceImage, p->rows) : averageOpaqueColor(context, p->rows);
    };
    const std::optional<size_t> bytes = copyBytes(*p, limits);
    if (!bytes) {
        // Too large to copy within the limit.
        coverWithAverage(context.context(), p->outline, averageOfSource());
        return;
    }
    const auto rowAt = [&](int y) { return fromSource ? sourceImage->constRow(y) : context.constRow(y); };
    try {
        RetainedBuffer scratch(*bytes);
        copyArea(*p, rowAt, scratch.data());
        const bool done = processArea(*p, scratch.data(), ox, oy, Hc, limits);
        // Only lives while the buffer does: drawn below and dropped.
        const platform::Image crop(QImage(scratch.data(), p->rows.width, p->rows.height,
                                          qsizetype(p->rows.width) * kChannels,
                                          QImage::Format_RGBA8888_Premultiplied));
        if (!done)
            coverWithAverage(context.context(), p->outline, averageOpaqueColor(crop, wholeImage(crop)));
        else
            drawThroughOutline(context.context(), p->outline, crop, p->area);
    } catch (const std::bad_alloc&) {
        coverWithAverage(context.context(), p->outline, averageOfSource());
    }
}

std::optional<Rect> redactionReadArea(const CaptureAnnotation& a, double sx, double sy, double ox, double oy,
                                      double Hc, int W, int H) {
    const std::optional<Placement> p = placement(a, sx, sy, ox, oy, Hc, W, H);
    if (!p) return std::nullopt;
    return p->area;
}

namespace {

// Buffers of redactions worked out apart, kept for the next ones (up to kRetainedBytes in all):
// fresh memory costs a page fault per page on first touch, which took longer than the copy.
class WorkBuffers {
  public:
    static constexpr size_t kRetainedBytes = size_t(32) << 20;

    static WorkBuffers& shared() {
        static WorkBuffers buffers;
        return buffers;
    }
    // The buffers still kept go with the pool at exit.
    ~WorkBuffers() {
        for (const auto& [buffer, capacity] : kept_) delete[] buffer;
    }
    // A buffer of at least `bytes`; its capacity goes back to give().
    std::pair<uint8_t*, size_t> take(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->second >= bytes && (best == kept_.end() || it->second < best->second)) best = it;
            if (best != kept_.end()) {
                const auto found = *best;
                kept_.erase(best);
                keptBytes_ -= found.second;
                return found;
            }
        }
        return {new uint8_t[bytes], bytes};
    }
    void give(uint8_t* buffer, size_t capacity) {
        {
            std::lock_guard lock(mutex_);
            if (keptBytes_ + capacity <= kRetainedBytes) {
                kept_.emplace_back(buffer, capacity);
                keptBytes_ += capacity;
                return;
            }
        }
        delete[] buffer;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<uint8_t*, size_t>> kept_;
    size_t keptBytes_ = 0;
};

struct WorkBuffer {
    uint8_t* data;
    size_t capacity;
};

// The cleanup of a QImage over a work buffer: the buffer goes back for the next redaction.
void giveBack(void* info) {
    auto* buffer = static_cast<WorkBuffer*>(info);
    WorkBuffers::shared().give(buffer->data, buffer->capacity);
    delete buffer;
}

// An image over a buffer of the pool, which it gives back when its last copy goes.
QImage pooledImage(int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * kChannels;
    auto [data, capacity] = WorkBuffers::shared().take(bytes);
    auto* info = new WorkBuffer{data, capacity};
    QImage image(data, width, height, qsizetype(width) * kChannels, QImage::Format_RGBA8888_Premultiplied,
                 giveBack, info);
    if (image.isNull()) giveBack(info);
    return image;
}

}  // namespace

struct RedactionWork::State {
    Placement placement;
    QImage pixels;  // the area's pixels as taken; processed in place
    double ox = 0, oy = 0, Hc = 0;
    RedactionLimits limits;
};

RedactionWork::RedactionWork() = default;
RedactionWork::~RedactionWork() = default;
RedactionWork::RedactionWork(RedactionWork&&) noexcept = default;
RedactionWork& RedactionWork::operator=(RedactionWork&&) noexcept = default;

std::optional<RedactionWork> takeRedactionPixels(const CaptureAnnotation& a,
                                                 const platform::BitmapContext& context, double sx, double sy,
                                                 double ox, double oy, double Hc,
                                                 const RedactionLimits& limits) {
    std::optional<Placement> p =
        placement(a, sx, sy, ox, oy, Hc, context.pixelWidth(), context.pixelHeight());
    if (!p || !copyBytes(*p, limits)) return std::nullopt;
    RedactionWork work;
    try {
        work.state_ = std::make_unique<RedactionWork::State>();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    QImage pixels;
    try {
        pixels = pooledImage(p->rows.width, p->rows.height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (pixels.isNull()) return std::nullopt;
    copyArea(
        *p, [&](int y) { return context.constRow(y); }, pixels.bits());
    *work.state_ = {std::move(*p), std::move(pixels), ox, oy, Hc, limits};
    return work;
}

PreparedRedaction RedactionWork::process(std::optional<int> maxThreads) {
    PreparedRedaction prepared;
    if (!state_) return prepared;
    State& s = *state_;
    if (maxThreads) s.limits.maxThreads = *maxThreads;
    prepared.outline = s.placement.outline;
    prepared.area = s.placement.area;
    const bool done = processArea(s.placement, s.pixels.bits(), s.ox, s.oy, s.Hc, s.limits);
    platform::Image image(std::move(s.pixels));
    if (done)
        prepared.pixels = std::move(image);
    else  // failing closed, as drawRedaction does
        prepared.cover = averageOpaqueColor(image, wholeImage(image));
    state_.reset();
    return prepared;
}

void drawPreparedRedaction(const PreparedRedaction& prepared, platform::BitmapContext& context) {
    if (!prepared.outline) return;
    if (prepared.pixels)
        drawThroughOutline(context.context(), *prepared.outline, *prepared.pixels, prepared.area);
    else
        coverWithAverage(context.context(), *prepared.outline, prepared.cover);
}

platform::Image redactedImage(const platform::Image& image, bool mosaic, int amount,
                              const RedactionLimits& limits) {
    if (image.isNull()) return image;
    if (auto out = processed(image, mosaic, amount, 0, 0, limits)) return *out;
    // Never the input itself: a null image when not even the fill can be made.
    return filledImage(image, averageOpaqueColor(image, wholeImage(image))).value_or(platform::Image());
}

std::optional<platform::Image> pixelMosaic(const platform::Image& image, int cellSize,
                                           const RedactionLimits& limits) {
    return pixelMosaic(image, cellSize, 0, 0, limits);
}

std::optional<platform::Image> pixelMosaic(const platform::Image& image, int c, int phaseX, int phaseY,
                                           const RedactionLimits& limits) {
    if (c <= 1 || image.isNull()) return image;
    const int W = image.pixelWidth(), H = image.pixelHeight();
    auto bytes = platform::checkedMul(W, H, 4);
    if (!bytes || *bytes > limits.maxWorkingBytes) return std::nullopt;
    auto out = platform::Image::create(W, H, image.pointSize());
    if (!out) return std::nullopt;
    uint8_t* pixels = out->mutableRow(0);
    if (!mosaicPixels(image.constBits(), size_t(image.bytesPerRow()), pixels, size_t(out->bytesPerRow()), W,
                      H, c, phaseX, phaseY))
        return std::nullopt;
    return *std::move(out);
}

namespace {

// rowAt(y) gives the address of pixel row y of a width x height RGBA bitmap.
template <typename RowAt>
platform::Color averageOpaqueColorOf(int width, int height, RowAt rowAt, const platform::PixelRect& area) {
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(area.x) + area.width, width);
    const int64_t y1 = std::min<int64_t>(int64_t(area.y) + area.height, height);
    if (x0 >= x1 || y0 >= y1) return {0.5, 0.5, 0.5, 1};
    uint64_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = rowAt(y);
        for (int x = x0; x < x1; ++x)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += row[size_t(x) * kChannels + ch];
    }
    const double count = double(x1 - x0) * double(y1 - y0) * 255.0;
    return {sum[0] / count, sum[1] / count, sum[2] / count, 1};
}

}  // namespace

platform::Color averageOpaqueColor(const platform::Image& image, const platform::PixelRect& area) {
    if (image.isNull()) return {0.5, 0.5, 0.5, 1};
    return averageOpaqueColorOf(
        image.pixelWidth(), image.pixelHeight(), [&](int y) { return image.constRow(y); }, area);
}

platform::Color averageOpaqueColor(const platform::BitmapContext& context, const platform::PixelRect& area) {
    return averageOpaqueColorOf(
        context.pixelWidth(), context.pixelHeight(), [&](int y) { return context.constRow(y); }, area);
}

std::optional<platform::Image> regionImage(const platform::BitmapContext& context, const Rect& rect) {
    const int Wc = context.pixelWidth(), Hc = context.pixelHeight();
    Rect r = Rect(rect.minX(), Hc - rect.maxY(), rect.width(), rect.height())
                 .integral()
                 .intersection(Rect(0, 0, Wc, Hc));
    if (r.isNull() || r.isEmpty()) return std::nullopt;
    platform::Image image =
        context.makeImage({int(r.minX()), int(r.minY()), int(r.width()), int(r.height())});
    if (image.isNull()) return std::nullopt;
    return image;
}

platform::Image snapshotImage(const platform::BitmapContext& context) {
    return context.makeImage();
}

std::optional<platform::Path> rotatedRectPath(const Rect& rect, double angle, double sx, double sy) {
    if (!std::isfinite(angle) || std::fabs(angle) < 0.001) return std::nullopt;
    const Rect r = rect.standardized();
    const double cx = r.midX(), cy = r.midY(), c = std::cos(angle), s = std::sin(angle);
    const Point corners[4] = {
        {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    std::vector<Point> placed;
    for (Point p : corners) {
        const double dx = p.x - cx, dy = p.y - cy;
        placed.push_back({(cx + dx * c - dy * s) * sx, (cy + dx * s + dy * c) * sy});
    }
    return platform::Path::polygon(placed, true);
}

namespace {

// The whole-pixel crop placed at (dx, dy) (pixels, y down) in a transparent bitmap of
// outW x outH, copied without interpolation: what a crop with fractional edges samples.
std::expected<platform::Image, LongImageRenderError> sampledCrop(
    const platform::Image& crop, double dx, double dy, int outW, int outH, platform::Size pointSize,
    CropStages stages, std::optional<LongImageRenderStage> failing) {
    auto fail = [](LongImageRenderStage s) { return std::unexpected(LongImageRenderError::at(s)); };
    auto bitmap = platform::BitmapContext::create(outW, outH, pointSize, platform::Image::kMaximumBytes);
    if (!bitmap) return fail(stages.sampleContext);
    platform::GraphicsContext& context = (*bitmap)->context();
    context.setBlendMode(platform::BlendMode::copy);
    context.setShouldAntialias(false);
    context.setInterpolation(false);
    context.drawImage(crop, Rect(dx, outH - dy - crop.pixelHeight(), crop.pixelWidth(), crop.pixelHeight()));
    if (failing == stages.sampleImage) return fail(stages.sampleImage);
    platform::Image out = (*bitmap)->takeImage(pointSize);
    if (out.isNull()) return fail(stages.sampleImage);
    return out;
}

}  // namespace

std::expected<platform::Image, LongImageRenderError> croppedImage(
    const platform::Image& image, const Rect& rect, CropStages stages,
    std::optional<LongImageRenderStage> failing) {
    auto fail = [](LongImageRenderStage s) { return std::unexpected(LongImageRenderError::at(s)); };
    if (failing == stages.image || image.isNull()) return fail(stages.image);
    const double sx = image.pixelWidth() / std::max(image.pointSize().width, 1.0);
    const double sy = image.pixelHeight() / std::max(image.pointSize().height, 1.0);
    const Rect requested = rect.standardized();
    // Edges a rounding error away from a whole pixel count as on it, so that strips whose
    // point rectangles came from pixel rows map back onto exactly those rows.
    auto snap = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) < 1e-6 ? r : v;
    };
    const double x0 = snap(requested.minX() * sx), y0 = snap(requested.minY() * sy);
    const double x1 = snap(requested.maxX() * sx), y1 = snap(requested.maxY() * sy);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return fail(stages.crop);
    const Rect p(x0, y0, x1 - x0, y1 - y0);
    const Rect c = p.integral().intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
    if (failing == stages.crop || c.isNull() || c.isEmpty()) return fail(stages.crop);
    const auto roundedW = roundedTo<int>(p.width()), roundedH = roundedTo<int>(p.height());
    if (failing == stages.sampleContext || !roundedW || !roundedH) return fail(stages.sampleContext);
    const int outW = std::max(1, *roundedW), outH = std::max(1, *roundedH);
    auto outBytes = platform::checkedMul(outW, outH, 4);
    if (!outBytes || *outBytes > platform::Image::kMaximumBytes) return fail(stages.sampleContext);
    const platform::PixelRect source{int(c.minX()), int(c.minY()), int(c.width()), int(c.height())};
    auto whole = image.cropped(source);
    if (!whole) return fail(stages.sampleContext);
    if (source.x == p.minX() && source.y == p.minY() && source.width == outW && source.height == outH) {
        // Whole pixels: the exact copy is the crop.
        if (failing == stages.sampleImage) return fail(stages.sampleImage);
        return whole->withPointSize(requested.size);
    }
    return sampledCrop(*whole, c.origin.x - p.minX(), c.origin.y - p.minY(), outW, outH, requested.size,
                       stages, failing);
}

}  // namespace tarnix::CaptureAnnotationRenderer
