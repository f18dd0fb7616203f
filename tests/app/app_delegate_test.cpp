#include "app/app_delegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app_test_support.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;

// Every per-user place of the process goes below one temporary folder, before the log store
// and the user defaults are first used.
class AppDelegateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home() = fs::temp_directory_path() / ("tarnix-delegate-" + std::to_string(::getpid()));
        fs::remove_all(home());
        ::setenv("XDG_STATE_HOME", (home() / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home() / "cache").c_str(), 1);
        ::setenv("TARNIX_CONFIG_HOME", (home() / "config" / "tarnix").c_str(), 1);
        test::ensureApplication();
    }
    static void TearDownTestSuite() { fs::remove_all(home()); }
    static fs::path& home() {
        static fs::path path;
        return path;
    }
    static std::string logText() {
        std::ifstream in(home() / "state" / "tarnix" / "logs" / "tarnix-current.jsonl");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(AppDelegateTest, TerminationBeforeTheLaunchTaskRanBuildsNothingAndLogsBothEvents) {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    delegate.applicationWillTerminate();
    test::processEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(delegate.hotKeyController(), nullptr);
    EXPECT_EQ(delegate.statusItemController(), nullptr);
    const std::string log = logText();
    EXPECT_NE(log.find("\"application_started\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"application_will_terminate\""), std::string::npos) << log;
}

TEST_F(AppDelegateTest, LaunchTaskBuildsTheControllersOnALaterTurn) {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.hotKeyController(), nullptr);
    test::processEvents(std::chrono::milliseconds(50));
    ASSERT_NE(delegate.hotKeyController(), nullptr);
    ASSERT_NE(delegate.statusItemController(), nullptr);
    // Without an X display (the offscreen platform) no hot key can be grabbed.
    for (HotKeyAction action : allHotKeyActions)
        EXPECT_FALSE(delegate.hotKeyController()->isRegistered(action));
    EXPECT_EQ(delegate.statusItemController()->menu().items.size(), 13u);
    delegate.applicationDidBecomeActive();
    delegate.applicationWillTerminate();
}

// A launch that fails part-way must not leave a process without tray icon and hot keys
// that says nothing: the failure is logged and the application is asked to end.
TEST_F(AppDelegateTest, AFailedLaunchIsLoggedAndEndsTheApplication) {
    AppDelegate delegate(
        []() -> std::unique_ptr<platform::StatusItem> { throw std::runtime_error("no tray"); });
    QEventLoop loop;
    int exitStatus = -1;
    QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(-2); });  // a bound, never reached when it works
    // Application::terminate(1) ends every running event loop of the main thread.
    exitStatus = loop.exec();
    EXPECT_EQ(delegate.statusItemController(), nullptr);
    delegate.applicationWillTerminate();
    const std::string log = logText();
    EXPECT_NE(log.find("\"application_launch_failed\""), std::string::npos) << log;
    EXPECT_NE(log.find("no tray"), std::string::npos) << log;
    EXPECT_EQ(exitStatus, 1);
}

}  // namespace
}  // namespace tarnix
