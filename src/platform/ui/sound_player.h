#pragma once
// Short event sounds (a finished recognition, a capture) played through the desktop's sound
// server. A player holds one sound; playing it again while it still sounds restarts it.

#include <memory>
#include <string_view>

namespace tarnix::platform {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Plays the sound from its start, stopping this player's previous play first. Returns at
    // once; a missing sound server stays silent.
    virtual void play() = 0;
};

// The sound of the main bundle's resource "name.extension", read into memory now; nothing
// when the resource is missing or unreadable.
std::unique_ptr<SoundPlayer> loadResourceSound(std::string_view name, std::string_view extension);

}  // namespace tarnix::platform
