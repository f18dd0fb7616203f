/*
 * Tests switching launch at login on and off, first against a service held in memory and then
 * against real autostart files in temporary folders. The manager looks at the service's status to
 * decide whether a call is needed, then turns the service's error into success, a known failure or
 * the unchanged error. The fake's status and failure are set before setEnabled(), and its counters
 * show whether the service was reached. The file tests go through the system service and check the
 * desktop entry itself.
 */
#include "app/launch_at_login_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnix {
namespace {

class FakeService final : public SystemLaunchAtLoginServicing {
  public:
    LaunchAtLoginStatus current = LaunchAtLoginStatus::notRegistered;
    // While set, both registerItem() and unregisterItem() fail with it and leave current as it
    // was.
    std::optional<LaunchAtLoginServiceError> failure;
    int registerCalls = 0;
    int unregisterCalls = 0;

    LaunchAtLoginStatus status() override { return current; }
    std::expected<void, LaunchAtLoginServiceError> registerItem() override {
        // Counted before the failure check, so a refused attempt still shows up as a call.
        ++registerCalls;
        if (failure) return std::unexpected(*failure);
        current = LaunchAtLoginStatus::enabled;
        return {};
    }
    std::expected<void, LaunchAtLoginServiceError> unregisterItem() override {
        ++unregisterCalls;
        if (failure) return std::unexpected(*failure);
        current = LaunchAtLoginStatus::notRegistered;
        return {};
    }
};

struct Fixture {
    FakeService* service;
    LaunchAtLoginManager manager;
    Fixture() : Fixture(std::make_unique<FakeService>()) {}
    // The pointer is taken before the service is moved into the manager. This depends on service
    // being declared before manager: members are initialised in declaration order, and the other
    // way round s.get() would yield null.
    explicit Fixture(std::unique_ptr<FakeService> s) : service(s.get()), manager(std::move(s)) {}
};

TEST(LaunchAtLoginManager, EnablingCallsTheServiceOnlyWhenNotEnabled) {
    Fixture f;
    f.service->current = LaunchAtLoginStatus::enabled;
    EXPECT_TRUE(f.manager.setEnabled(true));
    EXPECT_EQ(f.service->registerCalls, 0);

    // Awaiting approval does not count as enabled, so registration is tried once more; code 11
    // then comes back as requiresApproval instead of the raw error.
    f.service->current = LaunchAtLoginStatus::requiresApproval;
    f.service->failure = LaunchAtLoginServiceError{11, "denied"};
    auto denied = f.manager.setEnabled(true);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(), LaunchAtLoginFailure(LaunchAtLoginOperationError::requiresApproval));
    EXPECT_EQ(f.service->registerCalls, 1);
}

TEST(LaunchAtLoginManager, DisablingUnregistersOnlyWhenEnabledOrAwaitingApproval) {
    // Expected number of unregister calls by status. With nothing registered or found, disabling
    // succeeds without touching the service.
    const std::pair<LaunchAtLoginStatus, int> cases[] = {{LaunchAtLoginStatus::enabled, 1},
                                                         {LaunchAtLoginStatus::requiresApproval, 1},
                                                         {LaunchAtLoginStatus::notRegistered, 0},
                                                         {LaunchAtLoginStatus::notFound, 0}};
    for (auto [status, calls] : cases) {
        Fixture f;
        f.service->current = status;
        EXPECT_TRUE(f.manager.setEnabled(false));
        EXPECT_EQ(f.service->unregisterCalls, calls) << static_cast<int>(status);
    }
}

TEST(LaunchAtLoginManager, ToleratesAlreadyRegisteredAndNotFoundAnswers) {
    Fixture f;
    // Code 12 answers an attempt to enable what is already registered. The wanted state holds, so
    // the manager reports success.
    f.service->failure = LaunchAtLoginServiceError{12, "already"};
    EXPECT_TRUE(f.manager.setEnabled(true));
    // The status must be enabled here, otherwise the manager would skip the service and code 6
    // would never be returned.
    f.service->current = LaunchAtLoginStatus::enabled;
    f.service->failure = LaunchAtLoginServiceError{6, "not found"};
    EXPECT_TRUE(f.manager.setEnabled(false));
}

TEST(LaunchAtLoginManager, MapsTheThreeKnownCodesAndPassesOthersUnchanged) {
    // The description is empty in these three, which shows that the mapping goes by the code
    // alone.
    EXPECT_EQ(mappedLaunchAtLoginFailure({3, ""}),
              LaunchAtLoginFailure(LaunchAtLoginOperationError::invalidSignature));
    EXPECT_EQ(mappedLaunchAtLoginFailure({7, ""}),
              LaunchAtLoginFailure(LaunchAtLoginOperationError::serviceUnavailable));
    EXPECT_EQ(mappedLaunchAtLoginFailure({11, ""}),
              LaunchAtLoginFailure(LaunchAtLoginOperationError::requiresApproval));
    // A code outside the mapping keeps both number and text, and the text becomes the message as
    // it is, so the user sees the real cause.
    const LaunchAtLoginServiceError other{1000, "cannot write /x: Permission denied"};
    EXPECT_EQ(mappedLaunchAtLoginFailure(other), LaunchAtLoginFailure(other));
    EXPECT_EQ(launchAtLoginErrorMessage(LaunchAtLoginFailure(other), AppLanguage::english),
              other.description);
    EXPECT_EQ(launchAtLoginErrorMessage(LaunchAtLoginOperationError::requiresApproval, AppLanguage::english),
              "Allow Tarnix in your desktop's startup applications to finish enabling this option.");
    EXPECT_EQ(launchAtLoginErrorMessage(LaunchAtLoginOperationError::serviceUnavailable, AppLanguage::zhHans),
              "暂时无法访问自启动文件夹，请重新启动 Tarnix 后重试。");
}

TEST(LaunchAtLoginManager, SwitchesTheAutostartEntryOnAndOff) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tarnix-login-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path entry = dir / "autostart" / "tarnix.desktop";
    // The program path is only written into the entry and never started, so it need not exist.
    LaunchAtLoginManager manager(std::make_unique<SystemLaunchAtLoginService>(
        platform::AutostartEntry(entry, "/opt/tarnix/bin/tarnix")));
    EXPECT_EQ(manager.status(), LaunchAtLoginStatus::notRegistered);
    ASSERT_TRUE(manager.setEnabled(true));
    EXPECT_EQ(manager.status(), LaunchAtLoginStatus::enabled);
    EXPECT_TRUE(fs::exists(entry));
    // Enabling twice is no error even though the entry is already there.
    EXPECT_TRUE(manager.setEnabled(true));
    ASSERT_TRUE(manager.setEnabled(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(manager.status(), LaunchAtLoginStatus::notRegistered);

    // A folder without write permission: the service's own error reaches the caller.
    if (::geteuid() != 0) {
        fs::create_directories(entry.parent_path());
        // Read and execute let the folder be listed and entered, but no file can be created in it.
        fs::permissions(entry.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        auto failed = manager.setEnabled(true);
        ASSERT_FALSE(failed);
        ASSERT_TRUE(std::holds_alternative<LaunchAtLoginServiceError>(failed.error()));
        // Write permission has to return before the cleanup below, which could not delete an entry
        // from a read-only folder.
        fs::permissions(entry.parent_path(), fs::perms::owner_all);
    }
    fs::remove_all(dir);
}

TEST(LaunchAtLoginManager, StandardEntryStartsTheRunningBinaryFromTheAutostartFolder) {
    namespace fs = std::filesystem;
    const fs::path config = fs::temp_directory_path() / ("tarnix-xdg-" + std::to_string(::getpid()));
    fs::remove_all(config);
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv() may invalidate the pointer from getenv(). Afterwards previous serves
    // only as a flag that tells a variable that was unset from one that was set but empty.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        // Created after XDG_CONFIG_HOME has been redirected, so the default service works in the
        // temporary folder and not in the user's real autostart folder.
        LaunchAtLoginManager manager(std::make_unique<SystemLaunchAtLoginService>());
        ASSERT_TRUE(manager.setEnabled(true));
        std::ifstream in(config / "autostart" / "tarnix.desktop");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The link /proc/self/exe resolves to the running test binary. The quotes are part of the
        // expectation: they keep a path with spaces together as one argument.
        EXPECT_NE(text.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\"\n"),
                  std::string::npos)
            << text;
        ASSERT_TRUE(manager.setEnabled(false));
        EXPECT_FALSE(fs::exists(config / "autostart" / "tarnix.desktop"));
    }
    // Put back so that later tests in this process see the environment they started with.
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(config);
}

}  // namespace
}  // namespace tarnix
