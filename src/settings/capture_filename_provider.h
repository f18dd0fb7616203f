#pragma once
// The name proposed for a saved capture: the user's template, else the default template,
// else a fixed name. Never fails.

#include <string>

#include "platform/core/date.h"
#include "platform/ui/alert.h"
#include "platform/ui/alert_choice.h"
#include "settings/app_language.h"
#include "settings/filename_template_renderer.h"
#include "settings/preferences_settings_store.h"

namespace tarnix {

class CaptureFilenameProviding {
  public:
    virtual ~CaptureFilenameProviding() = default;
    virtual std::string filename(platform::Date date, const platform::TimeZone& timeZone) = 0;
};

class CaptureFilenameProvider final : public CaptureFilenameProviding {
  public:
    static constexpr std::string_view fallbackFilename = "tarnix_截图.png";

    explicit CaptureFilenameProvider(PreferencesSettingsStoring& settingsStore,
                                     FilenameTemplateRenderer renderer = FilenameTemplateRenderer());

    std::string filename(platform::Date date, const platform::TimeZone& timeZone) override;

  private:
    PreferencesSettingsStoring& settingsStore_;
    FilenameTemplateRenderer renderer_;
};

// The save panel of a captured picture: PNG files only, under the name `filenames` proposes now.
platform::SavePanelOptions capturePNGSavePanelOptions(CaptureFilenameProviding& filenames);

// The longest file name the file system holds, in bytes.
inline constexpr size_t kMaximumFileNameBytes = 255;

// What a save tells the user when its file cannot be written, or when the chosen name is longer
// than a file name may be. The first button goes back to the save panel.
platform::AlertChoiceText captureSaveFailureAlert(AppLanguage language);
platform::AlertChoiceText captureFileNameTooLongAlert(AppLanguage language);

}  // namespace tarnix
