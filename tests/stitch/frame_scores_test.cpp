/*
 * Checks how parallelFor splits and joins its work, and how the frame scores treat insets, bright
 * pixels and small changes. Most scoring tests use flat grey frames, where equal pixels give
 * exactly 0 and too few compared pixels give infinity. Infinity therefore means that nothing
 * usable was measured, not that the frames differ. The last test fills the change features by hand
 * to reach a score in between.
 */
#include "stitch/frame_scores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include "stitch/parallel_for.h"

namespace tarnix::stitch {
namespace {

ScrollFrame grey(int32_t w, int32_t h, uint8_t v) {
    ScrollFrame f = *ScrollFrame::make(w, h);
    for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = (i % 4 == 3) ? 255 : v;
    return f;
}

// Returns the half-open ranges handed to the body. Calls may come from several threads at once,
// hence the lock, and in no fixed order, hence the sort. The sort itself needs no lock because
// parallelFor has joined its workers by then.
std::vector<std::pair<size_t, size_t>> chunks(unsigned processors, size_t count, size_t cap) {
    std::mutex lock;
    std::vector<std::pair<size_t, size_t>> seen;
    parallelFor({processors, {}}, count, cap, [&](size_t b, size_t e) {
        std::lock_guard g(lock);
        seen.emplace_back(b, e);
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(ParallelFor, PartitionsIndexesIntoEvenChunks) {
    EXPECT_EQ(chunks(16, 3, 8), (std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 2}, {2, 3}}));
    // Boundaries are i * 100 / 8 rounded down: 12.5 gives 12 and 37.5 gives 37, so the sizes
    // alternate between 12 and 13.
    auto hundred = chunks(16, 100, 8);
    std::vector<std::pair<size_t, size_t>> expected = {{0, 12},  {12, 25}, {25, 37}, {37, 50},
                                                       {50, 62}, {62, 75}, {75, 87}, {87, 100}};
    EXPECT_EQ(hundred, expected);
    EXPECT_EQ(chunks(1, 100, 8).size(), 1u);
    EXPECT_TRUE(chunks(8, 0, 8).empty());
}

TEST(ParallelFor, FailingThreadStartJoinsStartedWorkersAndReportsTheFailure) {
    std::atomic<int> started{0}, finished{0};
    Parallelism p{
        8, [&](std::function<void()> body) {
            // fetch_add returns the old value, so the first three starts succeed and the fourth
            // throws.
            if (started.fetch_add(1) == 3)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread([body, &finished] {
                body();
                finished.fetch_add(1);
            });
        }};
    EXPECT_THROW(parallelFor(p, 100, 8, [](size_t, size_t) {}), std::system_error);
    EXPECT_EQ(finished.load(), 3);  // the three workers that did start were joined
}

TEST(ParallelFor, ExceptionInAChunkIsRethrownAfterJoining) {
    EXPECT_THROW(parallelFor({4, {}}, 40, 0,
                             [](size_t b, size_t) {
                                 // The chunk at 0 succeeds, so the test relies on a cap of 0 still
                                 // giving more than one chunk.
                                 if (b > 0) throw std::bad_alloc();
                             }),
                 std::bad_alloc);
}

TEST(FrameScores, AdvanceWithoutComparedRowsScoresInfinity) {
    ScrollFrame a = grey(64, 100, 10);
    MatchOptions o;
    o.topInset = 30, o.bottomInset = 20;
    // 100 rows less insets of 30 and 20 leave 50: an advance of 50 leaves no row to compare, 49
    // leaves one.
    EXPECT_TRUE(std::isinf(lumaScore(a, a, 50, o, false, 128, 128, 0)));
    EXPECT_TRUE(std::isinf(channelScore(a, a, 50, o, 64, 64)));
    EXPECT_EQ(lumaScore(a, a, 49, o, false, 128, 128, 0), 0.0);
}

TEST(FrameScores, WhitePageIsSkippedOnlyWhenAsked) {
    ScrollFrame white = grey(64, 100, 255);
    EXPECT_TRUE(std::isinf(lumaScore(white, white, 3, {}, true, 128, 128, 64)));
    EXPECT_EQ(lumaScore(white, white, 3, {}, false, 128, 128, 64), 0.0);
    // Results keep the order and the duplicates of the candidate list, so 3 appears twice.
    auto list = scoreCandidates(white, white, {}, {3, 3, 4}, ScoreVariant::coarseGrey, 0, {});
    EXPECT_EQ(list, (std::vector<CandidateScore>{{3, 0.0}, {3, 0.0}, {4, 0.0}}));
}

TEST(FrameScores, MinimumSamplesAppliesToSkippedBrightPairsOnly) {
    // 63 dark rows among bright ones on a 1-column grid: below the minimum of 64.
    ScrollFrame a = grey(1, 200, 255);
    for (int32_t y = 0; y < 63; ++y) std::fill_n(a.mutableRow(y), 3, uint8_t(0));
    EXPECT_TRUE(std::isinf(lumaScore(a, a, 0, {}, true, 128, 200, 64)));
    EXPECT_EQ(lumaScore(a, a, 0, {}, true, 128, 200, 63), 0.0);
    EXPECT_EQ(lumaScore(a, a, 0, {}, false, 128, 200, 64), 0.0);
}

TEST(FrameScores, ChangeThresholdsAreTenLevels) {
    for (int diff : {10, 11}) {
        ScrollFrame a = grey(32, 40, 100), b = grey(32, 40, 100);
        for (int32_t y = 10; y < 20; ++y) {
            for (int32_t x = 5; x < 9; ++x) b.mutableRow(y)[size_t(x) * 4 + 2] = uint8_t(100 + diff);
        }
        ChangedBox box = changedBounds(a, b, {}, {4, {}});
        // A difference of 10 levels still counts as unchanged, 11 as changed. The box's bounds are
        // inclusive: columns 5 to 8, rows 10 to 19.
        EXPECT_EQ(box.empty, diff == 10);
        if (!box.empty) {
            EXPECT_EQ(box, (ChangedBox{false, 5, 8, 10, 19}));
        }
    }
    ScrollFrame same = grey(32, 40, 100);
    EXPECT_TRUE(changedBounds(same, same, {}, {}).empty);
    ChangeFeatures f = buildChangeFeatures(same, same, {}, 128, {});
    EXPECT_TRUE(std::isinf(maskedScore(f, 3, 0, 0)));
}

TEST(FrameScores, MaskedScoreCountsOnlyChangedPixels) {
    ChangeFeatures f;
    f.columns = 2, f.rows = 4;
    f.firstGrey = {0, 0, 50, 50, 0, 0, 0, 0};
    f.secondGrey = {39, 40, 0, 0, 0, 0, 0, 0};
    f.changed = {1, 1, 0, 0, 0, 0, 0, 0};
    // d = 2: rows k = 0 and 1 compare first[k + 2] with second[k]; only row 0 and row 2 changed.
    f.firstGrey[4] = 50, f.firstGrey[5] = 51;
    f.secondGrey[0] = 40, f.secondGrey[1] = 40;
    EXPECT_DOUBLE_EQ(maskedScore(f, 2, 0, 0), 0.5);  // |50-40| = 10 agrees, |51-40| = 11 differs
    // Advance 0 gives infinity although row 0 is marked as changed.
    EXPECT_TRUE(std::isinf(maskedScore(f, 0, 0, 0)));
}

}  // namespace
}  // namespace tarnix::stitch
