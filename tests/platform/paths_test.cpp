/*
 * Exercises the functions that place the program's folders and write its files, on a real file
 * system below a folder made fresh for each test. The fixture points HOME and the cache variable
 * there and unsets the other overrides; the environment belongs to the whole process, so a test
 * that changes it relies on the next SetUp to reset it. Tests of writing check what is at the
 * target and then list its folder, since a temporary left behind is a failure too.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QString>
#include <fstream>
#include <sstream>

namespace tarnix::platform {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat, so a link standing in a folder's place would show its own mode, not that of its
// target. The mask drops the file type bits, which lets results compare with values such as 0700.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Points HOME and the XDG variables at a fresh folder for each test.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tarnix-paths-test-XXXXXX").string();
        // mkdtemp writes the final name into templ's own buffer, so root_ can be set only
        // afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("TARNIX_CONFIG_HOME");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Names in folder other than the given one (leftover temporary files).
    std::vector<std::string> otherEntries(const fs::path& folder, const std::string& keep) {
        std::vector<std::string> names;
        // The iterator skips . and .. but does list hidden names, which matters because
        // temporaries begin with a dot.
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path root_;
};

TEST_F(PathsTest, PlacesFollowXdgVariablesAndHome) {
    EXPECT_EQ(homeDirectory(), root_);
    EXPECT_EQ(configDirectory(), root_ / ".config/tarnix");
    EXPECT_EQ(logsDirectory(), root_ / ".local/state/tarnix/logs");
    EXPECT_EQ(temporaryDirectory(), root_ / "cache/tarnix/tmp");
    EXPECT_TRUE(fs::is_directory(root_ / ".config/tarnix"));
    EXPECT_TRUE(fs::is_directory(root_ / ".local/state/tarnix/logs"));

    ::setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
    ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
    // The variables are read again at each call, so the change takes effect at once. The relative
    // value is ignored: the logs stay below HOME.
    EXPECT_EQ(configDirectory(), root_ / "cfg/tarnix");
    EXPECT_EQ(logsDirectory(), root_ / ".local/state/tarnix/logs");
    ::setenv("TARNIX_CONFIG_HOME", (root_ / "override").c_str(), 1);
    // This one wins over XDG_CONFIG_HOME, still set here, and is used as it is, with no tarnix
    // folder added.
    EXPECT_EQ(configDirectory(), root_ / "override");
}

TEST_F(PathsTest, TemporaryFolderIsPrivateEvenWhenItExistedWider) {
    const fs::path tmp = temporaryDirectory();
    EXPECT_EQ(modeOf(tmp), 0700u);
    ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
    EXPECT_EQ(modeOf(temporaryDirectory()), 0700u);

    auto a = makeTemporaryFolder("capture-");
    auto b = makeTemporaryFolder("capture-");
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), tmp);
    EXPECT_TRUE(a->filename().string().starts_with("capture-"));
    EXPECT_EQ(modeOf(*a), 0700u);

    // A prefix is part of a name, not a path: one that could lead out of the temporary folder
    // gives an error.
    EXPECT_FALSE(makeTemporaryFolder("../escape-"));
    EXPECT_FALSE(makeTemporaryFolder(".."));
}

TEST_F(PathsTest, TemporaryFolderRefusesASymlinkPlantedInItsPlace) {
    fs::create_directories(root_ / "cache/tarnix");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "cache/tarnix/tmp");
    // Following the link would make the new folder inside elsewhere, so the call has to fail, and
    // fail before anything is made there.
    EXPECT_FALSE(makeTemporaryFolder("x-"));
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(PathsTest, AtomicWriteReplacesContentAndKeepsTheMode) {
    fs::create_directory(root_ / "data");
    const fs::path file = root_ / "data/defaults.json";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    EXPECT_EQ(readFile(file), "first");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // The length is passed because a plain literal would end at the NUL: 6 + 1 + 5 = 12 bytes.
    ASSERT_TRUE(writeFileAtomically(file, std::string("second\0bytes", 12)));
    EXPECT_EQ(readFile(file), std::string("second\0bytes", 12));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_TRUE(otherEntries(root_ / "data", "defaults.json").empty());
}

TEST_F(PathsTest, AtomicWriteLeavesTheOldFileWhenWritingFails) {
    const fs::path folder = root_ / "data";
    fs::create_directory(folder);
    const fs::path file = folder / "defaults.json";
    ASSERT_TRUE(writeFileAtomically(file, "old content"));

    // A file size limit makes the write itself fail part-way.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with EFBIG instead.
    auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = writeFileAtomically(file, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    // Asserted only once the limit and the handler are back: a failed ASSERT returns at once and
    // would leave both in place for later tests.
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("defaults.json"), std::string::npos) << result.error();
    EXPECT_EQ(readFile(file), "old content");
    EXPECT_TRUE(otherEntries(folder, "defaults.json").empty());
}

TEST_F(PathsTest, AtomicWriteFailsCleanlyWhenTheTargetCannotBeReplaced) {
    const fs::path folder = root_ / "data";
    fs::create_directories(folder / "defaults.json");  // a folder where the file should go
    // A file cannot be renamed over a folder. The folder has to stay, and any temporary made
    // before the failure has to be gone.
    auto result = writeFileAtomically(folder / "defaults.json", "new");
    ASSERT_FALSE(result);
    EXPECT_TRUE(fs::is_directory(folder / "defaults.json"));
    EXPECT_TRUE(otherEntries(folder, "defaults.json").empty());

    EXPECT_FALSE(writeFileAtomically(root_ / "missing-folder" / "file", "x"));
}

// Legal names up to the file system's 255 bytes are written, however long: the temporary's
// name beside them stays within the limit.
TEST_F(PathsTest, AtomicWriteTakesNamesUpToTheLongestLegalOne) {
    fs::create_directory(root_ / "data");
    const std::string han = "截";  // three bytes: a cut must not split it
    struct Case {
        std::string name;
    };
    // The temporary's name adds a dot in front and .XXXXXX behind, 8 bytes. These names have 251,
    // 255, 254 and 255 bytes, so even the shortest would reach 259 and has to be cut.
    for (const auto& c : {Case{std::string(247, 'a') + ".png"}, Case{std::string(251, 'b') + ".png"},
                          Case{std::string(1, 'c') +
                               [&] {
                                   // The single c puts the cut inside a character. The stem may
                                   // take 255 - 1 - 4 - 7 = 243 bytes; 1 + 80 * 3 = 241 fit, and a
                                   // plain cut at 243 would keep two bytes of the next character.
                                   // Without the c, 81 * 3 = 243 would come out even and prove
                                   // nothing.
                                   std::string s;
                                   for (int i = 0; i < 83; ++i) s += han;
                                   return s;
                               }() +
                               ".png"},
                          Case{std::string(255, 'd')}}) {
        SCOPED_TRACE(c.name.size());
        ASSERT_LE(c.name.size(), 255u);
        const std::string temporary = temporaryNameFor(c.name);
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.front(), '.');
        // The extension has to survive the cut, since removeStaleTemporaries looks for leftovers
        // by extension. The last name has none, so just .XXXXXX is matched.
        EXPECT_TRUE(temporary.ends_with(fs::path(c.name).extension().string() + ".XXXXXX")) << temporary;
        // Whole characters only: the name survives a round trip through UTF-16.
        EXPECT_EQ(QString::fromUtf8(temporary.data(), qsizetype(temporary.size())).toUtf8().toStdString(),
                  temporary);
        ASSERT_TRUE(writeFileAtomically(root_ / "data" / c.name, "content"));
        EXPECT_EQ(readFile(root_ / "data" / c.name), "content");
        EXPECT_TRUE(otherEntries(root_ / "data", c.name).empty());
        // Otherwise the next round's listing would count this file as a leftover.
        fs::remove(root_ / "data" / c.name);
    }
    EXPECT_EQ(temporaryNameFor("defaults.json"), ".defaults.json.XXXXXX");
}

TEST_F(PathsTest, WriteTargetFollowsLinksToTheFileTheyLeadTo) {
    fs::create_directories(root_ / "dotfiles");
    fs::create_directories(root_ / "config");
    // A relative link counts from the folder that holds it, not from the working directory. Its
    // target is never created, so the link is followed even though it dangles.
    fs::create_symlink("../dotfiles/tarnix.json", root_ / "config" / "relative.json");
    fs::create_symlink(root_ / "config" / "relative.json", root_ / "config" / "chained.json");
    struct Case {
        fs::path path;
        fs::path target;
    };
    for (const auto& c :
         {Case{root_ / "config" / "plain.json", root_ / "config" / "plain.json"},
          Case{root_ / "config" / "relative.json", root_ / "config" / "../dotfiles/tarnix.json"},
          Case{root_ / "config" / "chained.json", root_ / "config" / "../dotfiles/tarnix.json"}}) {
        // Paths compare element by element, so the .. in the expected values means the target is
        // not normalized.
        EXPECT_EQ(writeTarget(c.path), c.target) << c.path;
    }
    // Two links that lead to each other: the call has to end without throwing, whatever it
    // returns.
    fs::create_symlink("loop-b", root_ / "config" / "loop-c");
    fs::create_symlink("loop-c", root_ / "config" / "loop-b");
    EXPECT_NO_THROW(writeTarget(root_ / "config" / "loop-b"));
}

// Only hidden temporaries of ours for that extension, old enough that no write is still
// making them, are removed; everything else stays.
TEST_F(PathsTest, StaleTemporariesOfAKilledWriteAreRemovedAndNothingElse) {
    const fs::path folder = root_ / "pictures";
    fs::create_directories(folder);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const std::vector<Case> cases{
        {".shot.png.a1B2c3", true, true},
        {".截图 1.png.ZZZZZZ", true, true},
        {".shot.png.a1B2c3x", true, false},  // not six characters
        {".shot.png.a1-2c3", true, false},   // not mkstemp's characters
        {"shot.png.a1B2c3", true, false},    // not hidden
        {".shot.jpg.a1B2c3", true, false},   // another extension
        {"..png.a1B2c3", true, false},       // no name
        {".shot.png", true, false},          // the user's own hidden picture
        {".shot.png.q9W8e7", false, false},  // recent: a write may be making it
        {".long.png.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.part", true, true},
        {".长截图.png.0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9.part", true, true},
        {".long.png.1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.part", false, false},  // recent
        {".long.png.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F.part", true, false},    // not a UUID
        {".long.png.0F1E2D3C_4B5A-4978-8695-A4B3C2D1E0F9.part", true, false},   // not a UUID
        {".long.jpg.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.part", true, false},   // another extension
        {"long.png.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.part", true, false},    // not hidden
        {"..png.0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9.part", true, false},       // no name
    };
    for (const auto& c : cases) {
        std::ofstream(folder / c.name) << "partial";
        // Set after the write, which would otherwise bring the time back to now.
        if (c.old) fs::last_write_time(folder / c.name, old);
    }
    // Name and age both match, so only its being a folder keeps it.
    fs::create_directory(folder / ".dir.png.abcdef");
    fs::last_write_time(folder / ".dir.png.abcdef", old);
    // The result counts the files removed: two with six-character endings and two with UUIDs, one
    // in each letter case.
    EXPECT_EQ(removeStaleTemporaries(folder, ".png", std::chrono::hours(1)), 4);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / ".dir.png.abcdef"));
}

}  // namespace
}  // namespace tarnix::platform
