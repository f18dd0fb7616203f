// Scrolling over synthetic pages with the layouts that broke stitching on real pages: every
// stitched picture is checked row by row against the whole page. A frame that cannot be
// proven may be refused (the picture stays short), but no row may be doubled, skipped or
// foreign; and where the frames do prove their place, the picture must reach the page's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_model_support.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// Window 360x299: one wheel click scrolls 40 rows (Chromium scrolls 120 of a 899-row window), so
// five clicks scroll just past two thirds of it; Page Down scrolls seven eighths.
constexpr int32_t kWidth = 360, kViewport = 299, kClick = 40;

enum class Steps { click1, click3, click5, pageDown, click5Reversing, click3Animated, click5Animated };

const char* stepsName(Steps s) {
    switch (s) {
        case Steps::click1:
            return "1 click";
        case Steps::click3:
            return "3 clicks";
        case Steps::click5:
            return "5 clicks";
        case Steps::pageDown:
            return "Page Down";
        case Steps::click5Reversing:
            return "5 clicks, back 2 steps";
        case Steps::click3Animated:
            return "3 clicks, animated";
        case Steps::click5Animated:
            return "5 clicks, animated";
    }
    return "";
}

const char* layoutName(PageLayout l) {
    switch (l) {
        case PageLayout::plain:
            return "plain";
        case PageLayout::fixedFooter:
            return "fixed footer";
        case PageLayout::stickyHeader:
            return "sticky header";
        case PageLayout::zebra:
            return "zebra";
        case PageLayout::repeatedRows:
            return "repeated rows";
        case PageLayout::flatBands:
            return "flat bands";
    }
    return "";
}

// Scroll offsets from the page's top to its end.
std::vector<int32_t> offsets(Steps steps, int32_t end) {
    int32_t step = kClick * 3;
    if (steps == Steps::click1) step = kClick;
    if (steps == Steps::click5 || steps == Steps::click5Reversing || steps == Steps::click5Animated)
        step = kClick * 5;
    if (steps == Steps::pageDown) step = kViewport * 7 / 8;
    std::vector<int32_t> out{0};
    int32_t t = 0, n = 0;
    while (t < end) {
        int32_t next = std::min(end, t + step);
        if (steps == Steps::click5Reversing && (n == 4 || n == 5)) next = std::max(0, t - step);
        if (steps == Steps::click3Animated || steps == Steps::click5Animated) {
            // Frames sampled while a smooth scroll eases in and out.
            for (int32_t part : {3, 7}) out.push_back(t + (next - t) * part / 10);
        }
        out.push_back(next);
        t = next;
        ++n;
    }
    return out;
}

struct Case {
    PageLayout layout;
    Steps steps;
    int32_t hint;
    bool mustReachEnd;
    bool browserLike = false;
};

std::string caseName(const Case& c) {
    return std::string(c.browserLike ? "browser-like " : "") + layoutName(c.layout) + ", " +
           stepsName(c.steps) + ", hint " + std::to_string(c.hint);
}

class PageLayouts : public ::testing::TestWithParam<Case> {};

TEST_P(PageLayouts, StitchExactlyOrRefuse) {
    const Case& c = GetParam();
    PageModel page = makePage(c.layout, kWidth, kViewport, 1000, 41, c.browserLike);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::string kinds;
    for (int32_t t : offsets(c.steps, page.maximumScroll())) {
        kinds += std::to_string(session.append(page.frame(t), c.hint, 0).kind);
    }
    RowCheck check = checkAgainstPage(finalPixels(session), session.outputWidth(), page);
    EXPECT_EQ(check.wrongRows, 0) << caseName(c) << ": " << check.describe() << ", kinds " << kinds;
    if (c.mustReachEnd) {
        EXPECT_EQ(session.outputHeight(true), page.truth.height) << caseName(c) << ", kinds " << kinds;
    }
}

// Every step kind with the hint the capture passes while the user scrolls; five-click steps
// (where a hint once made a zebra table stitch wrong) also without it; the larger steps also
// on browser-like pages.
std::vector<Case> allCases() {
    std::vector<Case> out;
    for (PageLayout layout : {PageLayout::plain, PageLayout::fixedFooter, PageLayout::stickyHeader,
                              PageLayout::zebra, PageLayout::repeatedRows, PageLayout::flatBands}) {
        for (Steps steps : {Steps::click1, Steps::click3, Steps::click5, Steps::pageDown,
                            Steps::click5Reversing, Steps::click3Animated, Steps::click5Animated}) {
            // Rows repeated exactly can never be placed; Page Down leaves less overlap than
            // the engine accepts.
            const bool provable = layout != PageLayout::repeatedRows && steps != Steps::pageDown;
            out.push_back({layout, steps, 2, provable});
            if (steps == Steps::click5 || steps == Steps::click5Animated)
                out.push_back({layout, steps, 0, provable});
            if (steps == Steps::click3 || steps == Steps::click5 || steps == Steps::click5Reversing ||
                steps == Steps::pageDown) {
                out.push_back({layout, steps, 2, provable, true});
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Scrolling, PageLayouts, ::testing::ValuesIn(allCases()));

}  // namespace
}  // namespace tarnix::stitch
