#pragma once
// Stand-ins for the subsystems the shell wires before they exist: the settings and help
// windows do nothing.
// Each is replaced by its subsystem's own implementation, never kept beside it.

#include <functional>
#include <vector>

#include "settings/help_window_controlling.h"
#include "settings/preferences_window_controlling.h"

namespace tarnix {

class InterimPreferencesWindowController final : public PreferencesWindowControlling {
  public:
    void show(PreferencesSection) override {}
    void applyLanguageChange() override {}
    void installToolbar() override {}
    void reloadContent() override {}
    std::vector<PreferencesSection> visibleSections() const override {
        return {PreferencesSection::general, PreferencesSection::shortcuts, PreferencesSection::save,
                PreferencesSection::update,  PreferencesSection::donation,  PreferencesSection::about};
    }
    PreferencesSection selectedSection() const override { return selected_; }
    void setSelectedSection(PreferencesSection section) override { selected_ = section; }
    void setOnLanguageChanged(std::function<void(AppLanguage)> handler) override {
        onLanguageChanged_ = std::move(handler);
    }

  private:
    PreferencesSection selected_ = PreferencesSection::general;
    std::function<void(AppLanguage)> onLanguageChanged_;
};

class InterimHelpWindowController final : public HelpWindowControlling {
  public:
    void show() override {}
};

}  // namespace tarnix
