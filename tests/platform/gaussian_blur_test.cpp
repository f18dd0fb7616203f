#include "platform/drawing/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace tarnix::platform {
namespace {

Image solid(int w, int h, RGBA8 c) {
    QImage q(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(q.scanLine(y) + x * 4, &c, 4);
    return Image(q);
}

// A deterministic pattern with edges in both directions.
Image pattern(int w, int h) {
    QImage q(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = q.scanLine(y) + x * 4;
            uint8_t v = ((x / 7 + y / 5) % 2) ? 230 : 20;
            p[0] = v;
            p[1] = uint8_t(x * 5);
            p[2] = 255 - v;
            p[3] = 255;
        }
    return Image(q);
}

// Naive edge-clamped 2-D Gaussian, the reference.
double reference(const Image& img, int x, int y, int ch, double sigma) {
    int r = int(std::ceil(3 * sigma));
    double sum = 0, wsum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            int sx = std::clamp(x + dx, 0, img.pixelWidth() - 1),
                sy = std::clamp(y + dy, 0, img.pixelHeight() - 1);
            sum += w * img.constRow(sy)[sx * 4 + ch];
            wsum += w;
        }
    return sum / wsum;
}

TEST(GaussianBlur, KeepsSizeAndAUniformImageUnchangedUpToItsEdges) {
    for (double sigma : {1.0, 5.0, 20.0}) {
        Image in = solid(37, 23, {40, 80, 120, 255});
        in = in.withPointSize(Size(18.5, 11.5));
        auto out = gaussianBlur(in, sigma);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelWidth(), 37);
        EXPECT_EQ(out->pixelHeight(), 23);
        EXPECT_EQ(out->pointSize(), Size(18.5, 11.5));
        // Edge-clamped: no darkening or transparency towards the border.
        for (auto [x, y] : {std::pair{0, 0}, {36, 22}, {18, 0}, {0, 11}})
            EXPECT_EQ(out->pixel(x, y), (RGBA8{40, 80, 120, 255})) << sigma;
    }
}

TEST(GaussianBlur, MatchesANaiveGaussianWithinASmallTolerance) {
    Image in = pattern(48, 40);
    for (double sigma : {1.0, 2.0, 3.0, 8.0}) {
        auto out = gaussianBlur(in, sigma);
        ASSERT_TRUE(out);
        double worst = 0;
        for (int y = 0; y < 40; y += 3)
            for (int x = 0; x < 48; x += 3)
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(
                        worst, std::fabs(out->constRow(y)[x * 4 + ch] - reference(in, x, y, ch, sigma)));
        // Exact kernel for small sigma; a cascade of boxes approximates larger ones.
        EXPECT_LE(worst, sigma <= 2 ? 1.5 : 3.0) << sigma;
    }
}

TEST(GaussianBlur, LargeAreasSplitAmongThreadsMatchTheNaiveGaussianToo) {
    // Large enough to be shared among threads (from half a megapixel), with widths that are
    // not a multiple of the slices; sampled near every edge and inside.
    for (auto [w, h] : {std::pair{901, 603}, {603, 901}}) {
        Image in = pattern(w, h);
        for (double sigma : {8.0, 20.0}) {
            auto out = gaussianBlur(in, sigma);
            ASSERT_TRUE(out);
            std::vector<uint8_t> inPlace(size_t(w) * h * 4);
            for (int y = 0; y < h; ++y)
                std::memcpy(&inPlace[size_t(y) * w * 4], in.constRow(y), size_t(w) * 4);
            ASSERT_TRUE(gaussianBlurInPlace(inPlace.data(), w, h, size_t(w) * 4, sigma));
            double worst = 0;
            int differing = 0;
            for (int y : {0, 1, h / 3, h / 2, h - 2, h - 1})
                for (int x : {0, 3, w / 4, w / 2 + 1, w - 5, w - 1})
                    for (int ch = 0; ch < 4; ++ch) {
                        const uint8_t v = out->constRow(y)[x * 4 + ch];
                        worst = std::max(worst, std::fabs(v - reference(in, x, y, ch, sigma)));
                        differing += v != inPlace[(size_t(y) * w + x) * 4 + ch];
                    }
            EXPECT_LE(worst, 3.0) << w << " " << sigma;
            EXPECT_EQ(differing, 0) << w << " " << sigma;
        }
    }
}

// Large blurs share kept helper threads: several at once, from several threads, each come out
// as the same blur done on its own thread alone, and none waits for another's helpers.
TEST(GaussianBlur, BlursSharingHelperThreadsGiveWhatEachGivesAlone) {
    const int w = 1024, h = 600;  // shared among threads at every sigma
    Image in = pattern(w, h);
    auto pixels = [&] {
        std::vector<uint8_t> p(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) std::memcpy(&p[size_t(y) * w * 4], in.constRow(y), size_t(w) * 4);
        return p;
    };
    const std::vector<double> sigmas = {4, 8, 13, 20};
    std::vector<std::vector<uint8_t>> alone, shared;
    for (double sigma : sigmas) {
        alone.push_back(pixels());
        ASSERT_TRUE(gaussianBlurInPlace(alone.back().data(), w, h, size_t(w) * 4, sigma,
                                        kGaussianBlurDefaultMaxBytes, 1));
        shared.push_back(pixels());
    }
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < sigmas.size(); ++i)
            threads.emplace_back([&, i] {
                shared[i] = pixels();
                (void)gaussianBlurInPlace(shared[i].data(), w, h, size_t(w) * 4, sigmas[i]);
            });
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < sigmas.size(); ++i) EXPECT_EQ(shared[i], alone[i]) << sigmas[i];
    }
}

TEST(GaussianBlur, NoBlurForZeroOrInvalidSigmaAndErrorsForNullOrTooLarge) {
    Image in = pattern(10, 10);
    EXPECT_TRUE(gaussianBlur(in, 0)->isSameImage(in));
    EXPECT_TRUE(gaussianBlur(in, NAN)->isSameImage(in));
    EXPECT_EQ(gaussianBlur(Image(), 3).error(), GaussianBlurError::nullImage);
    EXPECT_EQ(gaussianBlur(in, 1, 10 * 10 * 12 - 1).error(), GaussianBlurError::tooLarge);
    // Sigmas whose radius, padding or plane size would overflow are refused before any
    // arithmetic goes wrong, even with no limit on memory.
    for (double sigma : {1e9, 1e12, 1e300, 1e18}) {
        auto huge = gaussianBlur(in, sigma, INT64_MAX);
        ASSERT_FALSE(huge) << sigma;
        EXPECT_EQ(huge.error(), GaussianBlurError::tooLarge) << sigma;
    }
}

}  // namespace
}  // namespace tarnix::platform
