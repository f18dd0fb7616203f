/*
 * Checks that textLayout hands out shared layouts from a cache that belongs to the calling thread,
 * and how that cache counts, charges and evicts entries. The fixture empties the thread's cache
 * before each test, which the exact counts depend on. Eviction order is tested on a small
 * BoundedCache of its own, where the limits are easy to reach.
 */
#include "annotation/text_layout_cache.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <thread>

#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using namespace CaptureAnnotationRenderer;

platform::TextAttributes attributes(platform::Color color = platform::Color::black(), double size = 20) {
    return {platform::Font::system(size), color, 0};
}

class TextLayoutCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { threadTextLayoutCache().clear(); }
};

TEST_F(TextLayoutCacheTest, SameStyledStringGivesTheSameLayout) {
    const TextLayout a = textLayout("hello", attributes());
    const TextLayout b = textLayout("hello", attributes());
    EXPECT_TRUE(a.isSameLayout(b));
    EXPECT_FALSE(a.isSameLayout(textLayout("hello", attributes(platform::Color::white()))));
    EXPECT_FALSE(a.isSameLayout(textLayout("hello", attributes(platform::Color::black(), 21))));
    EXPECT_FALSE(a.isSameLayout(makeTextLayout("hello", attributes()))) << "makeTextLayout never caches";
    // The plain, the white and the 21-point layout; the repeated request and makeTextLayout added
    // nothing.
    EXPECT_EQ(threadTextLayoutCache().count(), 3u);
}

TEST_F(TextLayoutCacheTest, EachThreadHasItsOwnLayouts) {
    const TextLayout here = textLayout("shared text", attributes());
    bool sameObject = true;
    size_t otherCount = 0;
    // Joining at once keeps the captured references valid and makes the results complete before
    // they are read.
    std::thread([&] {
        const TextLayout there = textLayout("shared text", attributes());
        sameObject = there.isSameLayout(here);
        otherCount = threadTextLayoutCache().count();
    }).join();
    EXPECT_FALSE(sameObject);
    EXPECT_EQ(otherCount, 1u);
    EXPECT_EQ(threadTextLayoutCache().count(), 1u);
}

TEST_F(TextLayoutCacheTest, CostsAndLimits) {
    EXPECT_EQ(textLayoutCost(""), 64u) << "an empty string costs as one character";
    // The cost is 64 for each UTF-16 unit: 3 * 64 = 192.
    EXPECT_EQ(textLayoutCost("abc"), 192u);
    EXPECT_EQ(textLayoutCost("汉字"), 128u) << "counted in UTF-16 units, not bytes";

    // Holding the first layout lets the later request for the same text be compared with it.
    const TextLayout first = textLayout("text 0", attributes());
    for (int i = 1; i < 65; ++i) textLayout("text " + std::to_string(i), attributes());
    EXPECT_EQ(threadTextLayoutCache().count(), kTextLayoutCacheCountLimit);
    EXPECT_FALSE(first.isSameLayout(textLayout("text 0", attributes())))
        << "the 65th text evicted the oldest";

    threadTextLayoutCache().clear();
    // 5000 characters cost 5000 * 64 = 320000, which is more than the cache accepts.
    const std::string huge(5000, 'x');
    const TextLayout big = textLayout(huge, attributes());
    EXPECT_EQ(big.text(), huge) << "returned even when too costly to keep";
    EXPECT_EQ(threadTextLayoutCache().count(), 0u);
    EXPECT_LE(threadTextLayoutCache().totalCost(), kTextLayoutCacheCostLimit);
}

TEST_F(TextLayoutCacheTest, LeastRecentlyUsedEntryLeavesFirst) {
    BoundedCache<int> cache(2, 100);
    cache.insert("a", 1, 10);
    cache.insert("b", 2, 10);
    // A successful find counts as use, so "b" is now the oldest and leaves when "c" exceeds the
    // limit of 2.
    ASSERT_NE(cache.find("a"), nullptr);
    cache.insert("c", 3, 10);
    EXPECT_NE(cache.find("a"), nullptr);
    EXPECT_EQ(cache.find("b"), nullptr);
    // The two entries held cost 20. Adding 95 gives 115, and dropping one still leaves 105, so
    // both must go.
    cache.insert("d", 4, 95);
    EXPECT_EQ(cache.count(), 1u) << "the cost limit evicts too";
    EXPECT_EQ(cache.totalCost(), 95u);
}

TEST_F(TextLayoutCacheTest, LinesBreakOnlyAtLineBreaks) {
    const std::string longLine(400, 'w');
    // "\r\n" counts as one break, otherwise there would be four lines.
    const TextLayout layout = textLayout(longLine + "\n" + longLine + "\r\n" + longLine, attributes());
    EXPECT_EQ(layout.lineCount(), 3u);
    EXPECT_NEAR(layout.usedRect().height(), 3 * layout.lineHeight(), 1e-9);
    EXPECT_GT(layout.usedRect().width(), 400 * 5.0);
}

}  // namespace
}  // namespace tarnix
