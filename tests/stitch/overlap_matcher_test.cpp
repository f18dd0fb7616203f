/*
 * Runs the matcher and the separate searches on frame pairs whose true advance is known, because
 * both frames are cut from one document at different offsets. Textured documents must give that
 * advance, while flat, repeating or barely changed ones must not be reported as a match. A refusal
 * takes different forms: the matcher and the bounded search return a result marked ambiguous or
 * rejected, while the pyramid, duplicate and luma searches return an empty optional.
 */
#include "stitch/overlap_matcher.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stitch/bounded_search.h"
#include "stitch/pyramid_search.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// match(reference, new) for content that moved by `advance` rows towards row 0.
struct Pair {
    SharedFrame first, second;
};
// The tests keep top - advance at 0 or more and top + height within the document, so both cuts
// hold real rows.
Pair movedPair(const Document& doc, int32_t height, int32_t advance, int32_t top = 300) {
    return {cutFrame(doc, top, height), cutFrame(doc, top - advance, height)};
}

// Fills all four channels, so alpha is v too.
ScrollFrame flat(int32_t w, int32_t h, uint8_t v) {
    ScrollFrame f = *ScrollFrame::make(w, h);
    std::fill(f.bytes.begin(), f.bytes.end(), v);
    return f;
}

TEST(OverlapMatcher, BadInputGivesTheRejectionRecord) {
    Document doc = makeTextDocument(200, 800);
    Pair p = movedPair(doc, 200, 30);
    OverlapMatcher matcher;
    std::vector<std::pair<const char*, MatchOptions>> cases;
    // Each case starts from the default options and applies its own change, so a rejection can be
    // traced to that change.
    auto with = [&](const char* name, auto change) {
        MatchOptions o;
        change(o);
        cases.emplace_back(name, o);
    };
    with("insets cover the width", [](MatchOptions& o) { o.leftInset = 100, o.rightInset = 100; });
    with("budget 0", [](MatchOptions& o) { o.exactEvaluationBudget = 0; });
    with("budget 1000001", [](MatchOptions& o) { o.exactEvaluationBudget = 1000001; });
    with("no overlap", [](MatchOptions& o) { o.minimumOverlapFraction = 0; });
    with("NaN score", [](MatchOptions& o) { o.maximumScore = std::nan(""); });
    with("negative inset", [](MatchOptions& o) { o.topInset = -1; });
    for (const auto& [name, options] : cases) {
        EXPECT_EQ(matcher.match(*p.first, *p.second, options), MatchResult::rejection()) << name;
    }
    // Both frames must agree in size: here 199 rows meet 200, then 201 columns meet 200.
    EXPECT_EQ(matcher.match(*p.first, *cutFrame(doc, 0, 199), {}), MatchResult::rejection());
    EXPECT_EQ(matcher.match(*p.first, *cutFrame(makeTextDocument(201, 400), 0, 200), {}),
              MatchResult::rejection());
}

TEST(OverlapMatcher, FindsTheAdvanceForShortAndTallFrames) {
    Document doc = makeTextDocument(160, 3000, 13);
    OverlapMatcher matcher;
    struct Case {
        int32_t height, advance;
    };
    for (Case c : {Case{120, 7}, Case{300, 1}, Case{300, 180}, Case{512, 300}, Case{600, 1}, Case{1080, 120},
                   Case{1600, 700}}) {
        Pair p = movedPair(doc, c.height, c.advance, 1000);
        MatchResult r = matcher.match(*p.first, *p.second, {});
        EXPECT_EQ(r.kind, MatchKind::matched) << c.height << "/" << c.advance;
        EXPECT_EQ(r.advance, c.advance) << c.height;
        EXPECT_EQ(r.overlapHeight, c.height - c.advance);
        // The other direction never finds a confident match.
        MatchResult back = matcher.match(*p.second, *p.first, {});
        // A reversed pair may still yield a match, but only at advance 0 or below, or with a
        // confidence under 0.3.
        EXPECT_FALSE(back.kind == MatchKind::matched && back.advance > 0 && back.confidence >= 0.3)
            << c.height;
    }
}

TEST(OverlapMatcher, IdenticalTexturedFramesHaveNotMoved) {
    Document doc = makeTextDocument(200, 800);
    SharedFrame f = cutFrame(doc, 100, 300);
    MatchResult r = OverlapMatcher().match(*f, *f, {});
    EXPECT_EQ(r.kind, MatchKind::matched);
    EXPECT_EQ(r.advance, 0);
    EXPECT_EQ(r.overlapHeight, 300);
}

TEST(OverlapMatcher, UniformFramesAreAmbiguous) {
    ScrollFrame a = flat(200, 300, 128);
    MatchResult r = OverlapMatcher().match(a, a, {});
    // Any advance fits a flat frame perfectly, so a perfect fit proves nothing here.
    EXPECT_EQ(r, (MatchResult{MatchKind::ambiguous, 0, 300, 0.0, 0.0, 0}));
}

TEST(OverlapMatcher, SmallChangeInALargeFrameIsAmbiguous) {
    Document doc = makeTextDocument(600, 500);
    SharedFrame a = cutFrame(doc, 0, 500);
    // A copy, since the first frame must keep its pixels. The 20 x 20 changed pixels are about
    // 0.13% of 600 x 500, and the expected result claims no overlap at all, unlike the 300 rows
    // for uniform frames.
    auto b = std::make_shared<ScrollFrame>(*a);
    for (int32_t y = 200; y < 220; ++y) {
        for (int32_t x = 300; x < 320; ++x) b->mutableRow(y)[size_t(x) * 4 + 1] ^= 0xff;
    }
    EXPECT_EQ(OverlapMatcher().match(*a, *b, {}), (MatchResult{MatchKind::ambiguous, 0, 0, 0.0, 0.0, 0}));
}

TEST(OverlapMatcher, ExpectedAdvanceThatFitsIsTakenAtOnce) {
    Document doc = makeTextDocument(200, 900);
    Pair p = movedPair(doc, 300, 40);
    MatchOptions o;
    o.expectedAdvance = 40;
    o.advanceTolerance = 2;
    // The true advance equals the expected one; 300 rows less 40 leave an overlap of 260.
    EXPECT_EQ(OverlapMatcher().match(*p.first, *p.second, o),
              (MatchResult{MatchKind::matched, 40, 260, 1.0, 0.0, 0}));
}

TEST(BoundedSearch, BudgetOfOneWithSeveralCandidatesIsAmbiguous) {
    // A slow vertical gradient: many advances score almost alike.
    Document ramp{200, 900, std::vector<uint8_t>(200 * 900 * 4, 255)};
    for (int32_t y = 0; y < 900; ++y) {
        // Brightness rises one level every 8 rows, so an advance that is off by one alters only
        // about one row in eight, by a single level. The largest value is 899 / 8 + 2 = 114, which
        // fits a byte.
        for (int32_t x = 0; x < 200; ++x) std::fill_n(ramp.row(y) + size_t(x) * 4, 3, uint8_t(y / 8 + x % 3));
    }
    Pair p = movedPair(ramp, 300, 40);
    MatchOptions o;
    o.restrictsToChangedRegion = 0;
    o.exactEvaluationBudget = 1;
    MatchResult r = boundedSearch(*p.first, *p.second, o);
    EXPECT_EQ(r.kind, MatchKind::ambiguous);
    EXPECT_EQ(r.confidence, 0.0);
}

TEST(BoundedSearch, AdvanceBeyondTheAcceptanceLimitIsRejected) {
    Document doc = makeTextDocument(200, 1200);
    Pair p = movedPair(doc, 500, 340, 600);
    MatchOptions o;
    o.restrictsToChangedRegion = 0;
    MatchResult r = boundedSearch(*p.first, *p.second, o);
    EXPECT_EQ(r.kind, MatchKind::rejected);
    // The move is 68% of the frame height (340 of 500). The rejected result still carries the
    // advance that was found.
    EXPECT_EQ(r.advance, 340);
}

TEST(BoundedSearch, RepeatingListIsAmbiguous) {
    Document row = makeTextDocument(200, 40, 5);
    Document list{200, 800, {}};
    for (int i = 0; i < 20; ++i) list.pixels.insert(list.pixels.end(), row.pixels.begin(), row.pixels.end());
    // The move equals the 40-row period, so both frames are identical and 0, 40, 80 and further
    // multiples fit equally well.
    Pair p = movedPair(list, 200, 40, 400);
    MatchOptions o;
    o.restrictsToChangedRegion = 0;
    EXPECT_EQ(boundedSearch(*p.first, *p.second, o).kind, MatchKind::ambiguous);
}

TEST(PyramidSearch, IdenticalFramesGiveNothing) {
    Document doc = makeTextDocument(200, 800);
    SharedFrame f = cutFrame(doc, 0, 300);
    // Identical frames have no changed pixels to score, so the result is empty, where the full
    // matcher reports a match at 0.
    EXPECT_FALSE(pyramidSearch(*f, *f, {}, {}).has_value());
}

TEST(PyramidSearch, FindsTheAdvanceFromChangedPixels) {
    Document doc = makeTextDocument(200, 800);
    Pair p = movedPair(doc, 300, 60);
    auto r = pyramidSearch(*p.first, *p.second, {}, {});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, MatchKind::matched);
    EXPECT_EQ(r->advance, 60);
    EXPECT_EQ(r->scoreIsPixelFraction, 1);
}

TEST(ExactDuplicateSearch, OnlyAUniqueExactAdvanceCounts) {
    Document doc = makeTextDocument(200, 800);
    Pair p = movedPair(doc, 300, 50);
    EXPECT_EQ(exactDuplicateSearch(*p.first, *p.second, {}),
              (MatchResult{MatchKind::matched, 50, 250, 1.0, 0.0, 0}));
    Document row = makeTextDocument(200, 50, 3);
    Document list{200, 1000, {}};
    for (int i = 0; i < 20; ++i) list.pixels.insert(list.pixels.end(), row.pixels.begin(), row.pixels.end());
    // The list repeats every 50 rows, so advances of 50, 100 and 150 all line up exactly and none
    // is unique.
    Pair repeating = movedPair(list, 300, 50, 500);
    EXPECT_FALSE(exactDuplicateSearch(*repeating.first, *repeating.second, {}).has_value());
}

TEST(ExhaustiveLumaScan, WhitePageGivesNothing) {
    ScrollFrame white = flat(200, 300, 255);
    std::vector<CandidateScore> list{{1, 0.5}};
    // The entry put in beforehand shows that a scan without a result leaves the length of the
    // caller's list at 1.
    EXPECT_FALSE(exhaustiveLumaScan(white, white, {}, &list).has_value());
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace tarnix::stitch
