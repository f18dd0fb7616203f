/*
 * Tests the desktop entry that starts the program at login. One test checks the generated text,
 * reading back its Exec line; the other takes a real file in a temporary folder through
 * registering and unregistering. The steps of that second test build on each other, since each
 * status depends on the file left by the step before.
 */
#include "platform/core/autostart_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tarnix::platform {
namespace {

namespace fs = std::filesystem;

std::string execLine(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) return line;
    }
    return {};
}

// Two layers of escaping add up: quoting turns one backslash into two, and the file's string
// escaping doubles these to four. A dollar sign, backtick or quote therefore gets two backslashes,
// while a percent sign is doubled.
TEST(AutostartEntry, ExecQuotesThePathAsOneArgument) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/tarnix", R"(Exec="/usr/bin/tarnix")"},
        {"/home/a b/tarnix", R"(Exec="/home/a b/tarnix")"},
        {"/opt/100%/tarnix", R"(Exec="/opt/100%%/tarnix")"},
        {"/opt/$HOME`x`/\"q\"/t", R"(Exec="/opt/\\$HOME\\`x\\`/\\"q\\"/t")"},
        {"/opt/back\\slash", R"(Exec="/opt/back\\\\slash")"},
    };
    for (auto [path, expected] : cases) {
        auto text = AutostartEntry::entryText(path);
        ASSERT_TRUE(text) << path;
        EXPECT_EQ(execLine(*text), expected) << path;
    }
    EXPECT_FALSE(AutostartEntry::entryText("relative/tarnix"));
    EXPECT_FALSE(AutostartEntry::entryText("/opt/two\nlines"));
}

TEST(AutostartEntry, RegisterAndUnregisterAnswerAlreadyAndNotFound) {
    const fs::path dir = fs::temp_directory_path() / ("tarnix-autostart-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    AutostartEntry entry(dir / "autostart" / "tarnix.desktop", "/usr/bin/tarnix");
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(entry.unregisterEntry().error().code, LoginItemError::kJobNotFound);
    // The autostart folder does not exist yet, so registering has to create it as well.
    ASSERT_TRUE(entry.registerEntry());
    EXPECT_EQ(entry.status(), LoginItemStatus::enabled);
    EXPECT_EQ(entry.registerEntry().error().code, LoginItemError::kAlreadyRegistered);
    ASSERT_TRUE(entry.unregisterEntry());
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);

    // An entry the desktop hides counts as off and is replaced when switched on.
    fs::create_directories(dir / "autostart");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // status is read.
    std::ofstream(entry.entryFile()) << "[Desktop Entry]\nHidden=true\n";
    EXPECT_EQ(entry.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(entry.registerEntry());
    EXPECT_EQ(entry.status(), LoginItemStatus::enabled);

    AutostartEntry unknownProgram(dir / "other.desktop", fs::path());
    EXPECT_EQ(unknownProgram.registerEntry().error().code, LoginItemError::kExecutableUnavailable);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tarnix::platform
