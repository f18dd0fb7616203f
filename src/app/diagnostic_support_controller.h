#pragma once
// The status menu's export of the diagnostic logs: asks for a destination in a save panel,
// builds the support archive, records the outcome as a diagnostic event and tells the user
// in an alert, all in the interface language read once at the start. Main thread only; the
// export runs synchronously, so the interface waits while the archive is built.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "diagnostics/diagnostic_bundle_exporter.h"
#include "diagnostics/diagnostic_log_store.h"
#include "platform/core/date.h"
#include "platform/ui/alert.h"
#include "settings/settings_store.h"

namespace tarnix {

// The dialogs of the command, replaceable in tests.
struct DiagnosticSupportDialogs {
    std::function<std::optional<std::filesystem::path>(const platform::SavePanelOptions&)> runSavePanel;
    std::function<void(const std::string& message, const std::string& informativeText)> runAlert;
    std::function<void()> activateApplication;

    // The save panel, the alert and the activation of the platform.
    static DiagnosticSupportDialogs platformDialogs();
};

class DiagnosticSupportController {
  public:
    using Dialogs = DiagnosticSupportDialogs;

    DiagnosticSupportController(DiagnosticLogging& logStore, DiagnosticBundleExporter& exporter,
                                AppSettingsStoring& settingsStore,
                                Dialogs dialogs = DiagnosticSupportDialogs::platformDialogs());

    void exportDiagnostics();

    // "Tarnix-Diagnostics-" + yyyyMMdd-HHmmss (POSIX digits, 24-hour clock) + ".zip".
    static std::string defaultArchiveName(platform::Date date,
                                          const platform::TimeZone& timeZone = platform::TimeZone::current());

    // The failure alert's text when the bundle could not be prepared in the temporary folder.
    static std::string temporaryFolderFailureText(AppLanguage language, const std::filesystem::path& folder,
                                                  const std::string& reason);

  private:
    DiagnosticLogging& logStore_;
    DiagnosticBundleExporter& exporter_;
    AppSettingsStoring& settingsStore_;
    Dialogs dialogs_;
};

}  // namespace tarnix
