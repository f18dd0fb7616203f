/*
 * Plays a sound resource through libcanberra, which is given a file name, so the resource is first
 * copied into a temporary folder. The resulting player owns both the context and that folder. When
 * a step of the set-up fails, the caller gets a silent player instead, so the pointer is never
 * null and play() can be called without a check.
 */
#include <canberra.h>

#include <QFile>
#include <filesystem>

#include "platform/paths.h"
#include "platform/sound_player.h"

namespace tarnix::platform {

namespace {

class SoundPlayerNull final : public SoundPlayer {
  public:
    void play() override {}
};

class SoundPlayerCanberra final : public SoundPlayer {
  public:
    SoundPlayerCanberra(ca_context* context, std::filesystem::path file)
        : context_(context), file_(std::move(file)) {}
    ~SoundPlayerCanberra() override {
        // The context goes first, so that the library is done with the file before it is deleted.
        ca_context_destroy(context_);
        std::error_code ignored;
        // Deletes the whole parent folder, so `file` must sit in a folder made for it alone. The
        // error_code overload reports failures without throwing, which matters in a destructor.
        std::filesystem::remove_all(file_.parent_path(), ignored);
    }
    void play() override {
        // Cancelling by the same id that play uses is what restarts the sound; without it a quick
        // second call would overlap the first.
        ca_context_cancel(context_, kSoundID);
        ca_context_play(context_, kSoundID, CA_PROP_MEDIA_FILENAME, file_.c_str(), CA_PROP_MEDIA_ROLE,
                        "event", nullptr);
    }

  private:
    static constexpr uint32_t kSoundID = 1;
    ca_context* context_;
    std::filesystem::path file_;
};

}  // namespace

std::unique_ptr<SoundPlayer> makeSoundPlayer(const std::string& resourcePath) {
    QFile resource(QString::fromStdString(resourcePath));
    if (!resource.open(QIODevice::ReadOnly)) return std::make_unique<SoundPlayerNull>();
    const QByteArray bytes = resource.readAll();
    auto folder = makeTemporaryFolder("sound-");
    if (!folder) return std::make_unique<SoundPlayerNull>();
    // Only the last part of the resource path is kept: ":/Sounds/a.wav" becomes "a.wav" in the new
    // folder.
    const auto file = *folder / std::filesystem::path(resourcePath).filename();
    if (!writeFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size()))))
        return std::make_unique<SoundPlayerNull>();
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) return std::make_unique<SoundPlayerNull>();
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "tarnix", nullptr);
    return std::make_unique<SoundPlayerCanberra>(context, file);
}

}  // namespace tarnix::platform
