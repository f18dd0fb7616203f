#pragma once
// Why a hot-key change was refused. Two errors are equal when case and payload are equal.

#include <cstdint>
#include <string_view>
#include <variant>

#include "settings/fixed_toolbar_shortcut.h"
#include "settings/hot_key_action.h"

namespace tarnix {

struct HotKeyConfigurationError {
    enum class Kind {
        fixedToolbarConflict,  // payload: FixedToolbarShortcut (Escape is reported as cancel)
        configurableConflict,  // payload: HotKeyAction already using the combination
        registrationFailed,    // payload: the platform's status
        captureInProgress,
        missingModifier,
        duplicate,
        persistenceFailed,
    };

    Kind kind = Kind::captureInProgress;
    std::variant<std::monostate, FixedToolbarShortcut, HotKeyAction, int32_t> payload;

    static HotKeyConfigurationError fixedToolbarConflict(FixedToolbarShortcut s) {
        return {Kind::fixedToolbarConflict, s};
    }
    static HotKeyConfigurationError configurableConflict(HotKeyAction a) {
        return {Kind::configurableConflict, a};
    }
    static HotKeyConfigurationError registrationFailed(int32_t status) {
        return {Kind::registrationFailed, status};
    }
    static HotKeyConfigurationError captureInProgress() { return {Kind::captureInProgress, {}}; }
    static HotKeyConfigurationError missingModifier() { return {Kind::missingModifier, {}}; }
    static HotKeyConfigurationError duplicate() { return {Kind::duplicate, {}}; }
    static HotKeyConfigurationError persistenceFailed() { return {Kind::persistenceFailed, {}}; }

    // The error's own description: Chinese in every interface language.
    std::string_view description() const;

    friend bool operator==(const HotKeyConfigurationError&, const HotKeyConfigurationError&) = default;
};

}  // namespace tarnix
