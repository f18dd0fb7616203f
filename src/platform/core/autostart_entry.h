#pragma once
// The login item of the application on a freedesktop desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/tarnix.desktop (~/.config/autostart/tarnix.desktop), that starts
// the running binary (its absolute path) when the user logs in. The file is the only record:
// present and not hidden means enabled, written atomically.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnix::platform {

// Registration status, numbered as login-item services number them.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

struct LoginItemError {
    // Codes of the login-item service.
    static constexpr int kAlreadyRegistered = 12;
    static constexpr int kJobNotFound = 6;
    // The entry could not be written or removed (a folder without write permission, a full
    // disk); `message` says which file and why.
    static constexpr int kFileError = 1000;
    // The running binary's path is unknown or cannot be written into an entry.
    static constexpr int kExecutableUnavailable = 1001;

    int code = kFileError;
    std::string message;
    friend bool operator==(const LoginItemError&, const LoginItemError&) = default;
};

class AutostartEntry {
  public:
    // The standard entry for the running binary.
    AutostartEntry();
    // An entry file and the program it starts, for tests.
    AutostartEntry(std::filesystem::path entryFile, std::filesystem::path executable);

    LoginItemStatus status() const;
    // Writes the entry; kAlreadyRegistered when an enabled entry exists already.
    std::expected<void, LoginItemError> registerEntry();
    // Removes the entry; kJobNotFound when there is none.
    std::expected<void, LoginItemError> unregisterEntry();

    const std::filesystem::path& entryFile() const { return entryFile_; }
    // The entry's text for the program at `executable`; absent when the path cannot be
    // written into the Exec key (a line break in it, or a relative path).
    static std::optional<std::string> entryText(const std::filesystem::path& executable);

  private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::filesystem::path autostartDirectory();

}  // namespace tarnix::platform
