#include "platform/ui/sound_player_canberra.h"

#include <canberra.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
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

constexpr std::string_view kFolderPrefix = "sound-";

// Opens a folder and takes the lock that says a live player uses it; -1 when the folder
// cannot be opened or another holder has the lock. The lock goes with the descriptor (and
// with the process, however it ends).
int lockFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int removeStaleSoundFolders(const std::filesystem::path& base, std::chrono::seconds minimumAge) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(base, error);
    if (error) return 0;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix) || name.size() != kFolderPrefix.size() + 6) continue;
        if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
        const auto modified = entry.last_write_time(error);
        if (error || now - modified < minimumAge) continue;
        const int fd = lockFolder(entry.path());
        if (fd < 0) continue;  // a live player's
        fs::remove_all(entry.path(), error);
        ::close(fd);
        if (!error) ++removed;
    }
    return removed;
}

std::unique_ptr<SoundPlayerCanberra> SoundPlayerCanberra::fromData(std::string_view bytes,
                                                                   std::string_view fileName) {
    auto folder = makeTemporaryFolder(std::string(kFolderPrefix));
    if (!folder) return nullptr;
    // The folders of a run that ended without removing its players (killed, crashed) are
    // removed by the first player of the next one.
    static std::once_flag staleRemoved;
    std::call_once(staleRemoved,
                   [&] { removeStaleSoundFolders(folder->parent_path(), kStaleSoundFolderAge); });
    const int lock = lockFolder(*folder);
    const std::filesystem::path file = *folder / std::filesystem::path(fileName).filename();
    if (lock < 0 || !writeFileAtomically(file, bytes)) {
        if (lock >= 0) ::close(lock);
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
        return nullptr;
    }
    return std::unique_ptr<SoundPlayerCanberra>(new SoundPlayerCanberra(*folder, file, lock));
}

SoundPlayerCanberra::SoundPlayerCanberra(std::filesystem::path folder, std::filesystem::path file, int lock)
    : folder_(std::move(folder)), file_(std::move(file)), lock_(lock) {}

SoundPlayerCanberra::~SoundPlayerCanberra() {
    if (context_) canberraFunctions()->destroy(context_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ::close(lock_);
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
