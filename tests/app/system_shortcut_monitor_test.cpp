/*
 * Drives a SystemShortcutMonitor with a fake key source, an in-memory settings store and a
 * predicate that names the application's own hot key. Key events go in through the onKeyDown
 * callback on the source, and the shortcuts the monitor lets through come back over
 * onShortcutPressed into a list the tests compare. Further tests check when the source runs, and
 * that a destroyed monitor no longer hears from it.
 */
#include "app/system_shortcut_monitor.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

namespace vk = platform::vk;
namespace flag = platform::modifier_flag;

class FakeSource final : public GlobalKeyEventSourcing {
  public:
    bool running = false, available = true;
    int starts = 0;
    bool isAvailable() const override { return available; }
    bool isRunning() const override { return running; }
    void start() override {
        ++starts;
        running = true;
    }
    void stop() override { running = false; }
};

// The monitor is declared last, so it is built after the store, the source and the hot key it uses
// and destroyed before them.
struct Fixture {
    test::MemoryPreferencesSettingsStore store;
    FakeSource source;
    std::vector<HotKeySettings> shown;
    HotKeySettings registered{vk::Grave, platform::hotkey_mask::command};
    // registered is read at each call, so a test can change the application's hot key after the
    // monitor exists.
    SystemShortcutMonitor monitor{store, source, [this](const HotKeySettings& k) { return k == registered; }};
    Fixture() {
        monitor.onShortcutPressed = [this](const HotKeySettings& k) { shown.push_back(k); };
    }
    void press(uint16_t key, uint64_t flags, bool repeat = false) { source.onKeyDown({key, flags, repeat}); }
};

TEST(SystemShortcutMonitor, ShowsShortcutsButNeverPlainTyping) {
    Fixture f;
    f.press(vk::A, 0);
    f.press(vk::A, flag::shift);
    f.press(vk::Return, 0);
    f.press(vk::C, flag::command);
    f.press(vk::K, flag::option | flag::shift);
    f.press(vk::Space, flag::control);
    f.press(vk::F5, 0);
    f.press(vk::Escape, 0);
    const std::vector<HotKeySettings> expected = {
        HotKeySettings::fromEvent(vk::C, flag::command),
        HotKeySettings::fromEvent(vk::K, flag::option | flag::shift),
        HotKeySettings::fromEvent(vk::Space, flag::control), HotKeySettings::fromEvent(vk::F5, 0),
        HotKeySettings::fromEvent(vk::Escape, 0)};
    EXPECT_EQ(f.shown, expected);
}

TEST(SystemShortcutMonitor, DropsRepeatsAndTheApplicationsOwnHotKeys) {
    Fixture f;
    f.press(vk::C, flag::command);
    f.press(vk::C, flag::command, true);
    f.press(vk::Grave, flag::command);
    EXPECT_EQ(f.shown.size(), 1u);
    // An empty hot key no longer equals Grave with command, so the press dropped above now counts
    // and the size goes from 1 to 2.
    f.registered = {};
    f.press(vk::Grave, flag::command);
    EXPECT_EQ(f.shown.size(), 2u);
}

TEST(SystemShortcutMonitor, RunsOnlyWithTheSettingOnAndTheSourceAvailable) {
    Fixture f;
    f.monitor.refresh();
    EXPECT_TRUE(f.source.running);
    f.monitor.refresh();
    EXPECT_TRUE(f.source.running);

    f.source.available = false;
    EXPECT_FALSE(f.monitor.canMonitorKeys());
    f.monitor.applySettings();
    EXPECT_FALSE(f.source.running);
    f.source.available = true;
    f.store.settings.showsSystemShortcutFeedback = false;
    f.monitor.refresh();
    EXPECT_FALSE(f.source.running);
}

TEST(SystemShortcutMonitor, NothingReachesAMonitorThatIsGone) {
    FakeSource source;
    test::MemoryPreferencesSettingsStore store;
    {
        SystemShortcutMonitor monitor(store, source, nullptr);
        monitor.onShortcutPressed = [](const HotKeySettings&) { FAIL(); };
    }
    // Calling an empty std::function throws, so a cleared callback is skipped; one still set must
    // not reach the handler that fails the test.
    if (source.onKeyDown) source.onKeyDown({vk::C, flag::command, false});
}

}  // namespace
}  // namespace tarnix
