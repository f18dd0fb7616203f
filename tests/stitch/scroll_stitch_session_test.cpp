/*
 * Feeds frames cut from synthetic documents at known rows to a ScrollStitchSession and checks the
 * outcome, the output height and, in several tests, the stitched pixels. Because the offsets are
 * known, the expected picture is simply documentSpan over the rows that were shown. The kind of an
 * AppendResult is the main signal: 0 for an accepted first frame, 1 for appended rows, 2 for no
 * change, 3 for rows already captured, 5 for a frame refused or not placed, 6 for one over the
 * byte budget. A session keeps state between appends, so the order of frames matters.
 */
#include "stitch/scroll_stitch_session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// The tops must run in one direction, in steps shorter than frameHeight, because the test takes
// the absolute step as the number of new rows. A turn back would show rows that were already
// captured.
struct ScrollCase {
    const char* name;
    int32_t width;
    int32_t frameHeight;
    std::vector<int32_t> tops;  // document row shown at the top of each frame
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrolledSpan : public ::testing::TestWithParam<ScrollCase> {};

// Each frame must append exactly the newly revealed rows, and the final picture must be
// the document span that was scrolled through.
TEST_P(ScrolledSpan, FinalPictureEqualsTheScrolledSpan) {
    const ScrollCase& c = GetParam();
    int32_t lowest = *std::min_element(c.tops.begin(), c.tops.end());
    int32_t highest = *std::max_element(c.tops.begin(), c.tops.end());
    // The document ends where the lowest frame does, since cutFrame reads up to row top +
    // frameHeight - 1. UpMixedSteps has tops from 600 to 300 and frames of 200, so it needs 800
    // rows and yields a picture of 600 + 200 - 300 = 500.
    Document doc = makeTextDocument(c.width, highest + c.frameHeight, 11);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    for (size_t i = 0; i < c.tops.size(); ++i) {
        AppendResult r = session.append(cutFrame(doc, c.tops[i], c.frameHeight), 0, 0);
        if (i == 0) {
            ASSERT_EQ(r.kind, 0);
            continue;
        }
        // The sign gives the direction and the size the appended height: 0 to 12 is direction 2
        // with 12 rows, 600 to 520 is direction 1 with 80 rows.
        int32_t step = c.tops[i] - c.tops[i - 1];
        ASSERT_EQ(r.kind, 1) << "frame " << i;
        EXPECT_EQ(r.direction, step > 0 ? 2 : 1) << "frame " << i;
        EXPECT_EQ(r.appendedHeight, std::abs(step)) << "frame " << i;
    }
    ASSERT_EQ(session.outputHeight(true), highest + c.frameHeight - lowest);
    EXPECT_TRUE(finalPixels(session) == documentSpan(doc, lowest, highest + c.frameHeight));
}

INSTANTIATE_TEST_SUITE_P(Scrolling, ScrolledSpan,
                         ::testing::Values(ScrollCase{"DownSmallSteps", 240, 200, {0, 12, 30, 41, 60}},
                                           ScrollCase{"DownLargeSteps", 240, 200, {0, 120, 250, 380}},
                                           ScrollCase{"UpMixedSteps", 240, 200, {600, 520, 500, 380, 300}},
                                           ScrollCase{"DownFrames512", 200, 512, {0, 200, 330, 600}},
                                           ScrollCase{"DownFrames1080", 160, 1080, {0, 120, 240, 700}},
                                           ScrollCase{"UpFrames1600", 128, 1600, {1500, 1380, 1000}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ScrollStitchSession, SameFrameTwiceIsUnchanged) {
    Document doc = makeTextDocument(200, 600);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    ASSERT_EQ(session.append(cutFrame(doc, 0, 200), 0, 0).kind, 0);
    ASSERT_EQ(session.append(cutFrame(doc, 50, 200), 0, 0).kind, 1);
    AppendResult again = session.append(cutFrame(doc, 50, 200), 0, 0);
    EXPECT_EQ(again, (AppendResult{2, 0, 0, 250, 1.0}));
}

TEST(ScrollStitchSession, RejectsFramesOfAnotherSizeOrTooNarrow) {
    Document doc = makeTextDocument(200, 600);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    // This refusal must leave the session empty: the next append still returns kind 0, and that
    // frame fixes the size at 200 by 200 for the later ones.
    EXPECT_EQ(session.append(cutFrame(makeTextDocument(8, 300), 0, 200), 0, 0).kind, 5);
    ASSERT_EQ(session.append(cutFrame(doc, 0, 200), 0, 0).kind, 0);
    EXPECT_EQ(session.append(cutFrame(doc, 40, 190), 0, 0).kind, 5);
    Document wider = makeTextDocument(210, 600);
    EXPECT_EQ(session.append(cutFrame(wider, 40, 200), 0, 0).kind, 5);
}

TEST(ScrollStitchSession, InvalidConfigurationRejectsEveryAppend) {
    Document doc = makeTextDocument(200, 400);
    // The unary plus turns each captureless lambda into a plain function pointer; three distinct
    // closure types could not share the one element type that the braced list needs.
    for (auto change : {+[](ScrollStitchConfiguration& c) { c.bandConfirmationFrames = 2; },
                        +[](ScrollStitchConfiguration& c) { c.maximumFixedColumnFraction = 0.5; },
                        +[](ScrollStitchConfiguration& c) { c.seamHighlightStrength = std::nan(""); }}) {
        ScrollStitchConfiguration config = defaultConfiguration();
        change(config);
        // The constructor takes the bad settings and append reports them. The NaN case matters
        // because ordered comparisons with NaN are false, so a check that only asks whether a
        // value is too low or too high would accept it.
        ScrollStitchSession session(config, {testTemporaryDirectory(), {}});
        EXPECT_EQ(session.append(cutFrame(doc, 0, 200), 0, 0).kind, 5);
    }
}

TEST(ScrollStitchSession, FirstFrameNeedsItsBytesPlusFingerprintBelowTheBudget) {
    Document doc = makeTextDocument(100, 100);
    // Pixels take 40000 bytes and the fingerprint 192. A budget of exactly 40192 is refused and
    // 40193 is accepted, so use must stay strictly below the limit.
    const uint64_t need = 100 * 100 * 4 + 192;
    ScrollStitchSession tight(defaultConfiguration(need), {testTemporaryDirectory(), {}});
    EXPECT_EQ(tight.append(cutFrame(doc, 0, 100), 0, 0).kind, 6);
    ScrollStitchSession roomy(defaultConfiguration(need + 1), {testTemporaryDirectory(), {}});
    EXPECT_EQ(roomy.append(cutFrame(doc, 0, 100), 0, 0).kind, 0);
    EXPECT_EQ(roomy.usedBytes(), need);
}

TEST(ScrollStitchSession, BudgetHoldsTheFirstAndOneReferenceFrame) {
    Document doc = makeTextDocument(200, 800);
    const uint64_t frameBytes = 200 * 200 * 4;
    ScrollStitchSession enough(defaultConfiguration(frameBytes * 5 / 2), {testTemporaryDirectory(), {}});
    ScrollStitchSession short_(defaultConfiguration(frameBytes * 3 / 2), {testTemporaryDirectory(), {}});
    for (int32_t top : {0, 60, 120}) {
        AppendResult a = enough.append(cutFrame(doc, top, 200), 0, 0);
        AppendResult b = short_.append(cutFrame(doc, top, 200), 0, 0);
        EXPECT_EQ(a.kind, top == 0 ? 0 : 1);
        EXPECT_EQ(b.kind, top == 0 ? 0 : 6);
    }
    // Three accepted frames leave only two counted in full, 2 * 160000 + 3 * 192 = 320576 bytes: a
    // new reference frame takes the place of the previous one, while fingerprints add up.
    EXPECT_EQ(enough.usedBytes(), 2 * frameBytes + 3 * 192);
    EXPECT_EQ(short_.outputHeight(false), 200);
}

TEST(ScrollStitchSession, SpillFileKeepsMemoryBoundedOverManyCommits) {
    Document doc = makeTextDocument(64, 300 * 6 + 100, 3);
    ScrollStitchConfiguration config = defaultConfiguration();
    config.detectsFixedBands = false;
    ScrollStitchSession session(config, {testTemporaryDirectory(), {}});
    ASSERT_EQ(session.append(cutFrame(doc, 0, 100), 0, 0).kind, 0);
    for (int32_t i = 1; i <= 300; ++i) {
        ASSERT_EQ(session.append(cutFrame(doc, i * 6, 100), 0, 6).kind, 1) << i;
    }
    // 301 frames were accepted, yet the count stops at 256. The used bytes come to 51200 + 49152 =
    // 100352, far less than the 486400 bytes of the full picture, which is therefore not part of
    // that figure.
    EXPECT_EQ(session.fingerprintCount(), 256u);
    EXPECT_EQ(session.usedBytes(), 2u * 64 * 100 * 4 + 256u * 192);
    EXPECT_TRUE(finalPixels(session) == documentSpan(doc, 0, 300 * 6 + 100));
}

TEST(ScrollStitchSession, ReversedScrollingIsAlreadyCaptured) {
    Document doc = makeTextDocument(240, 900);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    for (int32_t top : {0, 100, 200, 300}) session.append(cutFrame(doc, top, 200), 0, 0);
    const int32_t height = session.outputHeight(true);
    // Rows 240 to 439 lie inside the captured 0 to 499, so there is nothing to add although the
    // frame has moved.
    AppendResult back = session.append(cutFrame(doc, 240, 200), 0, 0);
    EXPECT_EQ(back.kind, 3);
    EXPECT_EQ(back.outputHeight, height);
    EXPECT_TRUE(finalPixels(session) == documentSpan(doc, 0, 500));
}

TEST(ScrollStitchSession, BlankPageIsNeverStitched) {
    Document blank{200, 600, std::vector<uint8_t>(200 * 600 * 4, 255)};
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    EXPECT_EQ(session.append(cutFrame(blank, 0, 200), 0, 0).kind, 0);
    AppendResult r = session.append(cutFrame(blank, 60, 200), 0, 0);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(session.outputHeight(true), 200);
}

struct Hint {
    int32_t preferred;
    int32_t expectedAdvance;
};

class RepeatedListRows : public ::testing::TestWithParam<Hint> {};

// Identical 40-row list entries: every multiple of 40 matches equally well, so the frame is
// not placed, whatever direction or advance the caller expects.
TEST_P(RepeatedListRows, AreNotGuessedEvenWithAHint) {
    Document doc = makeTextDocument(240, 40, 5);
    Document list{240, 1200, {}};
    for (int i = 0; i < 30; ++i) list.pixels.insert(list.pixels.end(), doc.pixels.begin(), doc.pixels.end());
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    ASSERT_EQ(session.append(cutFrame(list, 0, 200), 0, 0).kind, 0);
    // Row 80 is two entries down, so this frame has the same bytes as the first one. Even the
    // correct hint, direction 2 and advance 80, must not turn that into new rows.
    AppendResult r =
        session.append(cutFrame(list, 80, 200), GetParam().preferred, GetParam().expectedAdvance);
    EXPECT_NE(r.kind, 1);
    EXPECT_NE(r.kind, 4);
    EXPECT_EQ(session.outputHeight(true), 200);
}

INSTANTIATE_TEST_SUITE_P(Hints, RepeatedListRows,
                         ::testing::Values(Hint{0, 0}, Hint{2, 0}, Hint{1, 0}, Hint{2, 80}, Hint{0, 80}));

// Frames that share no rows (a page step larger than the frame) are never joined, with or
// without a direction hint: nothing they show was seen before.
TEST(ScrollStitchSession, FramesSharingNoRowsAreNotJoined) {
    Document doc = makeTextDocument(320, 2000, 13);
    for (int32_t preferred : {0, 2}) {
        ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
        ASSERT_EQ(session.append(cutFrame(doc, 0, 300), preferred, 0).kind, 0);
        AppendResult r = session.append(cutFrame(doc, 520, 300), preferred, 0);
        EXPECT_EQ(r.kind, 5) << preferred;
        EXPECT_EQ(session.outputHeight(true), 300) << preferred;
        // A step back into shared rows is placed again.
        EXPECT_EQ(session.append(cutFrame(doc, 150, 300), preferred, 0).kind, 1) << preferred;
        // Rows 150 to 299 link the last frame to the first, and nothing links it to the refused
        // one, so the picture ends at 150 + 300 = 450 without a gap.
        EXPECT_TRUE(finalPixels(session) == documentSpan(doc, 0, 450)) << preferred;
    }
}

TEST(ScrollStitchSession, SameResultWithOneAndEightThreads) {
    Document doc = makeTextDocument(128, 1200, 9);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<AppendResult>> results(2);
    for (unsigned threads : {1u, 8u}) {
        ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {threads, {}}});
        for (int32_t top : {0, 150, 300, 420}) {
            // pictures grows only after a whole run, so its size is 0 during the one-thread run
            // and 1 during the other, which selects the matching result list.
            results[pictures.size()].push_back(session.append(cutFrame(doc, top, 700), 0, 0));
        }
        pictures.push_back(finalPixels(session));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(pictures[0] == documentSpan(doc, 0, 420 + 700));
}

}  // namespace
}  // namespace tarnix::stitch
