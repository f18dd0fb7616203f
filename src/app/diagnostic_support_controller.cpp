#include "app/diagnostic_support_controller.h"

#include "platform/ui/application.h"

namespace tarnix {

DiagnosticSupportController::DiagnosticSupportController(DiagnosticLogging& logStore,
                                                         DiagnosticBundleExporter& exporter,
                                                         AppSettingsStoring& settingsStore, Dialogs dialogs)
    : logStore_(logStore), exporter_(exporter), settingsStore_(settingsStore), dialogs_(std::move(dialogs)) {}

DiagnosticSupportDialogs DiagnosticSupportDialogs::platformDialogs() {
    return {platform::runSavePanel, platform::runAlert, platform::Application::activateIgnoringOtherApps};
}

std::string DiagnosticSupportController::defaultArchiveName(platform::Date date,
                                                            const platform::TimeZone& timeZone) {
    return "Tarnix-Diagnostics-" + platform::formatDate(date, "yyyyMMdd-HHmmss", timeZone) + ".zip";
}

void DiagnosticSupportController::exportDiagnostics() {
    const AppLanguage language = settingsStore_.load().language;
    auto text = [language](std::string_view english, std::string_view chinese) {
        return std::string(pick(language, english, chinese));
    };

    platform::SavePanelOptions options;
    options.title = text("Export Diagnostic Logs", "导出诊断日志");
    options.proposedName = defaultArchiveName(platform::now());
    options.allowedExtension = "zip";
    options.fileTypeName = text("Zip archive", "Zip 压缩包");
    options.canCreateDirectories = true;
    dialogs_.activateApplication();
    const std::optional<std::filesystem::path> destination = dialogs_.runSavePanel(options);
    if (!destination || destination->empty()) return;

    auto exported = exporter_.exportTo(*destination);
    if (exported) {
        logStore_.log(DiagnosticLogCategory::export_, DiagnosticLogLevel::info, "diagnostic_export_completed",
                      {}, false);
        dialogs_.activateApplication();
        dialogs_.runAlert(text("Diagnostic Logs Exported", "诊断日志已导出"),
                          text("The diagnostic archive is ready to send to support.",
                               "诊断压缩包已生成，可以发送给技术支持。"));
        return;
    }
    logStore_.log(DiagnosticLogCategory::export_, DiagnosticLogLevel::error, "diagnostic_export_failed",
                  {{"error_type", "DiagnosticBundleExportError"}}, false);
    dialogs_.activateApplication();
    using Kind = DiagnosticBundleExportError::Kind;
    std::string detail = text("Please choose another location and try again.", "请选择其他位置后重试。");
    if (exported.error().kind == Kind::noLogFiles)
        detail = text("No diagnostic log could be read, so there is nothing to export.",
                      "没有可读取的诊断日志，无法导出。");
    else if (exported.error().kind == Kind::destinationNotRegularFile)
        detail = text(
            "The chosen destination is not a regular file (a device, a pipe, a folder or a link), so "
            "it was left as it was. Please choose another location.",
            "所选位置不是普通文件（设备、管道、文件夹或链接），因此没有被替换。请选择其他位置。");
    dialogs_.runAlert(text("Unable to Export Diagnostic Logs", "无法导出诊断日志"), detail);
}

}  // namespace tarnix
