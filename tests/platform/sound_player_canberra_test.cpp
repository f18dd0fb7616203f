/*
 * Checks that a player keeps its sound in a file inside a folder of its own, removes both when
 * destroyed, and that a clean-up takes only folders no player holds. The clean-up tests use real
 * folders: a modification time set by hand makes a folder old, and a lock on it marks it as in
 * use.
 */
#include "platform/ui/sound_player_canberra.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <fstream>
#include <iterator>
#include <set>

namespace tarnix::platform {
namespace {

TEST(SoundPlayerCanberraTest, KeepsItsOwnPrivateCopyOfTheSoundUntilDestroyed) {
    // The length is given because the text contains zero bytes; without it the string would end
    // after RIFF.
    const std::string bytes("RIFF\0\0\0\0WAVE", 12);
    // Declared outside the block so that the path can still be checked after the player is gone.
    std::filesystem::path file;
    {
        auto player = SoundPlayerCanberra::fromData(bytes, "../../chime.wav");
        ASSERT_NE(player, nullptr);
        file = player->file();
        EXPECT_EQ(file.filename(), "chime.wav");  // a name never leaves the private folder
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
        struct stat info {};
        ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Without a sound server, playing stays silent and returns.
        player->play();
        player->play();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(SoundPlayerCanberraTest, LoadsTheBundledSoundAndNothingForAMissingOne) {
    int argc = 1;
    char name[] = "sound_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_NE(loadResourceSound("notification", "wav"), nullptr);
    EXPECT_EQ(loadResourceSound("no-such-sound", "wav"), nullptr);
}

// Folders a killed run left behind go; a live player's folder, a folder made a moment ago and
// anything not named like a player's folder stay.
TEST(SoundPlayerCanberraTest, RemovesOnlyTheStaleFoldersOfPlayersNoLongerAlive) {
    namespace fs = std::filesystem;
    // The process id keeps runs side by side apart, and remove_all clears what an earlier run with
    // the same id may have left.
    const fs::path base = fs::temp_directory_path() / ("tarnix-sound-stale-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    auto folder = [&](const std::string& name, bool aged) {
        fs::create_directory(base / name);
        std::ofstream(base / name / "chime.wav") << "x";
        // The time is set last, since creating the file inside would renew the folder's
        // modification time.
        if (aged) fs::last_write_time(base / name, old);
        return base / name;
    };
    folder("sound-AbC123", true);
    folder("sound-xyz789", true);
    // The lock belongs to this open descriptor, so a separate open of the folder finds it taken
    // even within the same process.
    const int held = ::open(folder("sound-held01", true).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    folder("sound-fresh1", false);
    folder("sound-toolong1", true);
    folder("scroll-abc123", true);
    // The link's name fits the pattern and its target is old, yet neither the link nor what it
    // points to may be removed.
    fs::create_directory_symlink(folder("elsewhere", true), base / "sound-link01");

    EXPECT_EQ(removeStaleSoundFolders(base, kStaleSoundFolderAge), 2);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(base)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"sound-held01", "sound-fresh1", "sound-toolong1", "scroll-abc123",
                                           "elsewhere", "sound-link01"}));
    EXPECT_TRUE(fs::exists(base / "elsewhere" / "chime.wav"));
    ::close(held);
    // Closing the descriptor released the lock, so sound-held01 is now stale too and is the one
    // folder removed.
    EXPECT_EQ(removeStaleSoundFolders(base, kStaleSoundFolderAge), 1);
    fs::remove_all(base);
}

// A live player holds its folder: another process's clean-up leaves it alone.
TEST(SoundPlayerCanberraTest, ALivePlayersFolderIsNeverTakenForStale) {
    auto player = SoundPlayerCanberra::fromData("RIFF", "chime.wav");
    ASSERT_NE(player, nullptr);
    const auto folder = player->file().parent_path();
    // At an hour old, the folder is kept only because the player holds it.
    std::filesystem::last_write_time(folder,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    removeStaleSoundFolders(folder.parent_path(), kStaleSoundFolderAge);
    EXPECT_TRUE(std::filesystem::exists(player->file()));
}

}  // namespace
}  // namespace tarnix::platform
