#include "platform/drawing/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/core/checked_math.h"
#include "platform/core/thread_sanitizer.h"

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
// A clone for AVX2 beside the default code, except in two builds that keep one version:
// clang (the fuzz build's compiler) leaves out the library functions that only the clone of a
// file-local function calls; and the loader runs the clones' resolver before the thread
// sanitizer's runtime has started, while the sanitizer instruments that resolver too.
#if defined(__clang__) || defined(TARNIX_THREAD_SANITIZER)
#define TARNIX_BLUR_CLONES
#else
#define TARNIX_BLUR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
TARNIX_BLUR_CLONES void boxColumns(const Plane& in, Plane& out, int r) {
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

// Dividing a 16-bit sum by a box's span as a high multiply and a shift: floor(t * m / 2^k)
// equals floor(t / span) for every t below limit when (limit - 1) * (m * span - 2^k) < 2^k.
// Sums of 8-bit values fit 16 bits for spans up to 256.
struct Divider16 {
    uint16_t multiplier;
    int shift;  // beyond the 16 of the high multiply
};

std::optional<Divider16> divider16(uint32_t span) {
    if (span > 256) return std::nullopt;
    const uint64_t limit = 255 * uint64_t(span) + span / 2 + 1;
    for (int k = 31; k >= 16; --k) {
        const uint64_t power = uint64_t(1) << k;
        const uint64_t m = (power + span - 1) / span;
        if (m > 0xffff) continue;
        if ((limit - 1) * (m * span - power) < power) return Divider16{uint16_t(m), k - 16};
    }
    return std::nullopt;
}

#if defined(__SSE2__)
// boxColumns with 16-bit running sums, eight of them per SSE2 operation.
void boxColumns16(const Plane& in, Plane& out, int r, Divider16 d) {
    out.width = in.width;
    out.height = in.height;
    const int h = in.height;
    const size_t n = size_t(in.width) * kChannels;
    const uint16_t half = uint16_t((2 * r + 1) / 2);
    std::vector<uint16_t> sum(n + 16, 0);
    for (int k = -r; k <= r; ++k) {
        const uint8_t* p = in.row(std::clamp(k, 0, h - 1));
        for (size_t i = 0; i < n; ++i) sum[i] = uint16_t(sum[i] + p[i]);
    }
    uint16_t* s = sum.data();
    const __m128i zero = _mm_setzero_si128(), vhalf = _mm_set1_epi16(short(half));
    const __m128i vm = _mm_set1_epi16(short(d.multiplier)), vshift = _mm_cvtsi32_si128(d.shift);
    auto quotient = [&](uint16_t v) {
        return uint8_t(((uint32_t(uint16_t(v + half)) * d.multiplier) >> 16) >> d.shift);
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.row(y);
        const uint8_t* add = in.row(std::min(y + r + 1, h - 1));
        const uint8_t* sub = in.row(std::max(y - r, 0));
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
            const __m128i q0 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(s0, vhalf), vm), vshift);
            const __m128i q1 = _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(s1, vhalf), vm), vshift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(q0, q1));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
            s0 = _mm_sub_epi16(_mm_add_epi16(s0, _mm_unpacklo_epi8(a, zero)), _mm_unpacklo_epi8(b, zero));
            s1 = _mm_sub_epi16(_mm_add_epi16(s1, _mm_unpackhi_epi8(a, zero)), _mm_unpackhi_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i + 8), s1);
        }
        for (; i < n; ++i) {
            dst[i] = quotient(s[i]);
            s[i] = uint16_t(s[i] + add[i] - sub[i]);
        }
    }
}
#endif

#if defined(__x86_64__)
// boxColumns16 with sixteen sums per AVX2 operation. The unpacks and the pack work within each
// 128-bit half, so the sums of a block of 32 bytes are kept in that interleaved order (bytes
// 0-7 and 16-23 in the first vector, 8-15 and 24-31 in the second), which the pack undoes.
// Bytes after the last whole block are summed one by one, in order.
__attribute__((target("avx2"), always_inline)) inline __m256i load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
__attribute__((target("avx2"), always_inline)) inline void store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

__attribute__((target("avx2"))) void boxColumns16Avx2(const Plane& in, Plane& out, int r, Divider16 d) {
    out.width = in.width;
    out.height = in.height;
    const int h = in.height;
    const size_t n = size_t(in.width) * kChannels;
    const size_t blocks = n & ~size_t(31);
    const uint16_t half = uint16_t((2 * r + 1) / 2);
    std::vector<uint16_t> sum(n + 32, 0);
    uint16_t* s = sum.data();
    const __m256i zero = _mm256_setzero_si256(), vhalf = _mm256_set1_epi16(short(half));
    const __m256i vm = _mm256_set1_epi16(short(d.multiplier));
    const __m128i vshift = _mm_cvtsi32_si128(d.shift);
    for (int k = -r; k <= r; ++k) {
        const uint8_t* p = in.row(std::clamp(k, 0, h - 1));
        for (size_t i = 0; i < blocks; i += 32) {
            const __m256i a = load256((p + i));
            store256((s + i), _mm256_add_epi16(load256((s + i)), _mm256_unpacklo_epi8(a, zero)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i + 16),
                                _mm256_add_epi16(load256((s + i + 16)), _mm256_unpackhi_epi8(a, zero)));
        }
        for (size_t i = blocks; i < n; ++i) s[i] = uint16_t(s[i] + p[i]);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.row(y);
        const uint8_t* add = in.row(std::min(y + r + 1, h - 1));
        const uint8_t* sub = in.row(std::max(y - r, 0));
        for (size_t i = 0; i < blocks; i += 32) {
            __m256i s0 = load256((s + i)), s1 = load256((s + i + 16));
            const __m256i q0 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(s0, vhalf), vm), vshift);
            const __m256i q1 = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(s1, vhalf), vm), vshift);
            store256((dst + i), _mm256_packus_epi16(q0, q1));
            const __m256i a = load256((add + i)), b = load256((sub + i));
            s0 = _mm256_sub_epi16(_mm256_add_epi16(s0, _mm256_unpacklo_epi8(a, zero)),
                                  _mm256_unpacklo_epi8(b, zero));
            s1 = _mm256_sub_epi16(_mm256_add_epi16(s1, _mm256_unpackhi_epi8(a, zero)),
                                  _mm256_unpackhi_epi8(b, zero));
            store256((s + i), s0);
            store256((s + i + 16), s1);
        }
        for (size_t i = blocks; i < n; ++i) {
            dst[i] = uint8_t(((uint32_t(uint16_t(s[i] + half)) * d.multiplier) >> 16) >> d.shift);
            s[i] = uint16_t(s[i] + add[i] - sub[i]);
        }
    }
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One box pass, on 16-bit sums where the span allows (sixteen at a time where the processor
// has AVX2).
void boxPass(const Plane& in, Plane& out, int r) {
#if defined(__SSE2__)
    if (auto d = divider16(uint32_t(2 * r + 1))) {
#if defined(__x86_64__)
        if (hasAvx2()) {
            boxColumns16Avx2(in, out, r, *d);
            return;
        }
#endif
        boxColumns16(in, out, r, *d);
        return;
    }
#endif
    boxColumns(in, out, r);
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

// The planes of a blur, kept by each thread for its next blur.
struct BlurPlanes {};
using WorkingMemory = RetainedBuffer<BlurPlanes>;

// Read-only premultiplied RGBA rows.
struct SourcePixels {
    const uint8_t* data;
    int width;
    int height;
    size_t stride;
    const uint8_t* row(int y) const { return data + size_t(y) * stride; }
};

// A writable view of premultiplied RGBA rows.
struct Pixels {
    uint8_t* data;
    int width;
    int height;
    size_t stride;
    uint8_t* row(int y) const { return data + size_t(y) * stride; }
};

struct BlurPlan {
    bool exact;
    std::array<int, kBoxes> radii;
    int pad;
    int pw;
    int ph;
    size_t bufferBytes;
    int maxThreads = 0;  // 0: every core for large areas
};

std::expected<BlurPlan, GaussianBlurError> planBlur(int w, int h, double sigma, int64_t maxWorkingBytes);
// Blurs source into target (of the same size; they may be the same pixels).
std::expected<void, GaussianBlurError> blurPixels(const SourcePixels& source, const Pixels& target,
                                                  double sigma, const BlurPlan& plan);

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
    auto plan = planBlur(w, h, sigma, maxWorkingBytes);
    if (!plan) return std::unexpected(plan.error());
    try {
        QImage out(w, h, QImage::Format_RGBA8888_Premultiplied);
        if (out.isNull()) return std::unexpected(GaussianBlurError::allocationFailed);
        auto done = blurPixels({input.constBits(), w, h, size_t(input.bytesPerRow())},
                               {out.bits(), w, h, size_t(out.bytesPerLine())}, sigma, *plan);
        if (!done) return std::unexpected(done.error());
        return Image(std::move(out), input.pointSize());
    } catch (const std::bad_alloc&) {
        return std::unexpected(GaussianBlurError::allocationFailed);
    }
}

std::expected<void, GaussianBlurError> gaussianBlurInPlace(uint8_t* pixels, int width, int height,
                                                           size_t bytesPerRow, double sigma,
                                                           int64_t maxWorkingBytes, int maxThreads) {
    if (!pixels || width <= 0 || height <= 0) return std::unexpected(GaussianBlurError::nullImage);
    if (!(sigma > 0) || !std::isfinite(sigma)) return {};
    auto plan = planBlur(width, height, sigma, maxWorkingBytes);
    if (!plan) return std::unexpected(plan.error());
    plan->maxThreads = maxThreads;
    try {
        return blurPixels({pixels, width, height, bytesPerRow}, {pixels, width, height, bytesPerRow}, sigma,
                          *plan);
    } catch (const std::bad_alloc&) {
        return std::unexpected(GaussianBlurError::allocationFailed);
    }
}

namespace {

std::expected<BlurPlan, GaussianBlurError> planBlur(int w, int h, double sigma, int64_t maxWorkingBytes) {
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
    // At most two working planes plus the output image.
    auto planeBytes = checkedMul(*pw, *ph, kChannels);
    auto outBytes = checkedMul(w, h, kChannels);
    auto planesBytes = planeBytes ? checkedMul(*planeBytes, 2) : std::nullopt;
    auto totalBytes = planesBytes && outBytes ? checkedAdd(*planesBytes, *outBytes) : std::nullopt;
    if (!totalBytes || *totalBytes > maxWorkingBytes) return std::unexpected(GaussianBlurError::tooLarge);
    auto bufferBytes = checkedCast<size_t>(*planesBytes);
    if (!bufferBytes) return std::unexpected(GaussianBlurError::tooLarge);
    return BlurPlan{exact, *radii, pad, *pw, *ph, *bufferBytes};
}

// The exact kernel, rows then columns, over a copy of the pixels.
void exactBlur(const SourcePixels& px, const Pixels& target, double sigma, uint8_t* memory,
               size_t bufferBytes) {
    const int w = px.width, h = px.height;
    Plane a{w, h, memory};
    Plane b{w, h, memory + bufferBytes / 2};
    for (int y = 0; y < h; ++y) std::memcpy(a.row(y), px.row(y), size_t(w) * kChannels);
    auto kernel = gaussianKernel(sigma);
    exactRows(a, b, kernel);
    exactColumns(b, a, kernel);
    for (int y = 0; y < h; ++y) std::memcpy(target.row(y), a.row(y), size_t(w) * kChannels);
}

// The box cascade works on narrow column slices, each small enough to stay in the cache
// through all five passes: a slice is gathered, blurred down its columns, and scattered
// transposed, so the second round (the rows) runs down columns as well. Slices are shared out
// among threads for large areas: from about half a megapixel (with the padding), where they
// pay. Measured on 8 cores, sigma 16: 512 x 512 pixels blurred in 1.38 ms on one thread and
// 1.33 on all, 724 x 724 in 2.6 and 1.8, 1024 x 1024 in 5.5 and 2.0. Below that the helpers
// only add hand-offs, and on a busy machine a round waits for every slice a helper has taken,
// however late that helper gets a processor: an annotation moved under a blur made frames of
// the overlay miss their time that way.
constexpr size_t kSliceBytes = size_t(512) << 10;
constexpr int kMaxSliceWidth = 128;
constexpr int64_t kThreadedMinPixels = int64_t(1) << 19;

struct SliceWork {
    int slices;
    int sliceWidth;
    int columns;
    int rows;
    std::function<void(int x0, int x1, Plane& a, Plane& b)> run;
};

// The five boxes down the columns of a; the result ends in a.
void boxCascade(Plane& a, Plane& b, const std::array<int, kBoxes>& radii) {
    for (int r : radii) {
        boxPass(a, b, r);
        std::swap(a, b);
    }
}

// Threads that help with the slices of large blurs: started when first needed and kept while
// the process runs, since starting threads for every blur took a good part of a blur's time.
// Never destroyed: its threads wait for work until the process ends.
class SliceThreads {
  public:
    static SliceThreads& instance() {
        static SliceThreads* threads = new SliceThreads();
        return *threads;
    }
    // Hands task to `count` threads of the set, starting threads as needed; returns how many
    // it was handed to (fewer when no more threads can be started).
    int post(int count, const std::function<void()>& task) {
        std::lock_guard lock(mutex_);
        while (started_ < count) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++started_;
        }
        const int posted = std::min(count, started_);
        for (int i = 0; i < posted; ++i) queue_.push_back(task);
        wake_.notify_all();
        return posted;
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    int started_ = 0;
};

// The rounds of one blur, shared by the threads that take part. A thread takes slices of a
// round until none is left, then waits until every slice of it is done before it goes on to
// the next; it only ever waits for slices that running threads have taken, so a helper that
// starts late (its thread busy with another blur) finds nothing left and leaves, and the
// caller finishes alone if need be.
struct SliceRun {
    const SliceWork* rounds = nullptr;  // read only while a slice of the round is left
    std::vector<int> slices;            // per round
    std::unique_ptr<std::atomic<int>[]> next, finished;
    std::atomic<int> participants{0};
    int maxParticipants = 1;
    uint8_t* locals = nullptr;
    size_t localBytes = 0;
    std::mutex mutex;
    std::condition_variable roundDone;

    void participate() {
        const int index = participants++;
        if (index >= maxParticipants) return;
        uint8_t* base = locals + size_t(index) * 2 * localBytes;
        for (size_t round = 0; round < slices.size(); ++round) {
            for (int s = next[round]++; s < slices[round]; s = next[round]++) {
                const SliceWork& work = rounds[round];
                const int x0 = s * work.sliceWidth, x1 = std::min(work.columns, x0 + work.sliceWidth);
                Plane a{x1 - x0, work.rows, base};
                Plane b{x1 - x0, work.rows, base + localBytes};
                work.run(x0, x1, a, b);
                if (++finished[round] == slices[round]) {
                    std::lock_guard lock(mutex);
                    roundDone.notify_all();
                }
            }
            std::unique_lock lock(mutex);
            roundDone.wait(lock, [&] { return finished[round].load() == slices[round]; });
        }
    }
};

// Runs the rounds one after the other, the slices of a round shared among the calling thread
// and up to workers - 1 helpers; every slice of a round is done before any of the next starts.
void runSlices(std::initializer_list<SliceWork> rounds, int workers, uint8_t* locals, size_t localBytes) {
    auto run = std::make_shared<SliceRun>();
    run->rounds = rounds.begin();
    for (const SliceWork& work : rounds) run->slices.push_back(work.slices);
    run->next = std::make_unique<std::atomic<int>[]>(rounds.size());
    run->finished = std::make_unique<std::atomic<int>[]>(rounds.size());
    run->maxParticipants = workers;
    run->locals = locals;
    run->localBytes = localBytes;
    if (workers > 1) SliceThreads::instance().post(workers - 1, [run] { run->participate(); });
    run->participate();
}

// Gathers padded columns [x0, x1) of the edge-repeated source into a.
void gatherPadded(const SourcePixels& px, int pad, int x0, int x1, Plane& a) {
    const int w = px.width;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* src = px.row(std::clamp(y - pad, 0, px.height - 1));
        uint8_t* dst = a.row(y);
        int x = x0;
        for (; x < x1 && x < pad; ++x, dst += kChannels) std::memcpy(dst, src, kChannels);
        const int middleEnd = std::min(x1, pad + w);
        if (x < middleEnd) {
            std::memcpy(dst, src + size_t(x - pad) * kChannels, size_t(middleEnd - x) * kChannels);
            dst += size_t(middleEnd - x) * kChannels;
            x = middleEnd;
        }
        for (; x < x1; ++x, dst += kChannels) std::memcpy(dst, src + size_t(w - 1) * kChannels, kChannels);
    }
}

// Writes rows [first, first + count) of a, transposed, into columns [0, count) of the rows
// x0 .. x0 + a.width - 1 of out, starting at column offset.
void scatterTransposed(const Plane& a, int first, int count, const Pixels& out, int x0, int offset) {
    int i = 0;
#if defined(__SSE2__)
    // Blocks of 4 x 4 pixels, transposed in registers.
    for (; i + 4 <= a.width; i += 4) {
        uint8_t* d[4];
        for (int k = 0; k < 4; ++k) d[k] = out.row(x0 + i + k) + size_t(offset) * kChannels;
        int y = 0;
        for (; y + 4 <= count; y += 4) {
            __m128i r[4];
            for (int k = 0; k < 4; ++k)
                r[k] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(a.row(first + y + k) + size_t(i) * kChannels));
            const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
            const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
            const size_t at = size_t(y) * kChannels;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d[0] + at), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1] + at), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d[2] + at), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d[3] + at), _mm_unpackhi_epi64(t2, t3));
        }
        for (; y < count; ++y)
            for (int k = 0; k < 4; ++k)
                std::memcpy(d[k] + size_t(y) * kChannels, a.row(first + y) + size_t(i + k) * kChannels,
                            kChannels);
    }
#endif
    for (; i < a.width; ++i) {
        uint8_t* dst = out.row(x0 + i) + size_t(offset) * kChannels;
        for (int y = 0; y < count; ++y)
            std::memcpy(dst + size_t(y) * kChannels, a.row(first + y) + size_t(i) * kChannels, kChannels);
    }
}

std::expected<void, GaussianBlurError> blurPixels(const SourcePixels& px, const Pixels& target, double sigma,
                                                  const BlurPlan& plan) {
    const int w = px.width, h = px.height, pad = plan.pad, pw = plan.pw, ph = plan.ph;
    if (plan.exact) {
        WorkingMemory memory(plan.bufferBytes);
        exactBlur(px, target, sigma, memory.data(), plan.bufferBytes);
        return {};
    }
    // The transposed plane holds every padded column but only the h rows that are kept; the
    // slices of the workers share what is left of the two planes' bytes.
    const size_t transposedBytes = size_t(pw) * size_t(h) * kChannels;
    const size_t longest = size_t(std::max(pw, ph)) * kChannels;
    // The spare bytes are at least one padded plane, whose shorter side is at least two pixels:
    // always room for one worker with a slice of one column.
    const size_t spare = plan.bufferBytes - transposedBytes;
    const size_t widest = std::min<size_t>(kSliceBytes, spare / 2) / longest;
    // Whole groups of eight pixels (four where only four fit) keep the passes on full vectors
    // (32 bytes for AVX2, 16 for SSE2); the rest of a row is summed one byte at a time.
    const size_t group = widest >= 8 ? 8 : 4;
    const int sliceWidth =
        int(std::clamp<size_t>(widest >= group ? widest & ~(group - 1) : widest, 1, kMaxSliceWidth));
    const size_t localBytes = size_t(sliceWidth) * longest;
    if (2 * localBytes > spare) return std::unexpected(GaussianBlurError::tooLarge);
    const int64_t area = int64_t(pw) * ph;
    int workers = area < kThreadedMinPixels ? 1 : int(std::max(1u, std::thread::hardware_concurrency()));
    if (plan.maxThreads > 0) workers = std::min(workers, plan.maxThreads);
    workers = int(std::clamp<size_t>(spare / (2 * localBytes), 1, size_t(workers)));
    WorkingMemory memory(transposedBytes + size_t(workers) * 2 * localBytes);
    Pixels transposed{memory.data(), h, pw, size_t(h) * kChannels};
    uint8_t* locals = memory.data() + transposedBytes;

    // Down the padded columns; the kept rows land transposed.
    const SliceWork columns{(pw + sliceWidth - 1) / sliceWidth, sliceWidth, pw, ph,
                            [&](int x0, int x1, Plane& a, Plane& b) {
                                gatherPadded(px, pad, x0, x1, a);
                                boxCascade(a, b, plan.radii);
                                scatterTransposed(a, pad, h, transposed, x0, 0);
                            }};
    // Down the columns of the transposed plane (the rows); the kept columns land in place.
    const SliceWork rows{(h + sliceWidth - 1) / sliceWidth, sliceWidth, h, pw,
                         [&](int x0, int x1, Plane& a, Plane& b) {
                             for (int y = 0; y < pw; ++y)
                                 std::memcpy(a.row(y), transposed.row(y) + size_t(x0) * kChannels,
                                             size_t(x1 - x0) * kChannels);
                             boxCascade(a, b, plan.radii);
                             scatterTransposed(a, pad, w, target, x0, 0);
                         }};
    runSlices({columns, rows}, workers, locals, localBytes);
    return {};
}

}  // namespace

}  // namespace tarnix::platform
