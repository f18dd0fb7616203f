#include "platform/x11/global_key_monitor.h"

#include <gtest/gtest.h>

#include "platform/x11/key_codes.h"

namespace tarnix::platform {
namespace {

namespace flag = modifier_flag;

// Core protocol modifier bits, as the server reports the keyboard state.
constexpr uint32_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kMod2 = 16, kMod4 = 64, kMod5 = 128;
constexpr uint32_t kA = 38, kReturn = 36, kF5 = 71, kControlL = 37;

struct Step {
    const char* name;
    uint32_t serverState;  // the state the server reported before the press
    uint32_t x11KeyCode;
    uint64_t expectedFlags;
};

// Each press takes the modifiers the server reported last, never ones the monitor rebuilt from
// the presses and releases it happened to see.
TEST(KeyPressTracker, PressesCarryTheServersModifierState) {
    const Step steps[] = {
        {"plain a", 0, kA, 0},
        {"Ctrl+a", kControl, kA, flag::command},
        {"a after Ctrl was let go unseen", 0, kA, 0},
        {"Ctrl+Alt+Return", kControl | kMod1, kReturn, flag::command | flag::option},
        {"Return after both were let go unseen", 0, kReturn, 0},
        {"F5", 0, kF5, 0},
        {"Super+Shift+a", kMod4 | kShift, kA, flag::control | flag::shift},
        {"Num Lock and AltGr are no shortcut modifiers", kMod2 | kMod5, kA, 0},
        {"Caps Lock", kLock, kA, flag::capsLock},
    };
    KeyPressTracker tracker;
    for (const Step& step : steps) {
        tracker.setModifierState(step.serverState);
        const auto press = tracker.keyPressed(step.x11KeyCode, false, virtualKeyFromX11(step.x11KeyCode));
        tracker.keyReleased(step.x11KeyCode);
        ASSERT_TRUE(press) << step.name;
        EXPECT_EQ(press->modifierFlags, step.expectedFlags) << step.name;
        EXPECT_FALSE(press->isARepeat) << step.name;
    }
}

TEST(KeyPressTracker, ModifierKeysAreNotPressesAndAHeldKeyRepeats) {
    KeyPressTracker tracker;
    tracker.setModifierState(kControl);
    EXPECT_EQ(tracker.keyPressed(kControlL, true, virtualKeyFromX11(kControlL)), std::nullopt);
    EXPECT_EQ(tracker.keyPressed(999, false, std::nullopt), std::nullopt);
    EXPECT_FALSE(tracker.keyPressed(kA, false, virtualKeyFromX11(kA))->isARepeat);
    EXPECT_TRUE(tracker.keyPressed(kA, false, virtualKeyFromX11(kA))->isARepeat);
    // A new start forgets the keys held and takes the state it is given.
    tracker.reset(0);
    const auto press = tracker.keyPressed(kA, false, virtualKeyFromX11(kA));
    EXPECT_FALSE(press->isARepeat);
    EXPECT_EQ(press->modifierFlags, 0u);
}

}  // namespace
}  // namespace tarnix::platform
