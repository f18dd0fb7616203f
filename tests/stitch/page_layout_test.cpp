// Scrolling over synthetic pages with the layouts that broke stitching on real pages: every
// stitched picture is checked row by row against the whole page. A frame that cannot be
// proven may be refused (the picture stays short), but no row may be doubled, skipped or
// foreign; and where the frames do prove their place, the picture must reach the page's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "page_model_support.h"
#include "stitch/scroll_stitch_session.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;

// A window and how far one wheel click scrolls it.
struct PageWindow {
    int32_t width, viewport, click, pageRows;
};
// 360x299: one wheel click scrolls 40 rows (Chromium scrolls 120 of a 899-row window), so five
// clicks scroll just past two thirds of it; Page Down scrolls seven eighths.
constexpr PageWindow kSmall{360, 299, 40, 1000};
// A browser's full-height window, narrower to keep the test quick: clicks of 120 rows, Page
// Down 786 (113 rows still shared), bands as tall as the browser draws them.
constexpr PageWindow kFull{480, 899, 120, 2200};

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
        case PageLayout::flatStripes:
            return "flat stripes";
    }
    return "";
}

// Scroll offsets from the page's top to its end.
std::vector<int32_t> offsets(Steps steps, int32_t end, const PageWindow& window) {
    int32_t step = window.click * 3;
    if (steps == Steps::click1) step = window.click;
    if (steps == Steps::click5 || steps == Steps::click5Reversing || steps == Steps::click5Animated)
        step = window.click * 5;
    if (steps == Steps::pageDown) step = window.viewport * 7 / 8;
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

struct LayoutCase {
    PageLayout layout;
    Steps steps;
    int32_t hint;
    bool mustReachEnd;
    bool browserLike = false;
    bool fullHeight = false;
    bool expectsStep = false;  // the capture passes the wheel's scroll step as the expected advance
};

std::string caseName(const LayoutCase& c) {
    return std::string(c.fullHeight ? "full height " : "") + (c.browserLike ? "browser-like " : "") +
           layoutName(c.layout) + ", " + stepsName(c.steps) + ", hint " + std::to_string(c.hint) +
           (c.expectsStep ? ", expected step" : "");
}

class PageLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayouts, StitchExactlyOrRefuse) {
    const LayoutCase& c = GetParam();
    const PageWindow& window = c.fullHeight ? kFull : kSmall;
    PageModel page = makePage(c.layout, window.width, window.viewport, window.pageRows, 41, c.browserLike);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    std::string kinds;
    int32_t previous = 0;
    for (int32_t t : offsets(c.steps, page.maximumScroll(), window)) {
        // The step the wheel asked for; the page's end may cut the last one short.
        const int32_t expected = c.expectsStep && t != previous ? std::abs(t - previous) : 0;
        kinds += std::to_string(session.append(page.frame(t), c.hint, expected).kind);
        previous = t;
    }
    RowCheck check = checkAgainstPage(finalPixels(session), session.outputWidth(), page);
    EXPECT_EQ(check.wrongRows, 0) << caseName(c) << ": " << check.describe() << ", kinds " << kinds;
    if (c.mustReachEnd) {
        EXPECT_EQ(session.outputHeight(true), page.truth.height) << caseName(c) << ", kinds " << kinds;
    }
}

// Every step kind with the hint the capture passes while the user scrolls; five-click steps
// (where a hint once made a zebra table stitch wrong) also without it; the larger steps also
// on browser-like pages; wheel steps also with the expected step, which must single out the
// right place on repeating rows and never place anything wrong.
std::vector<LayoutCase> smallWindowCases() {
    std::vector<LayoutCase> out;
    for (PageLayout layout :
         {PageLayout::plain, PageLayout::fixedFooter, PageLayout::stickyHeader, PageLayout::zebra,
          PageLayout::repeatedRows, PageLayout::flatBands, PageLayout::flatStripes}) {
        const bool repeating = layout == PageLayout::repeatedRows || layout == PageLayout::flatStripes;
        for (Steps steps : {Steps::click1, Steps::click3, Steps::click5, Steps::pageDown,
                            Steps::click5Reversing, Steps::click3Animated, Steps::click5Animated}) {
            // Repeating rows can never be placed without the expected step. After Page Down
            // (38 of 299 rows still shared) a sticky header leaves 13 rows to prove the step,
            // and bands 40 rows tall may leave one colour only.
            const bool pageDownProvable = layout == PageLayout::plain || layout == PageLayout::fixedFooter ||
                                          layout == PageLayout::zebra;
            const bool provable = !repeating && (steps != Steps::pageDown || pageDownProvable);
            out.push_back({layout, steps, 2, provable});
            if (steps == Steps::click5 || steps == Steps::click5Animated)
                out.push_back({layout, steps, 0, provable});
            if (steps == Steps::click3 || steps == Steps::click5 || steps == Steps::click5Reversing ||
                steps == Steps::pageDown) {
                // Beside the scroll bar, the zebra table's few rows shared after Page Down do not
                // lead the votes of its recurring words clearly enough.
                const bool browserProvable =
                    provable && (steps != Steps::pageDown || layout != PageLayout::zebra);
                out.push_back({layout, steps, 2, browserProvable, true});
            }
            if (steps == Steps::click1 || steps == Steps::click3 || steps == Steps::click5) {
                out.push_back({layout, steps, 2, layout != PageLayout::flatStripes || steps != Steps::click5,
                               false, false, true});
            }
        }
    }
    return out;
}

// The full-height window: a fixed footer must appear once whatever the step, Page Down must
// stitch beside a fixed footer or a sticky header too, and the expected step must single out
// the place of repeated rows.
std::vector<LayoutCase> fullWindowCases() {
    std::vector<LayoutCase> out;
    auto add = [&](PageLayout layout, Steps steps, int32_t hint = 2, bool browserLike = false,
                   bool expectsStep = false) {
        out.push_back({layout, steps, hint, true, browserLike, true, expectsStep});
    };
    for (Steps steps : {Steps::click1, Steps::click3, Steps::click5, Steps::pageDown}) {
        add(PageLayout::fixedFooter, steps);
        add(PageLayout::fixedFooter, steps, 2, true);
    }
    for (Steps steps : {Steps::click5, Steps::pageDown}) {
        add(PageLayout::stickyHeader, steps);
        add(PageLayout::stickyHeader, steps, 2, true);
    }
    add(PageLayout::plain, Steps::pageDown);
    add(PageLayout::zebra, Steps::click5);
    add(PageLayout::zebra, Steps::click5, 0);
    add(PageLayout::zebra, Steps::click5, 2, false, true);
    add(PageLayout::zebra, Steps::pageDown);
    add(PageLayout::repeatedRows, Steps::click5, 2, false, true);
    for (Steps steps : {Steps::click3, Steps::click5, Steps::pageDown}) add(PageLayout::flatBands, steps);
    return out;
}

// Frames of a page of flat colour bands that share no rows: nothing proves a place for the
// second, and brightness alone once matched such a pair 238 rows apart.
TEST(FlatBands, FramesSharingNoRowsAreNeverPlaced) {
    PageModel page = makePage(PageLayout::flatBands, 1280, 899, 4000, 41);
    const SharedFrame first = page.frame(0);
    std::string placed;
    // An offset where the colours happen to line up in brightness, with the hint that makes the
    // search thorough.
    for (int32_t t : {2358}) {
        ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
        session.append(first, 2, 0);
        const AppendResult r = session.append(page.frame(t), 2, 0);
        if (r.kind == int32_t(ScrollCaptureAppendKind::appended)) placed += " " + std::to_string(t);
    }
    EXPECT_EQ(placed, "") << "frames placed at these offsets";
}

// A striped table with rows that change in place between the frames (a video playing over
// them): no advance can be proven exactly, and brightness alone once placed the frame a few
// stripes away from its step, with the hint and without it. The frame is placed at its step or
// refused.
TEST(ZebraUnderChangingRows, PlacedAtItsStepOrRefused) {
    struct Case {
        bool browserLike;
        int32_t changingRows, step;
    };
    std::string wrong;
    for (const Case& c :
         {Case{false, 200, 360}, Case{false, 200, 480}, Case{true, 120, 360}, Case{true, 120, 480}}) {
        const PageModel page = makePage(PageLayout::zebra, 1280, 899, 1500, 41, c.browserLike);
        Document a = page.picture(0), b = page.picture(c.step);
        std::mt19937 noise(uint32_t(c.changingRows + c.step));
        for (Document* d : {&a, &b}) {
            for (int32_t y = 400; y < 400 + c.changingRows; ++y) {
                for (int32_t x = 0; x < d->width; ++x) d->row(y)[x * 4] = uint8_t(noise());
            }
        }
        for (int32_t hint : {2, 0}) {
            ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
            session.append(cutFrame(a, 0, page.viewport), hint, 0);
            const AppendResult r = session.append(cutFrame(b, 0, page.viewport), hint, 0);
            const bool placed = r.kind == int32_t(ScrollCaptureAppendKind::appended) ||
                                r.kind == int32_t(ScrollCaptureAppendKind::marginsAdjusted);
            if (placed && r.appendedHeight != c.step) {
                wrong += " (browser-like " + std::to_string(c.browserLike) + ", " +
                         std::to_string(c.changingRows) + " rows, step " + std::to_string(c.step) +
                         ", hint " + std::to_string(hint) + ": " + std::to_string(r.appendedHeight) + ")";
            }
        }
    }
    EXPECT_EQ(wrong, "") << "frames placed away from their step";
}

INSTANTIATE_TEST_SUITE_P(Scrolling, PageLayouts, ::testing::ValuesIn(smallWindowCases()));
INSTANTIATE_TEST_SUITE_P(FullHeight, PageLayouts, ::testing::ValuesIn(fullWindowCases()));

}  // namespace
}  // namespace tarnix::stitch
