// The pure pieces of the scrolling-capture platform services, and the fakes other layers test with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/x11/accessibility_reader.h"
#include "platform/x11/accessibility_reader_fake.h"
#include "platform/x11/region_frame_stream.h"
#include "platform/x11/region_frame_stream_fake.h"
#include "platform/x11/scroll_event_source.h"
#include "platform/x11/scroll_event_source_fake.h"
#include "platform/x11/terminal_key_grab_fake.h"

namespace tarnix::platform {
namespace {

// The whole frame counts as visible here. The frame is in points measured from the bottom left,
// while root gives the same display in root pixels measured from the top left, so the two y values
// of a display can differ.
RegionFrameStreamDisplay display(Rect frame, double scale, PixelRect root) {
    Screen screen;
    screen.frame = frame;
    screen.visibleFrame = frame;
    screen.backingScaleFactor = scale;
    return {screen, root};
}

// Two displays side by side: a 1920x1080 primary at scale 1 and, to its right, a 1280x800 one at
// scale 2 whose top edge lies 280 points lower (its bottom aligned with the primary's).
std::vector<RegionFrameStreamDisplay> twoDisplays() {
    // In points both displays start at y 0, but in root pixels the second one starts at y 280,
    // since 1080 - 800 = 280. Its 1280x800 points cover 2560x1600 pixels at scale 2.
    return {display({0, 0, 1920, 1080}, 1, {0, 0, 1920, 1080}),
            display({1920, 0, 1280, 800}, 2, {1920, 280, 2560, 1600})};
}

// When error is set, only the failure is compared and clipped and root stay unused. Otherwise root
// gives both the expected place and the expected pixel width and height.
struct PlacementCase {
    const char* name;
    Rect region;
    std::optional<RegionFrameStreamError> error;
    Rect clipped;
    PixelRect root;
};

class RegionFrameStreamPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RegionFrameStreamPlacementTest, ChoosesClipsAndSizes) {
    const auto& c = GetParam();
    auto placement = placeRegionFrameStream(c.region, twoDisplays());
    // A failing row ends here, because a failed placement has no value to compare.
    if (c.error) {
        ASSERT_FALSE(placement);
        EXPECT_EQ(placement.error(), *c.error);
        return;
    }
    ASSERT_TRUE(placement) << describe(placement.error());
    EXPECT_EQ(placement->clippedRegion, c.clipped);
    EXPECT_EQ(placement->pointSize, c.clipped.size);
    EXPECT_EQ(placement->rootPixels, c.root);
    EXPECT_EQ(placement->pixelWidth, c.root.width);
    EXPECT_EQ(placement->pixelHeight, c.root.height);
}

// Root y is flipped inside the chosen display: for inside_primary it is 1080 - (80 + 200) = 800.
// Fractions grow outward to whole pixels: x from 10.5 to 110.7 becomes 10 to 111, 101 wide, and y
// from 1009.25 to 1059.75 becomes 1009 to 1060, 51 high. On the second display, points are doubled
// after the flip: (800 - 300) * 2 = 1000 below its top at 280, and 300x200 points give 600x400
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFrameStreamPlacementTest,
    ::testing::Values(
        PlacementCase{"inside_primary", {100, 80, 300, 200}, {}, {100, 80, 300, 200}, {100, 800, 300, 200}},
        PlacementCase{"negative_size_standardised",
                      {400, 280, -300, -200},
                      {},
                      {100, 80, 300, 200},
                      {100, 800, 300, 200}},
        PlacementCase{"fraction_rounds_up",
                      {10.5, 20.25, 100.2, 50.5},
                      {},
                      {10.5, 20.25, 100.2, 50.5},
                      {10, 1009, 101, 51}},
        // 100 points on the primary, 300 on the second: the second wins and clips.
        PlacementCase{"larger_part_wins_and_clips",
                      {1820, 100, 400, 200},
                      {},
                      {1920, 100, 300, 200},
                      {1920, 280 + 1000, 600, 400}},
        // Equal parts on both: the earlier display.
        PlacementCase{
            "tie_goes_to_earlier", {1820, 100, 200, 200}, {}, {1820, 100, 100, 200}, {1820, 780, 100, 200}},
        PlacementCase{"empty", {10, 10, 0, 50}, RegionFrameStreamError::emptySelection, {}, {}},
        PlacementCase{
            "not_finite", {std::nan(""), 10, 20, 50}, RegionFrameStreamError::emptySelection, {}, {}},
        PlacementCase{
            "off_every_display", {5000, 5000, 10, 10}, RegionFrameStreamError::displayNotFound, {}, {}},
        // Touches the primary only along its top edge: the display is found, nothing is left.
        PlacementCase{
            "edge_only", {10, 1080, 10, 10}, RegionFrameStreamError::selectionOutsideDisplay, {}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The region itself is valid, so the error can only come from the empty display list and must not
// be reported as an empty selection.
TEST(RegionFrameStreamPlacement, WithoutDisplaysNoneIsFound) {
    auto placement = placeRegionFrameStream({0, 0, 10, 10}, {});
    ASSERT_FALSE(placement);
    EXPECT_EQ(placement.error(), RegionFrameStreamError::displayNotFound);
}

TEST(RegionFrameStreamFake, DeliversPushedFramesInOrderOffTheCallersThreadAndStopsOnDestruction) {
    RegionFrameStreamFakeFeed feed;
    std::mutex mutex;
    std::vector<int> widths;
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    auto stream = feed.starter()({0, 0, 40, 30},
                                 [&](Image frame) {
                                     if (std::this_thread::get_id() == caller) onCallerThread = true;
                                     // Frames arrive on another thread, so the handler takes the
                                     // lock before it touches widths.
                                     std::lock_guard lock(mutex);
                                     widths.push_back(frame.pixelWidth());
                                 },
                                 {});
    ASSERT_TRUE(stream);
    // The widths are out of numeric order, so the later comparison shows that frames keep the
    // order in which they were pushed.
    for (int w : {3, 1, 2}) EXPECT_TRUE(feed.push(*Image::create(w, 1)));
    // The vector is read below without the lock, so drain has to return only after the pushed
    // frames have been handled.
    feed.drain();
    EXPECT_EQ(widths, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ((*stream)->framesDelivered(), 3u);
    EXPECT_FALSE(onCallerThread);
    EXPECT_EQ((*stream)->region(), Rect(0, 0, 40, 30));
    // This resets the pointer inside the result, which destroys the stream itself. From then on a
    // push is refused and the handler must not run, so widths stays at three entries.
    stream->reset();
    EXPECT_FALSE(feed.isStreaming());
    EXPECT_FALSE(feed.push(*Image::create(5, 1)));
    EXPECT_EQ(widths.size(), 3u);
}

TEST(RegionFrameStreamFake, StartsFailAsSetAndAreRecorded) {
    RegionFrameStreamFakeFeed feed;
    auto start = feed.starter();
    // A failure set on the feed also applies to a starter obtained before it was set, and it stays
    // until it is cleared with nullopt.
    feed.setFailure(RegionFrameStreamError::startFailed);
    auto failed = start({0, 0, 10, 10}, [](Image) {}, {.maximumFramesPerSecond = 5});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), RegionFrameStreamError::startFailed);
    feed.setFailure(std::nullopt);
    // With the set failure cleared, the zero width alone must make this start fail, so the fake
    // checks the selection too.
    EXPECT_EQ(start({0, 0, 0, 10}, [](Image) {}, {}).error(), RegionFrameStreamError::emptySelection);
    EXPECT_TRUE(start({0, 0, 10, 10}, [](Image) {}, {}));
    // Failed starts count as well: one with the set failure, one with the empty selection and one
    // that succeeded. The options at the front are those of the first start, recorded although it
    // failed.
    EXPECT_EQ(feed.startCount(), 3);
    EXPECT_EQ(feed.startedOptions().front().maximumFramesPerSecond, 5);
}

TEST(ScrollEventRecordMapping, WheelButtonsAreLinesAndValuatorsArePreciseWithTheSystemsSign) {
    // Button 4 is one line up with a positive sign and button 5 one line down with a negative one;
    // both are marked as not precise. Other buttons give no record.
    EXPECT_EQ(scrollRecordForWheelButton(4), (ScrollEventRecord{1, false}));
    EXPECT_EQ(scrollRecordForWheelButton(5), (ScrollEventRecord{-1, false}));
    for (int other : {1, 2, 3, 6, 7, 8}) EXPECT_FALSE(scrollRecordForWheelButton(other)) << other;

    struct Case {
        double delta, increment;
        std::optional<ScrollEventRecord> record;
    };
    // The expected delta is -delta / increment * kScrollPointsPerLine, so a negative increment
    // turns the sign round. The row -1 over 120 has a literal result: 1/120 of a line is 0.2 only
    // if a line is 24 points, so changing that constant breaks this row. A zero delta, a zero
    // increment or a value that is not finite gives no record.
    const Case cases[] = {
        {15, 15, ScrollEventRecord{-kScrollPointsPerLine, true}},       // one line toward the end
        {-7.5, 15, ScrollEventRecord{kScrollPointsPerLine / 2, true}},  // half a line back
        {-1, 120, ScrollEventRecord{0.2, true}},
        {15, -15, ScrollEventRecord{kScrollPointsPerLine, true}},  // inverted axis
        {0, 15, std::nullopt},
        {3, 0, std::nullopt},
        {std::nan(""), 15, std::nullopt},
        {3, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto record = scrollRecordForValuator(c.delta, c.increment);
        // This must be an ASSERT, since the comparisons below read both optionals; rows that
        // expect none stop after it.
        ASSERT_EQ(record.has_value(), c.record.has_value()) << c.delta << "/" << c.increment;
        if (record) {
            EXPECT_DOUBLE_EQ(record->deltaY, c.record->deltaY);
            EXPECT_TRUE(record->hasPreciseScrollingDeltas);
        }
    }
}

TEST(ScrollCaptureFakes, DeliverOnlyWhileRunningAndKeepTheFirstHandler) {
    ScrollEventSourceFake scrolls;
    std::vector<double> seen;
    EXPECT_FALSE(scrolls.scroll({1, false}));
    EXPECT_TRUE(scrolls.start([&](ScrollEventRecord r) { seen.push_back(r.deltaY); }));
    // A second start while running reports success but does not replace the handler, so 99 must
    // never show up in seen.
    EXPECT_TRUE(scrolls.start([&](ScrollEventRecord) { seen.push_back(99); }));
    EXPECT_TRUE(scrolls.scroll({-2, true}));
    scrolls.stop();
    EXPECT_FALSE(scrolls.scroll({1, false}));
    EXPECT_EQ(seen, (std::vector<double>{-2}));

    TerminalKeyGrabFake keys;
    std::vector<int> codes;
    // A start that fails must leave the grab inactive, so the press of 36 is refused and codes
    // ends up holding only 53.
    keys.startResult = false;
    EXPECT_FALSE(keys.start([&](TerminalKeyPress k) { codes.push_back(k.keyCode); }));
    EXPECT_FALSE(keys.press({36, false}));
    keys.startResult = true;
    EXPECT_TRUE(keys.start([&](TerminalKeyPress k) { codes.push_back(k.keyCode); }));
    EXPECT_TRUE(keys.press({53, false}));
    keys.stop();
    EXPECT_FALSE(keys.isActive());
    EXPECT_EQ(codes, (std::vector<int>{53}));
}

TEST(AccessibilityReaderFake, WalksATreeByPointAndParent) {
    AccessibilityReaderFake reader;
    // Process 42 maps to node 1, the root of a small tree: node 2 is its child and has node 3 as a
    // child and node 4 as its scroll bar. Nodes refer to one another by these numbers.
    reader.applications[42] = 1;
    reader.nodes[1] = {};
    auto& scrollArea = reader.nodes[2];
    scrollArea.parent = 1;
    scrollArea.verticalScrollBar = 4;
    scrollArea.position = Point(10, 20);
    scrollArea.size = Size(300, 400);
    reader.nodes[3].parent = 2;
    auto& bar = reader.nodes[4];
    bar.minimum = 0;
    bar.maximum = 100;
    bar.value = 30;
    bar.enabled = true;
    // The hit area equals the scroll area's rectangle but answers with node 3, so a caller has to
    // climb to the parent to reach the scroll area. The point (50, 50) lies inside x 10 to 310 and
    // y 20 to 420, while (5, 5) lies outside.
    reader.hits = {{{10, 20, 300, 400}, 3}};

    auto app = reader.applicationElement(42);
    ASSERT_TRUE(app);
    EXPECT_FALSE(reader.applicationElement(7));
    auto hit = reader.elementAtPoint(*app, {50, 50});
    ASSERT_TRUE(hit);
    EXPECT_FALSE(reader.elementAtPoint(*app, {5, 5}));
    auto scrolled = reader.parent(*hit);
    ASSERT_TRUE(scrolled);
    // Elements compare by the node they stand for, so one made afresh for node 2 equals the one
    // reached through parent, and their hashes must agree as well.
    EXPECT_EQ(*scrolled, AccessibilityReaderFake::element(2));
    EXPECT_NE(*scrolled, *hit);
    EXPECT_EQ(reader.hash(*scrolled), reader.hash(AccessibilityReaderFake::element(2)));
    auto found = reader.verticalScrollBar(*scrolled);
    ASSERT_TRUE(found);
    EXPECT_EQ(reader.maximumValue(*found), 100);
    EXPECT_EQ(reader.isEnabled(*found), true);
    EXPECT_EQ(reader.position(*scrolled), Point(10, 20));
    // Node 4 was given no size, and an attribute that was not set reads as none, not as zero.
    EXPECT_FALSE(reader.size(*found));
}

TEST(AccessibilityReader, WithoutAnAccessibilityBusEveryAnswerIsNone) {
    // The variables have to go before the reader is created, so that it finds no bus address in
    // them. They are not restored, so tests run later in the same process do not see them either.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
    auto reader = AccessibilityReader::create();
    EXPECT_FALSE(reader->applicationElement(getpid()));
    // An element of another reader is no element of this one.
    const AccessibleElement foreign = AccessibilityReaderFake::element(1);
    EXPECT_FALSE(reader->setMessagingTimeout(foreign, 0.15));
    EXPECT_FALSE(reader->elementAtPoint(foreign, {10, 10}));
    EXPECT_FALSE(reader->parent(foreign));
    EXPECT_FALSE(reader->verticalScrollBar(foreign));
    EXPECT_FALSE(reader->currentValue(foreign));
    EXPECT_FALSE(reader->isEnabled(foreign));
    EXPECT_FALSE(reader->position(foreign));
}

TEST(RootPixelMapping, ConvertsBetweenRootPixelsAndTheTopLeftSpace) {
    // Root pixels are origin plus points times scale: 100 + 10 * 2 = 120 and 50 + 20 * 2 = 90. The
    // way back subtracts the origin before dividing, and a size is only divided, because the
    // origin does not apply to it.
    const RootPixelMapping mapping{Point(100, 50), 2};
    EXPECT_EQ(mapping.rootPixelsFromTopLeft({10, 20}), Point(120, 90));
    EXPECT_EQ(mapping.topLeftFromRootPixels({120, 90}), Point(10, 20));
    EXPECT_EQ(mapping.sizeFromPixels({300, 200}), Size(150, 100));
}

}  // namespace
}  // namespace tarnix::platform
