/*
 * Pins down how UserDefaults behaves on disk, where it keeps its keys as one JSON object in
 * defaults.json. The fixture gives each test a fresh temporary root; tests plant files there, open
 * one or more stores on the folder, and check both the accessors and the raw files. Stores share
 * nothing but that folder, so writers in other threads and processes have to keep one another's
 * keys. A save passes through a temporary named .defaults.json. plus six characters, and a
 * document that cannot be used is renamed with an unreadable- suffix instead of being deleted.
 */
#include "platform/core/user_defaults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tarnix::platform::UserDefaults;

namespace {

// SetUp makes root_ but not dir_. A test that plants files has to create dir_ first, while one
// that begins with a store relies on the constructor to create it.
class UserDefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarnix-defaults-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern must be a writable string and
        // holds the real path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Two levels below the root, so a store also has to create the missing parent.
        dir_ = root_ / "config" / "tarnix";
    }
    // remove_all deletes symbolic links without following them, so links planted by tests do not
    // endanger their targets.
    void TearDown() override { fs::remove_all(root_); }

    static std::string readFile(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, so a missing file shows up as a
        // failed comparison.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void writeFile(const fs::path& path, const std::string& bytes) {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the next one runs.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> found;
        // The iterator throws if dir_ does not exist, and its order is unspecified, so callers
        // must not rely on which entry comes first.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("defaults.json.unreadable-"))
                found.push_back(entry.path());
        }
        return found;
    }

    fs::path root_;
    fs::path dir_;
};

TEST_F(UserDefaultsTest, CreatesAPrivateFolderAndRoundTripsDataAndBooleans) {
    UserDefaults store(dir_);
    struct stat info {};
    ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(store.filePath(), dir_ / "defaults.json");

    const std::string settings = R"({"language":"english","hotkeys":{}})";
    // Data need not be JSON: quotes, a line break and non-ASCII text have to survive being escaped
    // into a JSON string.
    const std::string notJson = "not json \xE4\xB8\xAD \"quoted\"\n";
    ASSERT_TRUE(store.setData("appSettings.v1", settings));
    ASSERT_TRUE(store.setData("blob", notJson));
    ASSERT_TRUE(store.setBool("flag", true));
    ASSERT_TRUE(store.setData("empty", ""));

    UserDefaults other(dir_);  // nothing is cached: a second store sees the same file
    EXPECT_EQ(other.data("appSettings.v1"), settings);
    EXPECT_EQ(other.data("blob"), notJson);
    EXPECT_EQ(other.data("empty"), "");
    EXPECT_EQ(other.boolValue("flag"), true);
    EXPECT_EQ(other.data("missing"), std::nullopt);
    // A value of the other kind is absent for the accessor.
    EXPECT_EQ(other.boolValue("blob"), std::nullopt);
    EXPECT_EQ(other.data("flag"), std::nullopt);

    // The file is one JSON object: data values are strings, booleans are booleans.
    auto document = nlohmann::json::parse(readFile(store.filePath()));
    // The settings are JSON themselves, yet have to be stored as a string and not as a nested
    // object.
    EXPECT_EQ(document["appSettings.v1"], settings);
    EXPECT_EQ(document["flag"], true);

    EXPECT_TRUE(other.contains("flag"));
    EXPECT_TRUE(other.remove("flag"));
    EXPECT_FALSE(store.contains("flag"));
    EXPECT_TRUE(store.remove("flag"));  // removing an absent key is not an error
    ASSERT_TRUE(store.setBool("flag", false));
    // A stored false differs from an absent key, which would compare as an empty optional.
    EXPECT_EQ(store.boolValue("flag"), false);
}

TEST_F(UserDefaultsTest, ValuesWrittenByHandAreRead) {
    fs::create_directories(dir_);
    writeFile(dir_ / "defaults.json", R"({"a": "x", "b": false, "n": 3})");
    UserDefaults store(dir_);
    EXPECT_EQ(store.data("a"), "x");
    EXPECT_EQ(store.boolValue("b"), false);
    // A number fits neither accessor, but the key still counts as present.
    EXPECT_TRUE(store.contains("n"));
    ASSERT_TRUE(store.setBool("c", true));
    EXPECT_EQ(nlohmann::json::parse(readFile(store.filePath()))["n"], 3);  // foreign values survive
}

TEST_F(UserDefaultsTest, UnparsableDocumentIsMovedAsideNotLostAndTheStoreStartsEmpty) {
    const std::vector<std::string> broken = {
        R"({"appSettings.v1": "{\"language\":)",  // torn
        "\x01\x02 binary garbage",
        R"(["an", "array"])",  // valid JSON, but not a document of values
    };
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes);
        // Starting each round from an empty folder makes the count of one below belong to this
        // document alone.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writeFile(dir_ / "defaults.json", bytes);
        UserDefaults store(dir_);
        // The document has been moved by the time this read returns; no write is needed to trigger
        // it.
        EXPECT_EQ(store.data("appSettings.v1"), std::nullopt);
        auto aside = movedAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), bytes);
        EXPECT_FALSE(fs::exists(store.filePath()));

        ASSERT_TRUE(store.setBool("fresh", true));
        EXPECT_EQ(store.boolValue("fresh"), true);
        // Still one: the save after recovery found no broken document to move.
        EXPECT_EQ(movedAside().size(), 1u);
    }
}

// Documents that would crash, exhaust memory or block a reader are refused unread: kept
// aside, and the store starts empty and stays writable.
TEST_F(UserDefaultsTest, HostileDocumentsAreMovedAsideAndTheStoreStartsEmpty) {
    // Deep enough to overflow the stack of a parser that recurses once per bracket.
    constexpr size_t depth = 100'000;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // The nesting threatens the stack, the device has no end to read up to, and opening a FIFO for
    // reading blocks until a writer appears. The store therefore has to judge the entry before
    // reading it.
    const std::vector<Case> cases = {
        {"deeply nested value",
         [](const fs::path& file) {
             writeFile(file,
                       R"({"appSettings.v1": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
         }},
        {"link to an endless device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"huge file",
         [](const fs::path& file) {
             std::ofstream out(file, std::ios::binary);
             // The filler alone is 8 MiB, in otherwise valid JSON, so size is the reason for
             // refusing it.
             out << R"({"a": ")" << std::string(8 << 20, 'x') << R"("})";
         }},
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(dir_ / "defaults.json");
        UserDefaults store(dir_);
        EXPECT_EQ(store.data("appSettings.v1"), std::nullopt);
        // The entries are counted but not read, as readFile would not return from the device or
        // the FIFO.
        EXPECT_EQ(movedAside().size(), 1u);
        // symlink_status looks at the entry itself, so a link left in place would be noticed
        // whatever it points to.
        EXPECT_FALSE(fs::exists(fs::symlink_status(store.filePath())));
        ASSERT_TRUE(store.setBool("fresh", true));
        EXPECT_EQ(store.boolValue("fresh"), true);
    }
}

// A settings file kept elsewhere through a link (a dotfiles setup) is written where it lives:
// the link stays a link, relative or absolute.
TEST_F(UserDefaultsTest, ADocumentThatIsALinkIsWrittenThroughTheLink) {
    for (const bool relative : {true, false}) {
        SCOPED_TRACE(relative ? "relative link" : "absolute link");
        fs::remove_all(root_);
        fs::create_directories(dir_);
        fs::create_directories(root_ / "dotfiles");
        const fs::path target = root_ / "dotfiles" / "tarnix.json";
        writeFile(target, R"({"kept": "yes"})");
        // A relative target is resolved from the link's own folder: two levels up from
        // config/tarnix is root_.
        fs::create_symlink(relative ? fs::path("../../dotfiles/tarnix.json") : target,
                           dir_ / "defaults.json");
        UserDefaults store(dir_);
        ASSERT_TRUE(store.setData("added", "value"));
        // Renaming a temporary onto the link's path would have put a plain file in its place and
        // left the target stale.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "defaults.json")));
        EXPECT_EQ(store.data("kept"), "yes");
        EXPECT_NE(readFile(target).find("\"added\": \"value\""), std::string::npos) << readFile(target);
        // The temporary could have been made beside the link or beside the target, so both folders
        // are searched for dot files.
        for (const auto& folder : {dir_, root_ / "dotfiles"})
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// Asked at launch, so that a settings folder that cannot take a save is told at once.
TEST_F(UserDefaultsTest, CanWriteTellsWhetherASaveCouldSucceed) {
    {
        // This first store also creates dir_, which the link below needs.
        UserDefaults store(dir_);
        EXPECT_TRUE(store.canWrite());
    }
    // A linked document whose folder is gone.
    fs::create_symlink(root_ / "gone" / "tarnix.json", dir_ / "defaults.json");
    UserDefaults linked(dir_);
    EXPECT_FALSE(linked.canWrite());
    // A save has to agree with canWrite and report the failure; it does not create the target's
    // missing folder.
    EXPECT_FALSE(linked.setData("k", "v"));
    fs::remove(dir_ / "defaults.json");
    if (::geteuid() != 0) {  // permissions do not hold back the superuser
        // The folder can still be entered and listed, but no file can be created in it.
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        EXPECT_FALSE(UserDefaults(dir_).canWrite());
        // Write permission has to come back, or TearDown could not empty the folder.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    }
}

TEST_F(UserDefaultsTest, TemporariesLeftByKilledWritersAreRemovedAtStartAndOthersKept) {
    fs::create_directories(dir_);
    // Cleanup takes names made of .defaults.json. and exactly six characters. The kept names each
    // miss by one detail: eight characters, no leading dot, another document's name, or nothing in
    // common.
    const std::vector<std::string> stale = {".defaults.json.a1B2c3", ".defaults.json.XXXXXX"};
    const std::vector<std::string> kept = {".defaults.json.toolong1", "defaults.json.abcdef",
                                           ".other.json.abcdef", "notes.txt"};
    // Planted before the store is opened, because the constructor does the sweeping.
    for (const auto& name : stale) writeFile(dir_ / name, "{");
    for (const auto& name : kept) writeFile(dir_ / name, "{");
    UserDefaults store(dir_);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
}

TEST_F(UserDefaultsTest, TemporariesOfAWriterKilledMidSaveDoNotPileUp) {
    fs::create_directories(dir_);
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UserDefaults store(dir_);
            // A large value makes each save last longer, so the parent has a better chance of
            // catching a temporary on disk.
            const std::string big(256 * 1024, 'v');
            // The child does not leave this loop; it ends through the parent's SIGKILL, which
            // gives it no chance to clean up.
            for (int k = 0;; ++k) store.setData("k", big + std::to_string(k));
        }
        // Killed in the middle of a save: while its temporary exists.
        const auto hasTemporary = [&] {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                if (entry.path().filename().string().starts_with(".defaults.json.")) return true;
            }
            return false;
        };
        // The deadline keeps the test from hanging if no temporary shows up; the child is killed
        // either way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!hasTemporary() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ::kill(pid, SIGKILL);
        int status = 0;
        // Reaping the child ensures that it has stopped writing before the next round or the final
        // check looks at the folder.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    // Opening a store sweeps up what the last killed child left, so the document and its lock file
    // are all that may remain.
    UserDefaults store(dir_);
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "defaults.json" || name == "defaults.json.lock") << name;
    }
}

TEST_F(UserDefaultsTest, SecondBrokenDocumentDoesNotOverwriteTheFirstOneMovedAside) {
    fs::create_directories(dir_);
    UserDefaults store(dir_);
    writeFile(store.filePath(), "first {");
    ASSERT_TRUE(store.setBool("k", true));  // a write also moves an unparsable document aside
    writeFile(store.filePath(), "second {");
    // The planted text replaced the document that held k, and this read moves it aside in turn.
    EXPECT_FALSE(store.contains("k"));
    auto aside = movedAside();
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents = {readFile(aside[0]), readFile(aside[1])};
    // Directory order is unspecified, so the contents are sorted before comparing.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first {", "second {"}));
}

TEST_F(UserDefaultsTest, InvalidUtf8ValueIsRefusedAndLeavesTheFileIntact) {
    UserDefaults store(dir_);
    ASSERT_TRUE(store.setData("kept", "value"));
    const std::string before = readFile(store.filePath());
    // The bytes FF and FE occur in no valid UTF-8 text, and a JSON string cannot carry them.
    EXPECT_FALSE(store.setData("bad", std::string("\xFF\xFE", 2)));
    EXPECT_EQ(readFile(store.filePath()), before);
}

TEST_F(UserDefaultsTest, ConcurrentWritersInThreadsLoseNoKeyAndReadersNeverSeeATornFile) {
    constexpr int threads = 4, perThread = 20;
    std::atomic<bool> writing{true};
    std::atomic<int> readerFailures{0};
    std::thread reader([&] {
        UserDefaults store(dir_);
        while (writing) {
            // Any key written is a whole value; a torn file would be moved aside.
            auto value = store.data("t0-k0");
            // An absent value is fine, since the reader may run before the first save; a present
            // but different value is a failure.
            if (value && *value != "v0-0") ++readerFailures;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop variable changes while the thread runs.
        writers.emplace_back([&, t] {
            UserDefaults store(dir_);
            for (int k = 0; k < perThread; ++k) {
                // If two writers read the same old document and each wrote it back with its own
                // key, one key would be lost. The 80 keys checked at the end would show that.
                store.setData("t" + std::to_string(t) + "-k" + std::to_string(k),
                              "v" + std::to_string(t) + "-" + std::to_string(k));
            }
        });
    }
    for (auto& w : writers) w.join();
    // Cleared after the writers are joined, so the reader stays active through all the saves.
    writing = false;
    reader.join();

    UserDefaults store(dir_);
    for (int t = 0; t < threads; ++t) {
        for (int k = 0; k < perThread; ++k) {
            EXPECT_EQ(store.data("t" + std::to_string(t) + "-k" + std::to_string(k)),
                      "v" + std::to_string(t) + "-" + std::to_string(k));
        }
    }
    EXPECT_EQ(readerFailures, 0);
    // Catches torn reads inside the writers too, which readerFailures does not count.
    EXPECT_TRUE(movedAside().empty());
}

TEST_F(UserDefaultsTest, ConcurrentWriterProcessesLoseNoKey) {
    constexpr int processes = 4, perProcess = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it neither returns into the test runner nor runs
        // TearDown, which would delete the folder under its siblings.
        if (pid == 0) {
            UserDefaults store(dir_);
            bool ok = true;
            for (int k = 0; k < perProcess; ++k) {
                // The call stands before the && so that later keys are still written after a
                // failure.
                ok = store.setBool("p" + std::to_string(p) + "-k" + std::to_string(k), k % 2 == 0) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserDefaults store(dir_);
    for (int p = 0; p < processes; ++p) {
        for (int k = 0; k < perProcess; ++k) {
            EXPECT_EQ(store.boolValue("p" + std::to_string(p) + "-k" + std::to_string(k)), k % 2 == 0);
        }
    }
    EXPECT_TRUE(movedAside().empty());
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "defaults.json" || name == "defaults.json.lock") << name;
    }
}

TEST(UserDefaultsStandard, ConfigHomeOverrideRedirectsTheStandardFolder) {
    std::string pattern = (fs::temp_directory_path() / "tarnix-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ::setenv("TARNIX_CONFIG_HOME", pattern.c_str(), 1);
    // The override is taken as the folder itself, with no tarnix subfolder added. The variable is
    // process-wide, so it is unset again for later tests.
    EXPECT_EQ(UserDefaults::standardDirectory(), fs::path(pattern));
    EXPECT_EQ(UserDefaults::standard().filePath(), fs::path(pattern) / "defaults.json");
    ::unsetenv("TARNIX_CONFIG_HOME");
    fs::remove_all(pattern);
}

}  // namespace
