#include "settings/capture_filename_provider.h"

namespace tarnix {

CaptureFilenameProvider::CaptureFilenameProvider(PreferencesSettingsStoring& settingsStore,
                                                 FilenameTemplateRenderer renderer)
    : settingsStore_(settingsStore), renderer_(renderer) {}

std::string CaptureFilenameProvider::filename(platform::Date date, const platform::TimeZone& timeZone) {
    const PreferencesSettings settings = settingsStore_.load();
    if (auto name = renderer_.render(settings.filenameTemplate, date, timeZone)) return *name;
    if (auto name = renderer_.render(PreferencesSettings::defaultFilenameTemplate, date, timeZone))
        return *name;
    return std::string(fallbackFilename);
}

platform::SavePanelOptions capturePNGSavePanelOptions(CaptureFilenameProviding& filenames) {
    platform::SavePanelOptions options;
    options.proposedName = filenames.filename(platform::now(), platform::TimeZone::current());
    options.allowedExtension = "png";
    options.fileTypeName = "PNG";
    return options;
}

}  // namespace tarnix
