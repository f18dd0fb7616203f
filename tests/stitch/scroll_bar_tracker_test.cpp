/*
 * Checks that a scroll bar at a window's right edge is found in a single frame, and that it is
 * cropped from the stitched picture when its thumb moves. Synthetic windows made of a text
 * document plus a painted bar are cut into frames; two tests feed them in scroll order to a
 * session and read its crop, the last hands single frames straight to the detector.
 */
#include "stitch/scroll_bar_tracker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "stitch/scroll_stitch_session.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// A window with a 6-column scroll bar at its right edge whose thumb follows the scroll
// position (or stays put).
Document windowWithScrollBar(const Document& doc, int32_t top, int32_t height, int32_t thumbTop,
                             int32_t thumbRows = 30) {
    const int32_t bar = 6, width = doc.width + bar;
    Document p{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int32_t y = 0; y < height; ++y) {
        // Document rows are copied without clamping, so top + height must stay within the
        // document's height.
        std::memcpy(p.row(y), doc.row(top + y), size_t(doc.width) * 4);
        bool thumb = y >= thumbTop && y < thumbTop + thumbRows;
        for (int32_t x = doc.width; x < width; ++x) {
            uint8_t* px = p.row(y) + size_t(x) * 4;
            uint8_t v = thumb ? 120 : 235;
            px[0] = px[1] = px[2] = v, px[3] = 255;
        }
    }
    return p;
}

TEST(ScrollBarTracker, MovingThumbIsCroppedFromTheThirdCommit) {
    Document doc = makeTextDocument(250, 1200, 41);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::vector<int32_t> crops;
    const std::vector<int32_t> tops = {0, 80, 160, 240, 320};
    for (int32_t top : tops) {
        // The thumb moves down 10 rows for each 80-row scroll step: 10, 20, 30, 40, 50.
        Document w = windowWithScrollBar(doc, top, 220, 10 + top / 8);
        ASSERT_LE(session.append(cutFrame(w, 0, 220), 0, 0).kind, 1);
        crops.push_back(session.cropColumns());
    }
    // One entry per append, the first frame included: the crop turns from 0 to 6 at the fourth
    // frame, which is the third one added to the initial frame.
    EXPECT_EQ(crops, (std::vector<int32_t>{0, 0, 0, 6, 6}));
    EXPECT_EQ(session.outputWidth(), 250);
    // The crop also narrows the rows committed before it was decided.
    EXPECT_TRUE(finalPixels(session) == documentSpan(doc, 0, 320 + 220));
}

TEST(ScrollBarTracker, ThumbThatNeverMovesIsKept) {
    Document doc = makeTextDocument(250, 1200, 41);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    for (int32_t top : {0, 80, 160, 240, 320}) {
        Document w = windowWithScrollBar(doc, top, 220, 50);
        session.append(cutFrame(w, 0, 220), 0, 0);
    }
    // With the thumb fixed at row 50 the bar counts as page content, so all 250 + 6 columns stay.
    EXPECT_EQ(session.cropColumns(), 0);
    EXPECT_EQ(session.outputWidth(), 256);
}

TEST(ScrollBarDetection, ThumbRunMustBeShortAndAtLeastFourRows) {
    ScrollStitchConfiguration config = defaultConfiguration();
    Document doc = makeTextDocument(250, 400, 41);
    struct ThumbCase {
        int32_t thumbRows;
        double trackFraction;
        bool found;
    };
    // In a 220-row window a 55-row thumb leaves 165 track rows, exactly 0.75, while 56 leaves 164
    // and fails. At 0.4 the track share no longer decides: 111 rows would leave 0.495, yet the
    // thumb is refused for exceeding half the height, 110.
    for (ThumbCase c : {ThumbCase{3, 0.75, false}, ThumbCase{4, 0.75, true}, ThumbCase{55, 0.75, true},
                        ThumbCase{56, 0.75, false}, ThumbCase{110, 0.4, true}, ThumbCase{111, 0.4, false}}) {
        config.scrollBarTrackFraction = c.trackFraction;
        Document w = windowWithScrollBar(doc, 0, 220, 20, c.thumbRows);
        ScrollBarObservation o = detectScrollBar(*cutFrame(w, 0, 220), +1, config);
        EXPECT_EQ(o.found, c.found) << c.thumbRows;
        if (c.found) {
            EXPECT_EQ(o.columns, 6);
        }
    }
    // The last case left the fraction at 0.4.
    config.scrollBarTrackFraction = 0.75;
    // A frame 40 pixels wide is searched over 5 columns at most.
    Document narrow = windowWithScrollBar(makeTextDocument(34, 300), 0, 220, 20);
    EXPECT_EQ(detectScrollBar(*cutFrame(narrow, 0, 220), +1, config).columns, 5);
}

}  // namespace
}  // namespace tarnix::stitch
