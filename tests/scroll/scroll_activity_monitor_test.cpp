/*
 * Checks how raw scroll and key records become capture activity and commands, and how the monitor
 * delivers them. The registrar gets two factories, one for the scroll source and one for the key
 * grab, and the fixture keeps a pointer to each fake so that a test can feed it events. Events
 * pass from the fake through the monitor to the handlers on a later turn of the event loop, so
 * tests wait with runUntil. A refused key grab does not stop the scrolls and is tried again until
 * it succeeds or the monitor stops.
 */
#include "scroll/scroll_activity_monitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/x11/scroll_event_source_fake.h"
#include "platform/x11/terminal_key_grab_fake.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

using Dir = ScrollCaptureDirection;
using testing::runUntil;

TEST(ScrollActivityTest, DirectionsAndDistancesOfScrollsAndCommandsOfKeys) {
    struct ScrollCase {
        platform::ScrollEventRecord record;
        ScrollCaptureScrollActivity expected;
    };
    // When the flag is true the delta is the distance itself, 3.5. When it is false the delta
    // counts steps of 24, so -2 gives 48. The sign only sets the direction, and the third field is
    // the opposite direction. A zero delta has neither.
    const std::vector<ScrollCase> scrolls = {
        {{3.5, true}, {Dir::down, 3.5, Dir::up}},
        {{1, false}, {Dir::down, 24, Dir::up}},
        {{-2, false}, {Dir::up, 48, Dir::down}},
        {{0, false}, {Dir::none, 0, Dir::none}},
    };
    for (const auto& c : scrolls) EXPECT_EQ(scrollActivity(c.record), c.expected) << c.record.deltaY;

    using C = ScrollCaptureTerminalCommand;
    EXPECT_EQ(terminalCommand({36, false}), C::finish);
    EXPECT_EQ(terminalCommand({76, false}), C::finish);
    EXPECT_EQ(terminalCommand({53, false}), C::cancel);
    // The second field turns a key that would otherwise cancel into no command at all.
    EXPECT_EQ(terminalCommand({53, true}), std::nullopt);
    EXPECT_EQ(terminalCommand({49, false}), std::nullopt);
}

class ScrollActivityMonitorTest : public ::testing::Test {
  protected:
    // QCoreApplication keeps references to argc and argv, so they are members declared before it:
    // they are built first and destroyed last.
    int argc_ = 1;
    char arg0_[32] = "scroll_activity_monitor_test";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};
    // These point at the fakes made last. The factories hand ownership to their caller, so the
    // pointers are null until a factory has run and must not be deleted here.
    platform::ScrollEventSourceFake* source = nullptr;
    platform::TerminalKeyGrabFake* grab = nullptr;
    // Read when the factory makes a grab, so a test sets it before starting the monitor. Later
    // changes go through the startResult of the grab itself.
    bool grabSucceeds = true;
    std::vector<std::string> lines;
    std::shared_ptr<PlatformScrollEventMonitorRegistrar> registrar =
        std::make_shared<PlatformScrollEventMonitorRegistrar>(
            [this] {
                auto s = std::make_unique<platform::ScrollEventSourceFake>();
                source = s.get();
                return s;
            },
            [this] {
                auto g = std::make_unique<platform::TerminalKeyGrabFake>();
                g->startResult = grabSucceeds;
                grab = g.get();
                return g;
            });
};

TEST_F(ScrollActivityMonitorTest, DeliversScrollsAndKeysAsLaterTasksAndReleasesTheKeysOnStop) {
    ScrollActivityMonitor monitor(registrar, [this](const std::string& l) { lines.push_back(l); });
    std::vector<ScrollCaptureScrollActivity> scrolls;
    std::vector<ScrollCaptureTerminalCommand> keys;
    monitor.start([&](ScrollCaptureScrollActivity a) { scrolls.push_back(a); },
                  [&](ScrollCaptureTerminalCommand c) { keys.push_back(c); });
    // Starting while already running changes nothing: the first handlers stay and the source is
    // not started again.
    monitor.start([](ScrollCaptureScrollActivity) { FAIL() << "second handlers used"; },
                  [](ScrollCaptureTerminalCommand) { FAIL() << "second handlers used"; });
    EXPECT_EQ(source->startCount, 1);
    ASSERT_TRUE(grab->isActive());

    source->scroll({0, false});  // a zero delta still reaches the session
    grab->press({36, false});
    // This press maps to no command, so only one key arrives below.
    grab->press({53, true});
    EXPECT_TRUE(scrolls.empty());  // not inside the platform's handler
    ASSERT_TRUE(runUntil([&] { return scrolls.size() == 1 && keys.size() == 1; }));
    EXPECT_EQ(scrolls[0], ScrollCaptureScrollActivity{});
    EXPECT_EQ(keys[0], ScrollCaptureTerminalCommand::finish);

    monitor.stop();
    EXPECT_FALSE(grab->isActive());
    EXPECT_FALSE(source->isRunning());
    // A stopped monitor can be started again, and it takes the keys again.
    monitor.start([&](ScrollCaptureScrollActivity a) { scrolls.push_back(a); },
                  [&](ScrollCaptureTerminalCommand c) { keys.push_back(c); });
    EXPECT_TRUE(grab->isActive());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ScrollActivityMonitorTest, AKeyGrabTheServerRefusesIsLoggedAndScrollsStillArrive) {
    grabSucceeds = false;
    ScrollActivityMonitor monitor(registrar, [this](const std::string& l) { lines.push_back(l); });
    int scrolls = 0;
    monitor.start([&](ScrollCaptureScrollActivity) { ++scrolls; }, [](ScrollCaptureTerminalCommand) {});
    // Must be an ASSERT, as the next line reads the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("toolbar controls remain available"), std::string::npos);
    source->scroll({-1, false});
    EXPECT_TRUE(runUntil([&] { return scrolls == 1; }));
}

TEST_F(ScrollActivityMonitorTest, ARefusedKeyGrabIsTakenOnceTheOtherClientLetsGoUntilTheMonitorStops) {
    // Another client holds one of the keys as the capture starts (a hot-key program trying the
    // same key, for a moment): the keys are taken as soon as it lets go, not left for good.
    grabSucceeds = false;
    // A pause of one millisecond between tries keeps the test short.
    ScrollActivityMonitor monitor(
        registrar, [this](const std::string& l) { lines.push_back(l); }, std::chrono::milliseconds(1));
    std::vector<ScrollCaptureTerminalCommand> keys;
    monitor.start([](ScrollCaptureScrollActivity) {},
                  [&](ScrollCaptureTerminalCommand c) { keys.push_back(c); });
    ASSERT_FALSE(grab->isActive());
    EXPECT_FALSE(monitor.holdsTerminalKeys());
    // The first start counts as one, so three means at least two further tries.
    ASSERT_TRUE(runUntil([&] { return grab->startCount >= 3; }));  // still refused: tried again
    EXPECT_FALSE(grab->isActive());

    grab->startResult = true;
    ASSERT_TRUE(runUntil([&] { return grab->isActive(); }));
    EXPECT_TRUE(monitor.holdsTerminalKeys());
    grab->press({36, false});
    ASSERT_TRUE(runUntil([&] { return keys.size() == 1; }));
    EXPECT_EQ(keys[0], ScrollCaptureTerminalCommand::finish);
    EXPECT_EQ(lines.size(), 1u);  // the refusal is logged once, not on every try

    // Stopped while refused: no later try takes the keys.
    monitor.stop();
    grab->startResult = false;
    monitor.start([](ScrollCaptureScrollActivity) {}, [](ScrollCaptureTerminalCommand) {});
    monitor.stop();
    // Count the tries only after stop(), then let the grab succeed: a try still pending would now
    // raise the count and take the keys.
    const int tries = grab->startCount;
    grab->startResult = true;
    // The condition is never true, so this runs the loop for the full 50 milliseconds, time for
    // many tries at the one millisecond pause.
    runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(grab->startCount, tries);
    EXPECT_FALSE(grab->isActive());
}

}  // namespace
}  // namespace tarnix
