#include "stitch/scroll_stitch_session.h"

#include <gtest/gtest.h>

#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

TEST(ScrollStitchSession, StitchesDownwardScrollIntoTheScrolledSpan) {
    Document doc = makeTextDocument(300, 2000);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    const int32_t h = 400;
    std::vector<int32_t> tops = {0, 90, 200, 330, 400, 520};
    for (size_t i = 0; i < tops.size(); ++i) {
        AppendResult r = session.append(cutFrame(doc, tops[i], h), 0, 0);
        if (i == 0) {
            EXPECT_EQ(r.kind, 0);
        } else {
            EXPECT_EQ(r.kind, 1) << "frame " << i;
            EXPECT_EQ(r.direction, 2);
            EXPECT_EQ(r.appendedHeight, tops[i] - tops[i - 1]);
        }
    }
    EXPECT_EQ(session.outputHeight(true), tops.back() + h);
    EXPECT_EQ(finalPixels(session), documentSpan(doc, 0, tops.back() + h));
}

}  // namespace
}  // namespace tarnix::stitch
