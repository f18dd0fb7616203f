/*
 * Turns starting at login on and off by writing, inspecting and deleting a single desktop entry
 * file. Registering checks the current status, builds the text from the executable path, creates
 * the folder and then writes the file. No state is cached, so each call sees changes made to the
 * file by other programs.
 */
#include "platform/core/autostart_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/paths.h"

namespace tarnix::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "tarnix.desktop";

// The link names the binary of this process. On failure the path is empty, which entryText()
// refuses, so registering then ends in kExecutableUnavailable.
fs::path runningExecutable() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

// The Exec value of a program path: quoted as one argument (", `, $ and \ escaped inside
// the quotes), '%' doubled for the field codes, then every backslash doubled again for the
// string escapes of the entry format.
std::string execValue(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // This second pass must follow the quoting, since readers undo the two layers in reverse. For
    // /opt/a$b the first pass gives "/opt/a\$b" and this one "/opt/a\\$b"; a backslash in the path
    // ends up as four.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Lines are compared whole, without trimming or regard to their section. A file that cannot be
// opened yields no lines and counts as not hidden.
bool entryIsHidden(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return true;
    }
    return false;
}

}  // namespace

fs::path autostartDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls through to the home folder.
    if (config && *config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
    return homeDirectory() / ".config" / "autostart";
}

AutostartEntry::AutostartEntry() : AutostartEntry(autostartDirectory() / kEntryName, runningExecutable()) {}

AutostartEntry::AutostartEntry(fs::path entryFile, fs::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

std::optional<std::string> AutostartEntry::entryText(const fs::path& executable) {
    const std::string path = executable.string();
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own.
    if (path.empty() || !executable.is_absolute() || path.find_first_of("\n\r") != std::string::npos) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Tarnix\n"
         << "Comment=Screenshot and screen annotation\n"
         << "Exec=" << execValue(path) << "\n"
         << "Icon=tarnix\n"
         << "Terminal=false\n"
         << "NoDisplay=true\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
}

LoginItemStatus AutostartEntry::status() const {
    std::error_code error;
    // An error from the file check reads as false, so it is reported as not registered.
    if (fs::is_regular_file(entryFile_, error) && !entryIsHidden(entryFile_)) return LoginItemStatus::enabled;
    return LoginItemStatus::notRegistered;
}

std::expected<void, LoginItemError> AutostartEntry::registerEntry() {
    // A hidden entry does not count as enabled, so registering replaces it with a fresh one that
    // is.
    if (status() == LoginItemStatus::enabled) {
        return std::unexpected(
            LoginItemError{LoginItemError::kAlreadyRegistered, "the login item is registered"});
    }
    auto text = entryText(executable_);
    if (!text) {
        return std::unexpected(LoginItemError{LoginItemError::kExecutableUnavailable,
                                              "the path of the running program is not known"});
    }
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(entryFile_.parent_path(), error);
    if (error) {
        return std::unexpected(
            LoginItemError{LoginItemError::kFileError,
                           "cannot create " + entryFile_.parent_path().string() + ": " + error.message()});
    }
    if (auto written = writeFileAtomically(entryFile_, *text); !written) {
        return std::unexpected(LoginItemError{LoginItemError::kFileError, written.error()});
    }
    return {};
}

std::expected<void, LoginItemError> AutostartEntry::unregisterEntry() {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symlink can still be removed
    // although status() reports it as not registered. Hidden entries are removed too.
    if (!fs::exists(fs::symlink_status(entryFile_, error))) {
        return std::unexpected(
            LoginItemError{LoginItemError::kJobNotFound, "the login item is not registered"});
    }
    if (!fs::remove(entryFile_, error) || error) {
        return std::unexpected(LoginItemError{
            LoginItemError::kFileError, "cannot remove " + entryFile_.string() + ": " + error.message()});
    }
    return {};
}

}  // namespace tarnix::platform
