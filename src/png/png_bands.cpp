#include "png/png_bands.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

// The filters are plain loops over bytes; the vectoriser, which the release flags leave at its
// cheapest setting, turns them into SIMD code.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

namespace tarnix::png {

namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kBandBytes = size_t(2) << 20;
constexpr size_t kOutputStep = size_t(256) << 10;

template <typename To, typename From>
std::optional<To> checkedCast(From value) {
    if (value > From(std::numeric_limits<To>::max())) return std::nullopt;
    return To(value);
}

bool opaqueRow(const uint8_t* pixels, int32_t width) {
    unsigned all = 255;
    for (int32_t x = 0; x < width; ++x) all &= pixels[size_t(x) * 4 + 3];
    return all == 255;
}

// One source row as the PNG's samples: RGB for an opaque picture, else RGBA unpremultiplied.
// R and B come from bytes `r` and 2 - r of each source pixel.
template <size_t R>
void convertRow(const uint8_t* s, uint8_t* d, int32_t width, bool opaquePicture) {
    constexpr size_t B = 2 - R;
    if (opaquePicture) {  // plain loops the compiler vectorises
        for (size_t x = 0; x < size_t(width); ++x) {
            d[3 * x] = s[4 * x + R], d[3 * x + 1] = s[4 * x + 1], d[3 * x + 2] = s[4 * x + B];
        }
        return;
    }
    if (opaqueRow(s, width)) {  // the common case
        for (size_t i = 0; i < size_t(width) * 4; i += 4) {
            d[i] = s[i + R], d[i + 1] = s[i + 1], d[i + 2] = s[i + B], d[i + 3] = 255;
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = s + size_t(x) * 4;
        uint8_t* q = d + size_t(x) * 4;
        const unsigned a = p[3];
        if (a == 255) {
            q[0] = p[R], q[1] = p[1], q[2] = p[B];
        } else if (a == 0) {
            q[0] = q[1] = q[2] = 0;
        } else {
            auto un = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
            q[0] = un(p[R]), q[1] = un(p[1]), q[2] = un(p[B]);
        }
        q[3] = uint8_t(a);
    }
}

void convertRow(const PNGPicture& picture, const uint8_t* source, uint8_t* out) {
    if (picture.order == PixelOrder::bgra)
        convertRow<2>(source, out, picture.width, picture.opaque);
    else
        convertRow<0>(source, out, picture.width, picture.opaque);
}

inline uint32_t magnitude(uint8_t v) {
    const int s = int8_t(v);
    return uint32_t(s < 0 ? -s : s);
}

// The sum of magnitudes of a block this long fits 32 bits, which keeps the vectorised sums narrow.
constexpr size_t kCostBlock = size_t(1) << 24;

// Writes out[i] = filtered(i) for i in [from, n) and returns the sum of their magnitudes. Each
// filter is a plain loop over the row so the compiler can vectorise it.
template <typename Filtered>
uint64_t filterLoop(size_t from, size_t n, uint8_t* out, Filtered filtered) {
    uint64_t cost = 0;
    for (size_t start = from; start < n; start += kCostBlock) {
        const size_t stop = std::min(n, start + kCostBlock);
        uint32_t part = 0;
        for (size_t i = start; i < stop; ++i) {
            out[i] = filtered(i);
            part += magnitude(out[i]);
        }
        cost += part;
    }
    return cost;
}

// The Paeth predictor in 16-bit arithmetic: the nearest of a, b, c to a + b - c, ties going
// to a, then b.
inline uint8_t paeth(int16_t a, int16_t b, int16_t c) {
    const int16_t pa = int16_t(std::abs(b - c)), pb = int16_t(std::abs(a - c)),
                  pc = int16_t(std::abs(a + b - 2 * c));
    const int16_t ab = pb < pa ? b : a;
    const int16_t pab = pb < pa ? pb : pa;
    return uint8_t(pc < pab ? c : ab);
}

// The first pixel has no left neighbour (a = c = 0); `b` is all zeros on the first row. P is
// the bytes per pixel.
template <size_t P>
struct Filters {
    const uint8_t* x;
    const uint8_t* b;
    size_t n;

    uint64_t none() const {
        uint64_t cost = 0;
        for (size_t start = 0; start < n; start += kCostBlock) {
            uint32_t part = 0;
            for (size_t i = start; i < std::min(n, start + kCostBlock); ++i) part += magnitude(x[i]);
            cost += part;
        }
        return cost;
    }
    uint64_t sub(uint8_t* out) const {
        return filterLoop(0, P, out, [&](size_t i) { return x[i]; }) +
               filterLoop(P, n, out, [&](size_t i) { return uint8_t(x[i] - x[i - P]); });
    }
    uint64_t up(uint8_t* out) const {
        return filterLoop(0, n, out, [&](size_t i) { return uint8_t(x[i] - b[i]); });
    }
    uint64_t average(uint8_t* out) const {
        return filterLoop(0, P, out, [&](size_t i) { return uint8_t(x[i] - (b[i] >> 1)); }) +
               filterLoop(P, n, out,
                          [&](size_t i) { return uint8_t(x[i] - ((unsigned(x[i - P]) + b[i]) >> 1)); });
    }
    uint64_t paethFilter(uint8_t* out) const {
        // With a = c = 0 the predictor is b.
        return filterLoop(0, P, out, [&](size_t i) { return uint8_t(x[i] - b[i]); }) +
               filterLoop(P, n, out,
                          [&](size_t i) { return uint8_t(x[i] - paeth(x[i - P], b[i], b[i - P])); });
    }
};

// The rows of a band, unpremultiplied and filtered in turn. Each candidate line holds its
// filter-type byte first; None is the unfiltered row itself.
class RowFilter {
  public:
    explicit RowFilter(const PNGPicture& picture)
        : picture_(picture),
          n_(size_t(picture.width) * (picture.opaque ? 3 : 4)),
          stride_(picture.rowBytes ? picture.rowBytes : size_t(picture.width) * 4),
          current_(n_ + 1),
          previous_(n_ + 1) {
        for (auto& line : lines_) line.resize(n_ + 1);
    }
    // Starts before row y: the previous row is row y - 1 (zeros before the first row).
    void seek(int32_t y) {
        std::fill(previous_.begin(), previous_.end(), 0);
        if (y > 0) convertRow(picture_, row(y - 1), previous_.data() + 1);
    }
    // Filters row y (the row after the last one filtered) and returns the chosen scanline.
    const std::vector<uint8_t>& filter(int32_t y) {
        current_[0] = 0;
        convertRow(picture_, row(y), current_.data() + 1);
        const std::array<uint64_t, 5> cost = picture_.opaque ? costs<3>() : costs<4>();
        size_t best = 0;
        for (size_t f = 1; f < 5; ++f) {
            if (cost[f] < cost[best]) best = f;
        }
        std::swap(current_, previous_);
        if (best == 0) return previous_;
        lines_[best][0] = uint8_t(best);
        return lines_[best];
    }
    size_t scanlineBytes() const { return n_ + 1; }

  private:
    // Each filter's line written, with the sum of its magnitudes (None: the row itself).
    template <size_t P>
    std::array<uint64_t, 5> costs() {
        const Filters<P> filters{current_.data() + 1, previous_.data() + 1, n_};
        return {filters.none(), filters.sub(lines_[1].data() + 1), filters.up(lines_[2].data() + 1),
                filters.average(lines_[3].data() + 1), filters.paethFilter(lines_[4].data() + 1)};
    }
    const uint8_t* row(int32_t y) const { return picture_.pixels + size_t(y) * stride_; }
    PNGPicture picture_;
    size_t n_;
    size_t stride_;
    std::vector<uint8_t> current_, previous_;
    std::array<std::vector<uint8_t>, 5> lines_;
};

class Deflater {
  public:
    ~Deflater() {
        if (initialised_) deflateEnd(&stream_);
    }
    bool init(int level) {
        initialised_ = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return initialised_;
    }
    bool prime(const uint8_t* data, size_t length) {
        auto counted = checkedCast<uInt>(length);
        return counted && deflateSetDictionary(&stream_, data, *counted) == Z_OK;
    }
    // Compresses into a fixed buffer and appends what came out, so the band's bytes are
    // neither zero-filled nor moved more than once.
    bool feed(const uint8_t* data, size_t length, int flush, std::vector<uint8_t>& out) {
        auto counted = checkedCast<uInt>(length);
        if (!counted) return false;
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = *counted;
        for (;;) {
            stream_.next_out = buffer_.data();
            stream_.avail_out = uInt(buffer_.size());
            const int rc = deflate(&stream_, flush);
            if (rc == Z_STREAM_ERROR) return false;
            out.insert(out.end(), buffer_.data(), stream_.next_out);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0) {
                return true;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        }
    }

  private:
    z_stream stream_{};
    bool initialised_ = false;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kOutputStep);
};

// The filtered data just before row `begin` (at most one window), given to the compressor as
// its dictionary: the rows are filtered again, from the row before them.
bool primeWithPreviousRows(int32_t begin, RowFilter& filter, Deflater& deflater) {
    const size_t line = filter.scanlineBytes();
    const int32_t rows = int32_t(std::min<size_t>(size_t(begin), (kWindow + line - 1) / line));
    filter.seek(begin - rows);
    if (rows == 0) return true;
    std::vector<uint8_t> history;
    history.reserve(size_t(rows) * line);
    for (int32_t y = begin - rows; y < begin; ++y) {
        const auto& scanline = filter.filter(y);
        history.insert(history.end(), scanline.begin(), scanline.end());
    }
    const size_t keep = std::min(history.size(), kWindow);
    return deflater.prime(history.data() + history.size() - keep, keep);
}

}  // namespace

std::array<uint8_t, 2> zlibHeader(int level) {
    if (level < 0 || level == 6) return {kZlibHeader[0], kZlibHeader[1]};
    if (level < 2) return {0x78, 0x01};
    if (level < 6) return {0x78, 0x5e};
    return {0x78, 0xda};
}

uint32_t combineAdler(uint32_t first, uint32_t second, uint64_t secondLength) {
    // zlib's combine takes the length as z_off_t; a band is far below its range.
    return uint32_t(adler32_combine(first, second, z_off_t(secondLength)));
}

int32_t rowsPerBand(int32_t width) {
    const size_t line = size_t(width) * 4 + 1;
    return int32_t(std::max<size_t>(1, kBandBytes / line));
}

BandStatus deflateBand(const PNGPicture& picture, int32_t begin, int32_t end, bool last,
                       const std::function<bool()>& stop, DeflatedBand& out) {
    out.bytes.clear();
    out.adler = 1;
    out.filteredLength = 0;
    RowFilter filter(picture);
    Deflater deflater;
    if (!deflater.init(picture.level)) return BandStatus::noCompressor;
    if (!primeWithPreviousRows(begin, filter, deflater)) return BandStatus::failed;
    for (int32_t y = begin; y < end; ++y) {
        if (stop()) return BandStatus::stopped;
        const auto& scanline = filter.filter(y);
        out.adler = uint32_t(adler32_z(out.adler, scanline.data(), scanline.size()));
        out.filteredLength += scanline.size();
        if (!deflater.feed(scanline.data(), scanline.size(), Z_NO_FLUSH, out.bytes))
            return BandStatus::failed;
    }
    if (stop()) return BandStatus::stopped;
    // A sync flush ends the piece on a byte boundary with the stream still open for the next.
    if (!deflater.feed(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH, out.bytes)) return BandStatus::failed;
    return BandStatus::ok;
}

}  // namespace tarnix::png
