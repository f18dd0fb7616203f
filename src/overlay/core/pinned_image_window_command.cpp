/*
 * Translates a key press into a pinned-window command by looking up its lower-cased character and
 * its modifiers in a small table. It only answers which command is meant; carrying it out is left
 * to the caller.
 */
#include "overlay/core/pinned_image_window_command.h"

#include <QString>
#include <array>
#include <string_view>

#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

struct CommandKey {
    std::string_view key;
    uint64_t modifiers;
    PinnedImageWindowCommand command;
};

using namespace platform::modifier_flag;
// Modifier bits outside this mask are dropped before the comparison, so they cannot block a
// shortcut.
constexpr uint64_t kConsideredModifiers = shift | control | option | command;

constexpr std::array<CommandKey, 4> kCommandKeys = {{
    {"r", command, PinnedImageWindowCommand::resetSize},
    {"t", command, PinnedImageWindowCommand::toggleAlwaysOnTop},
    {"w", command, PinnedImageWindowCommand::closeCurrent},
    {"w", command | shift, PinnedImageWindowCommand::closeAll},
}};

}  // namespace

std::optional<PinnedImageWindowCommand> pinnedImageWindowCommand(const platform::KeyEvent& event) {
    if (event.charactersIgnoringModifiers.empty()) return std::nullopt;
    // With Shift held the character may arrive as "W", while the table holds lower case.
    const std::string key = QString::fromStdString(event.charactersIgnoringModifiers).toLower().toStdString();
    const uint64_t modifiers = event.modifierFlags & kConsideredModifiers;
    for (const auto& row : kCommandKeys) {
        // The modifiers must match exactly: command with option and "r" gives no command, and
        // Shift alone separates the two "w" rows.
        if (row.key == key && row.modifiers == modifiers) return row.command;
    }
    return std::nullopt;
}

}  // namespace tarnix
