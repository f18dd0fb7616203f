#pragma once
// SoundPlayer on libcanberra. The sound server plays files, so the bytes of the sound are
// written once to a private temporary folder (mode 0700, "sound-XXXXXX" in the cache's tmp
// folder), removed with the player. A player holds a lock on its folder while it lives; the
// first player of a process removes the folders no live player holds that a run which ended
// without removing its players (killed, crashed) left behind.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/ui/sound_player.h"

struct ca_context;

namespace tarnix::platform {

// A folder is taken as left behind only when it is at least this old, so that one just made
// by a player that has not locked it yet is never removed.
inline constexpr std::chrono::seconds kStaleSoundFolderAge{5};

// Removes from `base` the "sound-XXXXXX" folders no live player holds that are at least
// `minimumAge` old; the number removed.
int removeStaleSoundFolders(const std::filesystem::path& base, std::chrono::seconds minimumAge);

class SoundPlayerCanberra final : public SoundPlayer {
  public:
    // Nothing when the bytes cannot be written to a file.
    static std::unique_ptr<SoundPlayerCanberra> fromData(std::string_view bytes, std::string_view fileName);
    ~SoundPlayerCanberra() override;
    SoundPlayerCanberra(const SoundPlayerCanberra&) = delete;
    SoundPlayerCanberra& operator=(const SoundPlayerCanberra&) = delete;

    void play() override;
    const std::filesystem::path& file() const { return file_; }

  private:
    SoundPlayerCanberra(std::filesystem::path folder, std::filesystem::path file, int lock);
    std::filesystem::path folder_;
    std::filesystem::path file_;
    int lock_ = -1;                  // the open folder, locked
    ca_context* context_ = nullptr;  // created on the first play
};

}  // namespace tarnix::platform
