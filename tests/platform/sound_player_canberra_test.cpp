#include "platform/ui/sound_player_canberra.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <fstream>
#include <iterator>

namespace tarnix::platform {
namespace {

TEST(SoundPlayerCanberraTest, KeepsItsOwnPrivateCopyOfTheSoundUntilDestroyed) {
    const std::string bytes("RIFF\0\0\0\0WAVE", 12);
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

}  // namespace
}  // namespace tarnix::platform
