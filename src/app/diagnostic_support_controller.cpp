/*
 * Runs the log export as one blocking sequence: pick a destination, hand it to the exporter, then
 * record one event and show one alert for success or failure. The dialogs come in as a set of
 * callables, so the same sequence runs against the real platform or against substitutes. The log
 * store, exporter and settings store are held by reference and must outlive the controller. The
 * archive name and the temporary-folder text are built by static functions from their arguments
 * alone.
 */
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
    // The fields run from year down to second, so names made in one time zone sort by time; a
    // clock at 14:07:09 gives the ending "-140709.zip". Two exports within the same second propose
    // the same name.
    return "Tarnix-Diagnostics-" + platform::formatDate(date, "yyyyMMdd-HHmmss", timeZone) + ".zip";
}

// Another location would not help: the archive could not be prepared before it was written.
std::string DiagnosticSupportController::temporaryFolderFailureText(AppLanguage language,
                                                                    const std::filesystem::path& folder,
                                                                    const std::string& reason) {
    // Any language other than English gets the Chinese text. The reason is inserted as received,
    // so it is not translated.
    if (language == AppLanguage::english)
        return "The archive could not be prepared in the temporary folder " + folder.string() + " (" +
               reason +
               "), so nothing was written to the chosen location. Free some disk space or make that folder "
               "writable, then try again.";
    return "无法在临时文件夹 " + folder.string() + " 中准备压缩包（" + reason +
           "），所选位置没有写入任何内容。请释放磁盘空间或确认该文件夹可写后重试。";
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
    // The command can be chosen while another application is in front, so activation comes before
    // the panel is shown.
    dialogs_.activateApplication();
    const std::optional<std::filesystem::path> destination = dialogs_.runSavePanel(options);
    // A cancelled panel or an empty path ends the command silently: nothing is exported, logged or
    // shown.
    if (!destination || destination->empty()) return;

    auto exported = exporter_.exportTo(*destination);
    if (exported) {
        // Recorded once the archive is complete, so this archive cannot contain its own completion
        // event.
        logStore_.log(DiagnosticLogCategory::export_, DiagnosticLogLevel::info, "diagnostic_export_completed",
                      {}, false);
        dialogs_.activateApplication();
        dialogs_.runAlert(text("Diagnostic Logs Exported", "诊断日志已导出"),
                          text("The diagnostic archive is ready to send to support.",
                               "诊断压缩包已生成，可以发送给技术支持。"));
        return;
    }
    // Refers into `exported`, which lives until the function returns, so the error stays valid for
    // the alert text below.
    const DiagnosticBundleExportError& error = exported.error();
    // The stage and the system's reason say what went wrong; neither names a path.
    logStore_.log(DiagnosticLogCategory::export_, DiagnosticLogLevel::error, "diagnostic_export_failed",
                  {{"error_type", error.typeName()},
                   {"stage", std::string(error.stageName())},
                   {"reason", error.reason}},
                  false);
    dialogs_.activateApplication();
    using Kind = DiagnosticBundleExportError::Kind;
    // The general advice stands for every failure that no branch below recognises. The first
    // matching branch wins, and each replaces the advice with text for its own case, since a
    // missing log, for example, is not cured by another destination.
    std::string detail = text("Please choose another location and try again.", "请选择其他位置后重试。");
    if (error.kind == Kind::noLogFiles)
        detail = text("No diagnostic log could be read, so there is nothing to export.",
                      "没有可读取的诊断日志，无法导出。");
    else if (error.kind == Kind::destinationNotRegularFile)
        detail = text(
            "The chosen destination is not a regular file (a device, a pipe, a folder or a link), so "
            "it was left as it was. Please choose another location.",
            "所选位置不是普通文件（设备、管道、文件夹或链接），因此没有被替换。请选择其他位置。");
    else if (error.isInTemporaryFolder())
        detail = temporaryFolderFailureText(language, exporter_.temporaryDirectory(), error.reason);
    dialogs_.runAlert(text("Unable to Export Diagnostic Logs", "无法导出诊断日志"), detail);
}

}  // namespace tarnix
