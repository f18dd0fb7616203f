#include "platform/x11/screen_grabber_repaint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <vector>

namespace tarnix::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// After windows of ours were unmapped, a grab waits the rest of the settle time only where
// another client's window lies under what they uncovered, inside the grabbed rectangle.
TEST(RepaintWait, WaitsOnlyForOtherClientsUnderRecentlyUnmappedWindows) {
    const auto now = Clock::now();
    const PixelRect screen{0, 0, 2560, 1440};
    const PixelRect overlay{0, 0, 2560, 1440};
    const PixelRect editor{300, 200, 800, 600};
    const PixelRect bubble{2200, 1300, 300, 100};  // over the root only
    struct Case {
        const char* name;
        std::vector<UnmappedOwnWindow> unmapped;
        std::vector<PixelRect> others;
        PixelRect grabbed;
        std::chrono::milliseconds expected;
    };
    const std::vector<Case> cases{
        {"nothing unmapped", {}, {editor}, screen, 0ms},
        {"unmapped just now over a window", {{overlay, now}}, {editor}, screen, 80ms},
        {"the rest of the settle time", {{overlay, now - 30ms}}, {editor}, screen, 50ms},
        {"part of a millisecond left rounds up", {{overlay, now - 79ms - 500us}}, {editor}, screen, 1ms},
        {"settled already", {{overlay, now - 80ms}}, {editor}, screen, 0ms},
        {"long ago", {{overlay, now - 5s}}, {editor}, screen, 0ms},
        {"only the root under it", {{bubble, now - 10ms}}, {editor}, screen, 0ms},
        {"no other window at all", {{overlay, now}}, {}, screen, 0ms},
        {"grabbed elsewhere", {{overlay, now}}, {editor}, {1500, 1000, 100, 100}, 0ms},
        {"the window lies beside the grabbed part", {{overlay, now}}, {editor}, {1200, 200, 400, 400}, 0ms},
        {"windows only touching", {{{0, 0, 300, 1440}, now}}, {editor}, screen, 0ms},
        {"the latest unmap over a window counts",
         {{overlay, now - 70ms}, {editor, now - 20ms}, {bubble, now}},
         {editor},
         screen,
         60ms},
        {"a clock behind the unmap waits no more than the settle time",
         {{overlay, now + 1s}},
         {editor},
         screen,
         80ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repaintWait(c.unmapped, c.others, c.grabbed, now, 80ms), c.expected) << c.name;
}

// The watcher remembers where (frame, one pixel around) and when this process's top-level
// windows were hidden, for the settle time; child widgets hidden are not windows unmapped.
TEST(OwnWindowHideWatcher, RemembersHiddenTopLevelWindowsForTheSettleTime) {
    static int argc = 1;
    static char name[] = "screen_grabber_repaint_test";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    OwnWindowHideWatcher watcher(80ms);
    QWidget window;
    window.setGeometry(100, 50, 300, 200);
    QWidget child(&window);
    child.setGeometry(10, 10, 50, 50);
    window.show();
    child.hide();
    EXPECT_TRUE(watcher.recent(Clock::now()).empty());

    const QRect frame = window.frameGeometry();  // the offscreen platform draws a frame too
    const auto before = Clock::now();
    window.hide();
    const auto after = Clock::now();
    const auto hidden = watcher.recent(after);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].area,
              (PixelRect{frame.x() - 1, frame.y() - 1, frame.width() + 3, frame.height() + 3}));
    EXPECT_GE(hidden[0].at, before);
    EXPECT_LE(hidden[0].at, after);
    EXPECT_EQ(watcher.recent(hidden[0].at + 79ms).size(), 1u);
    EXPECT_TRUE(watcher.recent(hidden[0].at + 80ms).empty());
}

}  // namespace
}  // namespace tarnix::platform
