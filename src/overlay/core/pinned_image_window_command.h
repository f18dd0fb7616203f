#pragma once
// Window commands that the pinned-image editor's overlay passes up to its pinned window.

#include <optional>

#include "platform/ui/events.h"

namespace tarnix {

enum class PinnedImageWindowCommand { resetSize, toggleAlwaysOnTop, closeCurrent, closeAll };

// The command a key event stands for in a pinned image's overlay, or none.
std::optional<PinnedImageWindowCommand> pinnedImageWindowCommand(const platform::KeyEvent& event);

}  // namespace tarnix
