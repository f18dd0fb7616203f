#pragma once
// A tool-style store that keeps nothing, for test and benchmark programs that build annotation
// tools.

#include "annotation/annotation_tool_preferences.h"

namespace tarnix::testing {

// Loads nothing and stores nothing: every context starts from the defaults.
class NullToolPreferencesStore : public AnnotationToolPreferencesStoring {
  public:
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return {};
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(const AnnotationToolPreferences&,
                                                                  AnnotationToolPreferencesContext) override {
        return {};
    }
};

}  // namespace tarnix::testing
