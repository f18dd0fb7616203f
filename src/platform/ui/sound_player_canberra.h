#pragma once
// SoundPlayer on libcanberra. The sound server plays files, so the bytes of the sound are
// written once to a private temporary folder (mode 0700), removed with the player.

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/ui/sound_player.h"

struct ca_context;

namespace tarnix::platform {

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
    SoundPlayerCanberra(std::filesystem::path folder, std::filesystem::path file);
    std::filesystem::path folder_;
    std::filesystem::path file_;
    ca_context* context_ = nullptr;  // created on the first play
};

}  // namespace tarnix::platform
