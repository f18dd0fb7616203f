#include "platform/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/checked_math.h"

// The box passes are plain loops over whole rows; let the compiler vectorise them even where
// the row length is not a multiple of the vector width.
#pragma GCC optimize("vect-cost-model=dynamic")

namespace tarnix::platform {

namespace {

// Pixels are premultiplied RGBA, so every channel (alpha included) is filtered alike.
constexpr int kChannels = 4;

// Small blurs use the exact kernel; above this the box cascade is both close and
// independent of the radius in cost.
constexpr double kExactKernelMaxSigma = 2.0;

struct Plane {
    int width = 0;
    int height = 0;
    // Tightly packed rows, left uninitialised: every pass writes all of them before reading.
    uint8_t* data = nullptr;
    uint8_t* row(int y) { return data + size_t(y) * size_t(width) * kChannels; }
    const uint8_t* row(int y) const { return data + size_t(y) * size_t(width) * kChannels; }
};

// One box of half-width r down the columns, edge rows repeating. A running sum per column
// keeps the cost independent of r, and walking whole rows keeps memory access in order (and
// lets the compiler vectorise the loops).
void boxColumns(const Plane& in, Plane& out, int r) {
    out.width = in.width;
    out.height = in.height;
    const int h = in.height;
    const size_t n = size_t(in.width) * kChannels;
    const uint32_t span = uint32_t(2 * r + 1);
    // Sums stay below 255 * span, so sum * mul fits 32 bits with a 23-bit fraction.
    const uint32_t mul = ((uint32_t(1) << 23) + span / 2) / span;
    std::vector<uint32_t> sum(n, 0);
    for (int k = -r; k <= r; ++k) {
        const uint8_t* p = in.row(std::clamp(k, 0, h - 1));
        for (size_t i = 0; i < n; ++i) sum[i] += p[i];
    }
    uint32_t* __restrict s = sum.data();
    for (int y = 0; y < h; ++y) {
        uint8_t* __restrict dst = out.row(y);
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t((s[i] * mul + (uint32_t(1) << 22)) >> 23);
        const uint8_t* __restrict add = in.row(std::min(y + r + 1, h - 1));
        const uint8_t* __restrict sub = in.row(std::max(y - r, 0));
        for (size_t i = 0; i < n; ++i) s[i] += uint32_t(add[i]) - uint32_t(sub[i]);
    }
}

// Swaps rows and columns (pixels of four bytes), in tiles to stay in cache.
void transpose(const Plane& in, Plane& out) {
    out.width = in.height;
    out.height = in.width;
    constexpr int tile = 32;
    for (int y0 = 0; y0 < in.height; y0 += tile)
        for (int x0 = 0; x0 < in.width; x0 += tile)
            for (int y = y0; y < std::min(y0 + tile, in.height); ++y) {
                const uint8_t* src = in.row(y);
                for (int x = x0; x < std::min(x0 + tile, in.width); ++x)
                    std::memcpy(out.row(x) + size_t(y) * kChannels, src + size_t(x) * kChannels, kChannels);
            }
}

// Half-widths of the boxes whose successive application has (nearly) the variance sigma^2.
// Five boxes keep the ripple of fine detail well below what three would let through. Nothing
// when the boxes would be wider than any image (a sigma far beyond what a blur can use).
constexpr int kBoxes = 5;
std::optional<std::array<int, kBoxes>> boxRadii(double sigma) {
    constexpr int n = kBoxes;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    // Widths up to 2^24 cover any image; beyond, the int arithmetic below could overflow.
    constexpr double kWidestBox = double(1 << 24);
    if (!(ideal <= kWidestBox)) return std::nullopt;
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m =
        (12 * sigma * sigma - n * double(lower) * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const long useLower = std::lround(m);
    std::array<int, kBoxes> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < useLower ? lower : upper) - 1) / 2;
    return radii;
}

std::vector<float> gaussianKernel(double sigma) {
    int r = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(size_t(2 * r + 1));
    double total = 0;
    for (int i = -r; i <= r; ++i) {
        double v = std::exp(-(i * i) / (2 * sigma * sigma));
        k[size_t(i + r)] = float(v);
        total += v;
    }
    for (float& v : k) v = float(v / total);
    return k;
}

void exactRows(const Plane& in, Plane& out, const std::vector<float>& k) {
    const int r = int(k.size() / 2), w = in.width;
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        uint8_t* dst = out.row(y);
        for (int x = 0; x < w; ++x) {
            float acc[kChannels] = {0, 0, 0, 0};
            for (int j = -r; j <= r; ++j) {
                const uint8_t* p = src + size_t(std::clamp(x + j, 0, w - 1)) * kChannels;
                for (int c = 0; c < kChannels; ++c) acc[c] += k[size_t(j + r)] * p[c];
            }
            for (int c = 0; c < kChannels; ++c)
                dst[size_t(x) * kChannels + c] = uint8_t(std::clamp(std::lround(acc[c]), 0L, 255L));
        }
    }
}

void exactColumns(const Plane& in, Plane& out, const std::vector<float>& k) {
    const int r = int(k.size() / 2), h = in.height;
    const size_t n = size_t(in.width) * kChannels;
    std::vector<float> acc(n);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int j = -r; j <= r; ++j) {
            const uint8_t* p = in.row(std::clamp(y + j, 0, h - 1));
            const float f = k[size_t(j + r)];
            for (size_t i = 0; i < n; ++i) acc[i] += f * p[i];
        }
        uint8_t* dst = out.row(y);
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
}

// The planes of a blur. Freshly allocated memory costs a page fault per page on first touch,
// which dominates a blur of a large area; each thread therefore keeps its last working
// buffer for the next blur, up to kRetainedBytes (larger ones are freed after use).
constexpr size_t kRetainedBytes = size_t(64) << 20;

class WorkingMemory {
  public:
    explicit WorkingMemory(size_t bytes) {
        auto& retained = slot();
        if (retained.buffer && retained.size >= bytes) {
            buffer_ = std::move(retained.buffer);
            size_ = retained.size;
        } else {
            retained.buffer.reset();
            buffer_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
            size_ = bytes;
        }
    }
    ~WorkingMemory() {
        if (size_ > kRetainedBytes) return;
        auto& retained = slot();
        retained.buffer = std::move(buffer_);
        retained.size = size_;
    }
    WorkingMemory(const WorkingMemory&) = delete;
    WorkingMemory& operator=(const WorkingMemory&) = delete;
    uint8_t* data() { return buffer_.get(); }

  private:
    struct Retained {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
    };
    static Retained& slot() {
        thread_local Retained retained;
        return retained;
    }
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_ = 0;
};

std::expected<Image, GaussianBlurError> blurPadded(const Image& input, double sigma, bool exact,
                                                   const std::array<int, kBoxes>& radii, int pad, int pw,
                                                   int ph, size_t bufferBytes);

}  // namespace

const char* describe(GaussianBlurError error) {
    switch (error) {
        case GaussianBlurError::nullImage:
            return "the image has no pixels";
        case GaussianBlurError::tooLarge:
            return "the image is larger than the blur may work on";
        case GaussianBlurError::allocationFailed:
            return "memory for the blur could not be allocated";
    }
    return "unknown blur error";
}

std::expected<Image, GaussianBlurError> gaussianBlur(const Image& input, double sigma,
                                                     int64_t maxWorkingBytes) {
    if (input.isNull()) return std::unexpected(GaussianBlurError::nullImage);
    if (!(sigma > 0) || !std::isfinite(sigma)) return input;
    const int w = input.pixelWidth(), h = input.pixelHeight();
    const bool exact = sigma <= kExactKernelMaxSigma;
    const auto radii = boxRadii(sigma);
    if (!radii) return std::unexpected(GaussianBlurError::tooLarge);
    // Each box pass clamps at the edges of what it is given; repeating the border once, by the
    // boxes' total reach, makes the cascade see the same edge-clamped source as one Gaussian
    // would, and the margin is dropped at the end.
    int pad = 0;
    if (!exact)
        for (int r : *radii) pad += r;  // at most 5 * 2^23
    auto pw = checkedAdd<int>(w, 2 * pad);
    auto ph = checkedAdd<int>(h, 2 * pad);
    if (!pw || !ph) return std::unexpected(GaussianBlurError::tooLarge);
    // Two working planes plus the output image.
    auto planeBytes = checkedMul(*pw, *ph, kChannels);
    auto outBytes = checkedMul(w, h, kChannels);
    auto planesBytes = planeBytes ? checkedMul(*planeBytes, 2) : std::nullopt;
    auto totalBytes = planesBytes && outBytes ? checkedAdd(*planesBytes, *outBytes) : std::nullopt;
    if (!totalBytes || *totalBytes > maxWorkingBytes) return std::unexpected(GaussianBlurError::tooLarge);
    auto bufferBytes = checkedCast<size_t>(*planesBytes);
    if (!bufferBytes) return std::unexpected(GaussianBlurError::tooLarge);
    return blurPadded(input, sigma, exact, *radii, pad, *pw, *ph, *bufferBytes);
}

namespace {

std::expected<Image, GaussianBlurError> blurPadded(const Image& input, double sigma, bool exact,
                                                   const std::array<int, kBoxes>& radii, int pad, int pw,
                                                   int ph, size_t bufferBytes) {
    const int w = input.pixelWidth(), h = input.pixelHeight();
    try {
        WorkingMemory memory(bufferBytes);
        Plane a{pw, ph, memory.data()};
        Plane b{pw, ph, memory.data() + bufferBytes / 2};
        for (int y = 0; y < ph; ++y) {
            const uint8_t* src = input.constRow(std::clamp(y - pad, 0, h - 1));
            uint8_t* dst = a.row(y);
            for (int x = 0; x < pad; ++x) std::memcpy(dst + size_t(x) * kChannels, src, kChannels);
            std::memcpy(dst + size_t(pad) * kChannels, src, size_t(w) * kChannels);
            for (int x = pad + w; x < pw; ++x)
                std::memcpy(dst + size_t(x) * kChannels, src + size_t(w - 1) * kChannels, kChannels);
        }

        if (exact) {
            auto kernel = gaussianKernel(sigma);
            exactRows(a, b, kernel);
            exactColumns(b, a, kernel);
        } else {
            // Columns first, then the rows as columns of the transposed plane.
            for (int r : radii) {
                boxColumns(a, b, r);
                std::swap(a, b);
            }
            transpose(a, b);
            std::swap(a, b);
            for (int r : radii) {
                boxColumns(a, b, r);
                std::swap(a, b);
            }
            transpose(a, b);
            std::swap(a, b);
        }

        QImage out(w, h, QImage::Format_RGBA8888_Premultiplied);
        if (out.isNull()) return std::unexpected(GaussianBlurError::allocationFailed);
        for (int y = 0; y < h; ++y)
            std::memcpy(out.scanLine(y), a.row(y + pad) + size_t(pad) * kChannels, size_t(w) * kChannels);
        return Image(std::move(out), input.pointSize());
    } catch (const std::bad_alloc&) {
        return std::unexpected(GaussianBlurError::allocationFailed);
    }
}

}  // namespace

}  // namespace tarnix::platform
