#pragma once
// The raw values and toolbar identifiers of the settings window's pages.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/neighbours/preferences_window_controlling.h"

namespace tarnix {

inline constexpr std::array<PreferencesSection, 6> allPreferencesSections = {
    PreferencesSection::general, PreferencesSection::shortcuts, PreferencesSection::save,
    PreferencesSection::update,  PreferencesSection::donation,  PreferencesSection::about};

// "general", "shortcuts", "save", "update", "donation", "about".
std::string_view toRaw(PreferencesSection section);
// Exactly the six raw values; nothing for any other text.
std::optional<PreferencesSection> preferencesSectionFromRaw(std::string_view raw);
// "tarnix.preferences." followed by the raw value.
std::string toolbarItemIdentifier(PreferencesSection section);

}  // namespace tarnix
