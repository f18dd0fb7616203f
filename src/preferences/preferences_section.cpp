/*
 * Maps the settings pages to fixed names and back. toRaw is the single source: parsing compares
 * against its results and toolbar identifiers are built from them, so changing a name there
 * changes both.
 */
#include "preferences/preferences_section.h"

namespace tarnix {

std::string_view toRaw(PreferencesSection section) {
    switch (section) {
        case PreferencesSection::general:
            return "general";
        case PreferencesSection::shortcuts:
            return "shortcuts";
        case PreferencesSection::save:
            return "save";
        case PreferencesSection::update:
            return "update";
        case PreferencesSection::donation:
            return "donation";
        case PreferencesSection::about:
            return "about";
    }
    return "general";
}

std::optional<PreferencesSection> preferencesSectionFromRaw(std::string_view raw) {
    // A section left out of allPreferencesSections is never recognised here, even if toRaw names
    // it.
    for (PreferencesSection section : allPreferencesSections) {
        // The match is exact and case-sensitive: "save" is found, "Save" is not.
        if (toRaw(section) == raw) return section;
    }
    return std::nullopt;
}

std::string toolbarItemIdentifier(PreferencesSection section) {
    return "tarnix.preferences." + std::string(toRaw(section));
}

}  // namespace tarnix
