#include "platform/drawing/large_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnix::platform {
namespace {

using namespace std::chrono_literals;
constexpr size_t kMiB = size_t(1) << 20;
constexpr auto kFormat = QImage::Format_ARGB32_Premultiplied;

// A picture of exactly `mebibytes` MiB (1024 pixels a row, 256 rows a MiB).
QImage picture(LargeMappings& mappings, int mebibytes,
               LargeImageContents contents = LargeImageContents::undefined) {
    return mappings.image(1024, 256 * mebibytes, kFormat, contents);
}

// Waits for the allocator's worker to reach a state, for at most a few seconds.
bool eventually(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool allBytesAre(const QImage& image, uchar value) {
    const uchar* bits = image.constBits();
    return std::all_of(bits, bits + image.sizeInBytes(), [value](uchar b) { return b == value; });
}

// A released mapping serves the next picture of its size class: as large or up to half its
// size smaller; the smallest that fits is taken.
TEST(LargeMappings, ReleasedMappingsServeTheirSizeClass) {
    struct Case {
        int kept;
        int asked;
        bool reused;
    };
    for (const Case c : {Case{8, 8, true}, Case{8, 7, true}, Case{8, 4, true}, Case{8, 3, false},
                         Case{8, 9, false}, Case{7, 8, false}}) {
        LargeMappings mappings({.keptBytes = 64 * kMiB, .keepFor = 10s});
        const uchar* bits = picture(mappings, c.kept).constBits();
        EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{1, 0, 1, size_t(c.kept) * kMiB}))
            << "kept " << c.kept;
        QImage next = picture(mappings, c.asked);
        ASSERT_FALSE(next.isNull());
        EXPECT_EQ(next.constBits() == bits, c.reused) << "kept " << c.kept << " asked " << c.asked;
        EXPECT_EQ(mappings.counts().mapped, c.reused ? 1 : 2);
    }

    LargeMappings mappings({.keptBytes = 64 * kMiB, .keepFor = 10s});
    QImage large = picture(mappings, 12);
    QImage fitting = picture(mappings, 8);
    const uchar* fittingBits = fitting.constBits();
    large = fitting = QImage();
    EXPECT_EQ(picture(mappings, 7).constBits(), fittingBits);
}

// A picture that must start transparent gets zeroed memory even when the only mapping at hand
// was written before, be it kept or from the reserve.
TEST(LargeMappings, TransparentPicturesAreZeroedEvenInDirtyMemory) {
    LargeMappings mappings({.keptBytes = 64 * kMiB, .keepFor = 10s});
    // A picture of `mib` written and freed; the transparent one after it takes its memory.
    auto dirtyThenTransparent = [&](int mib, uint32_t colour) {
        QImage dirty = picture(mappings, mib);
        dirty.fill(colour);
        const uchar* bits = std::exchange(dirty, QImage()).constBits();
        QImage cleared = picture(mappings, mib, LargeImageContents::transparent);
        EXPECT_EQ(cleared.constBits(), bits) << mib << " MiB";
        EXPECT_TRUE(allBytesAre(cleared, 0)) << mib << " MiB";
    };
    dirtyThenTransparent(6, 0xFF8040C0u);  // a kept mapping

    mappings.reserve(4 * kMiB, 1);
    ASSERT_TRUE(eventually([&] { return mappings.counts().reserveIdle == 1; }));
    dirtyThenTransparent(4, 0xFFFFFFFFu);  // the reserve's buffer
    EXPECT_TRUE(allBytesAre(picture(mappings, 2, LargeImageContents::transparent), 0));  // fresh
}

// The reserve's buffers are made ahead, go round as their pictures are freed, and a buffer of
// the reserve's size beyond its count is unmapped when freed, not kept; other sizes are kept
// until the keep time has passed, within the byte limit (the oldest going first).
TEST(LargeMappings, ReserveGoesRoundAndOtherSizesExpire) {
    LargeMappings mappings({.keptBytes = 8 * kMiB, .keepFor = 300ms});
    mappings.reserve(6 * kMiB, 2);
    ASSERT_TRUE(eventually([&] { return mappings.counts().reserveIdle == 2; }));
    QImage first = picture(mappings, 6);
    QImage second = picture(mappings, 6);
    QImage third = picture(mappings, 6);  // beyond the reserve: fresh
    EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{3, 0, 0, 0}));
    const uchar* firstBits = first.constBits();
    first = QImage();
    third = QImage();
    EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{2, 1, 0, 0}));
    EXPECT_EQ(picture(mappings, 6).constBits(), firstBits);

    QImage a = picture(mappings, 4), b = picture(mappings, 4), c = picture(mappings, 2);
    a = QImage();
    b = QImage();
    c = QImage();  // 8 MiB kept at most: the oldest, a, is unmapped
    EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{4, 1, 2, 6 * kMiB}));
    EXPECT_TRUE(eventually([&] { return mappings.counts() == LargeMappings::Counts{2, 1, 0, 0}; }));

    mappings.reserve(0, 0);
    second = QImage();
    EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{0, 0, 0, 0}));
}

// A new reserve size while buffers of the old one are in use: they are unmapped when their
// pictures are freed, on whichever thread, not kept or leaked.
TEST(LargeMappings, ReplacedReserveBuffersAreUnmappedOnReturn) {
    LargeMappings mappings({.keptBytes = 64 * kMiB, .keepFor = 10s});
    mappings.reserve(8 * kMiB, 2);
    ASSERT_TRUE(eventually([&] { return mappings.counts().reserveIdle == 2; }));
    std::vector<QImage> out{picture(mappings, 8), picture(mappings, 8)};
    mappings.reserve(4 * kMiB, 1);
    ASSERT_TRUE(eventually([&] { return mappings.counts().reserveIdle == 1; }));
    EXPECT_EQ(mappings.counts().mapped, 3);
    std::thread([images = std::move(out)]() mutable { images.clear(); }).join();
    EXPECT_EQ(mappings.counts(), (LargeMappings::Counts{1, 1, 0, 0}));
}

// Pictures made and freed on many threads at once, of the reserve's size and others: every
// mapping ends in the reserve, kept, or unmapped.
TEST(LargeMappings, PicturesFreedOnOtherThreads) {
    LargeMappings mappings({.keptBytes = 32 * kMiB, .keepFor = 10s});
    mappings.reserve(4 * kMiB, 2);
    std::mutex mutex;
    std::vector<QImage> handedOver;  // pictures made on one thread, freed on another
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                QImage image = picture(mappings, 2 + (t + i) % 4, LargeImageContents::transparent);
                ASSERT_FALSE(image.isNull());
                ASSERT_EQ(image.constBits()[image.sizeInBytes() - 1], 0);
                image.fill(uint(t + 1));
                if (i % 2 != 0) continue;
                std::unique_lock lock(mutex);
                handedOver.push_back(std::move(image));
                if (handedOver.size() < 4) continue;
                QImage other = std::move(handedOver.front());
                handedOver.erase(handedOver.begin());
                lock.unlock();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    handedOver.clear();
    const auto counts = mappings.counts();
    EXPECT_EQ(counts.mapped, counts.reserveIdle + counts.kept);
    EXPECT_EQ(counts.reserveIdle, 2);
    EXPECT_LE(counts.keptBytes, 32 * kMiB);
}

}  // namespace
}  // namespace tarnix::platform
