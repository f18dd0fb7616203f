#include "platform/sound_player_canberra.h"

#include <canberra.h>

#include <system_error>

#include "platform/bundle.h"
#include "platform/paths.h"

namespace tarnix::platform {

namespace {

// Every play of one player carries the same id, so a new play can cancel the previous one.
constexpr uint32_t kPlayId = 1;

}  // namespace

std::unique_ptr<SoundPlayerCanberra> SoundPlayerCanberra::fromData(std::string_view bytes,
                                                                   std::string_view fileName) {
    auto folder = makeTemporaryFolder("sound-");
    if (!folder) return nullptr;
    const std::filesystem::path file = *folder / std::filesystem::path(fileName).filename();
    if (!writeFileAtomically(file, bytes)) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
        return nullptr;
    }
    return std::unique_ptr<SoundPlayerCanberra>(new SoundPlayerCanberra(*folder, file));
}

SoundPlayerCanberra::SoundPlayerCanberra(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

SoundPlayerCanberra::~SoundPlayerCanberra() {
    if (context_) ca_context_destroy(context_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SoundPlayerCanberra::play() {
    if (!context_ && ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_cancel(context_, kPlayId);
    ca_context_play(context_, kPlayId, CA_PROP_MEDIA_FILENAME, file_.c_str(), CA_PROP_MEDIA_ROLE, "event",
                    CA_PROP_APPLICATION_NAME, "tarnix", nullptr);
}

std::unique_ptr<SoundPlayer> loadResourceSound(std::string_view name, std::string_view extension) {
    const std::optional<QByteArray> data = Bundle::main().resourceData(name, extension);
    if (!data) return nullptr;
    if (extension.starts_with('.')) extension.remove_prefix(1);
    std::string fileName(name);
    fileName += '.';
    fileName += extension;
    return SoundPlayerCanberra::fromData(std::string_view(data->constData(), size_t(data->size())), fileName);
}

}  // namespace tarnix::platform
