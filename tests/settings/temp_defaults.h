#pragma once
// A real user-defaults file in a fresh temporary folder, removed afterwards.

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "platform/core/user_defaults.h"

namespace tarnix::testing {

class TempDefaults {
  public:
    TempDefaults() : dir_(QDir::tempPath() + "/tarnix-settings-test-XXXXXX"), defaults_(path()) {}

    std::filesystem::path path() const { return std::filesystem::path(dir_.path().toStdString()); }
    platform::UserDefaults& defaults() { return defaults_; }
    // A second store over the same file, as another reader in the process would have.
    platform::UserDefaults reopened() const { return platform::UserDefaults(path()); }

  private:
    QTemporaryDir dir_;
    platform::UserDefaults defaults_;
};

}  // namespace tarnix::testing
