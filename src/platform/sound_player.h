#pragma once
// Short user-interface sounds from the application's resources, played through libcanberra.

#include <memory>
#include <string>

namespace tarnix::platform {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Stops the sound if it is playing and plays it from the beginning.
    virtual void play() = 0;
};

// The sound of a resource (":/Sounds/..."), read into a private temporary file at once;
// a player that does nothing when the resource is missing or no sound server answers.
std::unique_ptr<SoundPlayer> makeSoundPlayer(const std::string& resourcePath);

}  // namespace tarnix::platform
