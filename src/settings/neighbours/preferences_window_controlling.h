#pragma once
// The settings window as the shell sees it, and its pages. The preferences subsystem
// implements it.

#include <algorithm>
#include <functional>
#include <vector>

#include "settings/app_language.h"

namespace tarnix {

// The pages of the settings window, in this order.
enum class PreferencesSection { general, shortcuts, save, update, donation, about };

// The section when the list shows it, otherwise `general`.
inline PreferencesSection visibleOrGeneral(PreferencesSection section,
                                           const std::vector<PreferencesSection>& visible) {
    return std::find(visible.begin(), visible.end(), section) != visible.end() ? section
                                                                               : PreferencesSection::general;
}

class PreferencesWindowControlling {
  public:
    virtual ~PreferencesWindowControlling() = default;
    // Selects the page (general when it is not shown), then brings the window to the front.
    virtual void show(PreferencesSection section) = 0;
    virtual void applyLanguageChange() = 0;
    virtual void installToolbar() = 0;
    virtual void reloadContent() = 0;
    virtual std::vector<PreferencesSection> visibleSections() const = 0;
    virtual PreferencesSection selectedSection() const = 0;
    virtual void setSelectedSection(PreferencesSection section) = 0;
    // Called after the user changed the interface language and the setting was saved.
    virtual void setOnLanguageChanged(std::function<void(AppLanguage)> handler) = 0;
    // Whether the window is on screen: it then tells the user of its own failed saves.
    virtual bool isShown() const { return false; }
};

}  // namespace tarnix
