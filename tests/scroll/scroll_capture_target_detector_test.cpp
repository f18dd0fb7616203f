/*
 * Runs the scroll target detector against an in-memory accessibility tree. The fixture fills the
 * fake reader with numbered nodes, and detect() performs one whole search over a fixed selection
 * and waits on the event loop for its answer. The probe points and the choice among candidates are
 * checked through static functions; the other tests follow the full path from a hit, up through
 * its parents and their scroll bars, to a rectangle clipped to the selection. Nodes are stored in
 * root coordinates while selections and answers are in screen coordinates, so positions pass
 * through a vertical flip.
 */
#include "scroll/scroll_capture_target_detector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/x11/accessibility_reader_fake.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

using platform::AccessibilityReaderFake;
using platform::Rect;
using testing::runUntil;
using namespace std::chrono_literals;

// Screen space with the primary screen's top edge at y = 1000, one pixel a point: a screen
// rectangle (x, y, w, h) is the root rectangle (x, 1000 - y - h, w, h).
ScrollCaptureCoordinateSpace testSpace() {
    return {1000.0, {{0, 0}, 1}};
}
// The flip starts from maxY because a root rectangle is anchored at its top edge: screen (100,
// 300, 400, 100) ends at 400 and becomes root (100, 600, 400, 100).
Rect rootRect(const Rect& screen) {
    return Rect(screen.minX(), 1000 - screen.maxY(), screen.width(), screen.height());
}

using Node = AccessibilityReaderFake::Node;
Node child(std::optional<int> parent) {
    Node n;
    n.parent = parent;
    return n;
}
Node bar(double minimum, double maximum, double value, bool enabled) {
    Node n;
    n.minimum = minimum;
    n.maximum = maximum;
    n.value = value;
    n.enabled = enabled;
    return n;
}

class ScrollCaptureTargetDetectorTest : public ::testing::Test {
  protected:
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these are
    // members declared ahead of app_ and are destroyed after it.
    int argc_ = 1;
    char arg0_[40] = "scroll_capture_target_detector_test";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};
    std::shared_ptr<AccessibilityReaderFake> reader = std::make_shared<AccessibilityReaderFake>();
    const Rect selection{100, 300, 400, 400};

    // Node 1 is the application of process 42; node `id` a scrollable element over `screen`
    // with its scroll bar as node id + 100.
    void addScrollable(int id, std::optional<int> parent, const Rect& screen,
                       Node scrollBar = bar(0, 100, 10, true)) {
        Node n = child(parent);
        // The bar's number is derived from the element's, so element 3 takes 103 and no other node
        // of the test may use that number.
        n.verticalScrollBar = id + 100;
        n.position = platform::Point(screen.minX(), 1000 - screen.maxY());
        n.size = screen.size;
        reader->nodes[id] = n;
        reader->nodes[id + 100] = scrollBar;
    }
    void SetUp() override {
        reader->applications[42] = 1;
        reader->nodes[1] = child(std::nullopt);
    }
    std::optional<Rect> detect(double timeout = 0.7, bool cancelFirst = false) {
        ScrollCaptureTargetDetector detector(
            std::make_shared<AccessibilityScrollCaptureCandidateQuery>(reader), nullptr, timeout, &testSpace);
        auto task = detector.scrollableRegion(selection, 42);
        if (cancelFirst) task.cancel();
        // The detector is a local of this function, so the wait also keeps it alive until its task
        // has finished.
        EXPECT_TRUE(runUntil([&] { return task.isDone(); }));
        // A task that ended without a result and a search that found nothing both come out as
        // nullopt; callers cannot tell them apart.
        return task.result() ? *task.result() : std::nullopt;
    }
};

TEST_F(ScrollCaptureTargetDetectorTest, ProbePointsStartAtTheCentreAndRunRowByRowFromTheBottom) {
    // Columns and rows lie at 20, 50 and 80 percent of the sides. The centre comes first and is
    // left out of the middle row, which therefore holds just points 4 and 5.
    const auto points = ScrollCaptureTargetDetector::probePoints(Rect(0, 0, 100, 10));
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points[0], platform::Point(50, 5));
    EXPECT_EQ(points[1], platform::Point(20, 2));
    EXPECT_EQ(points[4], platform::Point(20, 5));
    EXPECT_EQ(points[5], platform::Point(80, 5));
    EXPECT_EQ(points[8], platform::Point(80, 8));
}

TEST_F(ScrollCaptureTargetDetectorTest, ChoosingAmongCandidates) {
    const Rect s(0, 0, 600, 400);
    using C = ScrollCaptureTargetCandidate;
    struct Case {
        const char* name;
        std::vector<C> candidates;
        std::optional<Rect> expected;
    };
    // The centre of s is (300, 200). 400 x 400 beats 200 x 400; 400 x 200 and 200 x 400 both cover
    // 80000, so height decides; of two 200 x 400 strips the one centred on x = 300 beats the one
    // on x = 100. In these three cases the winner has the later probe number, so probe order may
    // only settle what size and distance leave open.
    const std::vector<Case> cases = {
        {"too low", {C{1, Rect(0, 0, 600, 119), 0, 10, 0}}, std::nullopt},
        {"empty range", {C{1, Rect(0, 0, 600, 400), 5, 5, 0}}, std::nullopt},
        {"larger area wins",
         {C{1, Rect(0, 0, 200, 400), 0, 1, 0}, C{2, Rect(200, 0, 400, 400), 0, 1, 1}},
         Rect(200, 0, 400, 400)},
        {"equal area: taller wins",
         {C{1, Rect(0, 0, 400, 200), 0, 1, 0}, C{2, Rect(0, 0, 200, 400), 0, 1, 1}},
         Rect(0, 0, 200, 400)},
        {"equal size: nearer the centre wins",
         {C{1, Rect(0, 0, 200, 400), 0, 1, 0}, C{2, Rect(200, 0, 200, 400), 0, 1, 1}},
         Rect(200, 0, 200, 400)},
        {"identical: the earlier probe wins, then the first met",
         {C{1, Rect(0, 0, 600, 400), 0, 1, 3}, C{2, Rect(-5, 0, 610, 400), 0, 1, 3}},
         Rect(0, 0, 600, 400)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollCaptureTargetDetector::chooseRegion(c.candidates, s), c.expected) << c.name;
    }
}

TEST_F(ScrollCaptureTargetDetectorTest, FindsTheScrollableElementUnderTheSelectionAndClipsToIt) {
    // A page (node 3, scrollable) inside the window (node 2, not scrollable); the hit is a text node.
    addScrollable(3, 2, Rect(50, 350, 500, 300));
    reader->nodes[2] = child(1);
    reader->nodes[5] = child(3);
    // The hit area spans the whole selection, so whichever point is probed lands on node 5 and the
    // search has to climb to node 3.
    reader->hits.push_back({rootRect(Rect(0, 0, 2000, 2000)), 5});
    // The page covers x 50 to 550 and y 350 to 650, the selection x 100 to 500 and y 300 to 700;
    // the answer is their overlap.
    EXPECT_EQ(detect(), Rect(100, 350, 400, 300));
}

TEST_F(ScrollCaptureTargetDetectorTest, ScrollBarsThatCannotScrollMakeNoCandidate) {
    const std::vector<Node> bars = {
        bar(5, 5, 5, true),    // no range
        bar(0, 10, 5, false),  // disabled
        bar(0, 10, 11, true),  // value outside the range
    };
    for (const auto& b : bars) {
        addScrollable(3, 1, Rect(50, 350, 500, 300), b);
        // Assigned rather than appended, so each round starts with a single hit; addScrollable
        // likewise overwrites nodes 3 and 103.
        reader->hits = {{rootRect(Rect(0, 0, 2000, 2000)), 3}};
        EXPECT_EQ(detect(), std::nullopt);
    }
}

TEST_F(ScrollCaptureTargetDetectorTest, ALoopingParentChainEndsItsWalk) {
    // Nodes 5 and 6 name each other as parent and have no scroll bar, so the walk meets no
    // candidate and never reaches the application node.
    reader->nodes[5] = child(6);
    reader->nodes[6] = child(5);
    reader->hits.push_back({rootRect(Rect(0, 0, 2000, 2000)), 5});
    EXPECT_EQ(detect(), std::nullopt);
}

// A target that answers every accessibility call slowly, a timeout of zero, a cancelled caller:
// the deadline holds and the answer is none.
TEST_F(ScrollCaptureTargetDetectorTest, TheDeadlineAndCancellationGiveNone) {
    addScrollable(3, 1, Rect(50, 350, 500, 300));
    reader->hits.push_back({rootRect(Rect(0, 0, 2000, 2000)), 3});
    EXPECT_EQ(detect(0), std::nullopt);
    EXPECT_EQ(detect(0.7, true), std::nullopt);
    reader->delay = 60ms;
    EXPECT_EQ(detect(0.1), std::nullopt);
    reader->delay = 0ms;
    // The same tree yields a region once the delay is gone, so the empty answers above came from
    // the deadline and the cancellation, not from the setup.
    EXPECT_EQ(detect(), Rect(100, 350, 400, 300));
}

}  // namespace
}  // namespace tarnix
