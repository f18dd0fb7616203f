#pragma once
// The five configurable global hot-key actions, their built-in shortcuts and the ids they are
// registered under. Every loop over all actions runs in the order of `allHotKeyActions`.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/hot_key_settings.h"

namespace tarnix {

enum class HotKeyAction {
    capture,
    fullScreenCapture,
    recognizeText,
    teachingPen,
    restoreMostRecentlyHiddenPinnedImage,
};

inline constexpr std::array<HotKeyAction, 5> allHotKeyActions = {
    HotKeyAction::capture,
    HotKeyAction::fullScreenCapture,
    HotKeyAction::recognizeText,
    HotKeyAction::teachingPen,
    HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
};

// Every registered hot key carries this four-character signature, first letter in the most
// significant byte.
inline constexpr uint32_t hotKeySignature =
    (uint32_t('t') << 24) | (uint32_t('n') << 16) | (uint32_t('x') << 8) | uint32_t('p');

std::string_view toRaw(HotKeyAction action);
std::optional<HotKeyAction> hotKeyActionFromRaw(std::string_view raw);

HotKeySettings defaultShortcut(HotKeyAction action);
// The id carried in the registered hot key's identifier (not the case order):
// capture 1, restore 2, presentation pen 3, text recognition 4, full-screen capture 5.
uint32_t hotKeyID(HotKeyAction action);

}  // namespace tarnix
