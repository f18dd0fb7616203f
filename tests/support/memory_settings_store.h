#pragma once
// Application settings kept in memory: what tests hand to code that reads and writes them.

#include "settings/settings_store.h"

namespace tarnix::testing {

class MemorySettingsStore final : public AppSettingsStoring {
  public:
    AppSettings settings;
    AppSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const AppSettings& value) override {
        settings = value;
        return {};
    }
};

}  // namespace tarnix::testing
