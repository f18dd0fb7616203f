#include "platform/ui/sound_player_canberra.h"

#include <canberra.h>

#include <optional>
#include <system_error>

#include "platform/core/bundle.h"
#include "platform/core/loadable_module.h"
#include "platform/core/paths.h"

namespace tarnix::platform {

namespace {

// Every play of one player carries the same id, so a new play can cancel the previous one.
constexpr uint32_t kPlayId = 1;

// libcanberra and the sound libraries under it are loaded at the first play, not at launch.
struct CanberraFunctions {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play) play = nullptr;
};

// The library's functions; nothing when it cannot be loaded (said once in the system log).
const CanberraFunctions* canberraFunctions() {
    static const std::optional<CanberraFunctions> functions = []() -> std::optional<CanberraFunctions> {
        constexpr const char* kLibrary = "libcanberra.so.0";
        CanberraFunctions loaded;
        loaded.create = libraryFunction<decltype(&ca_context_create)>(kLibrary, "ca_context_create");
        if (!loaded.create) return std::nullopt;
        loaded.destroy = libraryFunction<decltype(&ca_context_destroy)>(kLibrary, "ca_context_destroy");
        loaded.cancel = libraryFunction<decltype(&ca_context_cancel)>(kLibrary, "ca_context_cancel");
        loaded.play = libraryFunction<decltype(&ca_context_play)>(kLibrary, "ca_context_play");
        if (!loaded.destroy || !loaded.cancel || !loaded.play) return std::nullopt;
        return loaded;
    }();
    return functions ? &*functions : nullptr;
}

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
    if (context_) canberraFunctions()->destroy(context_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SoundPlayerCanberra::play() {
    const CanberraFunctions* canberra = canberraFunctions();
    if (!canberra) return;
    if (!context_ && canberra->create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    canberra->cancel(context_, kPlayId);
    canberra->play(context_, kPlayId, CA_PROP_MEDIA_FILENAME, file_.c_str(), CA_PROP_MEDIA_ROLE, "event",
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
