/*
 * Chooses the name proposed for a saved capture and builds the texts and panel options that go
 * with saving it. A name is sought in order from the stored template, the default template and a
 * fixed string, so a template that cannot be rendered does not stop a save. The panel options take
 * their name through the interface, for the current moment.
 */
#include "settings/capture_filename_provider.h"

namespace tarnix {

// The store is kept by reference and must outlive this provider.
CaptureFilenameProvider::CaptureFilenameProvider(PreferencesSettingsStoring& settingsStore,
                                                 FilenameTemplateRenderer renderer)
    : settingsStore_(settingsStore), renderer_(renderer) {}

std::string CaptureFilenameProvider::filename(platform::Date date, const platform::TimeZone& timeZone) {
    // Loaded on every call, so a changed template counts from the next name on.
    const PreferencesSettings settings = settingsStore_.load();
    if (auto name = renderer_.render(settings.filenameTemplate, date, timeZone)) return *name;
    if (auto name = renderer_.render(PreferencesSettings::defaultFilenameTemplate, date, timeZone))
        return *name;
    // This name does not pass through the renderer, so it must already be a complete file name
    // with its extension.
    return std::string(fallbackFilename);
}

platform::SavePanelOptions capturePNGSavePanelOptions(CaptureFilenameProviding& filenames) {
    platform::SavePanelOptions options;
    options.proposedName = filenames.filename(platform::now(), platform::TimeZone::current());
    options.allowedExtension = "png";
    options.fileTypeName = "PNG";
    return options;
}

platform::AlertChoiceText captureSaveFailureAlert(AppLanguage language) {
    if (language == AppLanguage::english)
        return {"The Image Could Not Be Saved",
                "Tarnix could not write the file in that folder. Nothing there was changed. Choose another "
                "folder "
                "to save the capture.",
                "Choose Another Folder", "Cancel"};
    return {"无法保存图片", "Tarnix 无法在该文件夹中写入文件，其中的内容没有改变。请选择其他文件夹保存截图。",
            "选择其他文件夹", "取消"};
}

platform::AlertChoiceText captureFileNameTooLongAlert(AppLanguage language) {
    // The 255 in both texts repeats kMaximumFileNameBytes; change them together.
    if (language == AppLanguage::english)
        return {"The File Name Is Too Long",
                "The file name is longer than the 255 bytes a file name may have, so nothing was saved. "
                "Choose a shorter name, or shorten the file-name template in Preferences.",
                "Choose Another Name", "Cancel"};
    return {
        "文件名过长",
        "文件名超过了文件名允许的 255 字节，因此没有保存。请选择较短的名称，或在偏好设置中缩短文件名模板。",
        "选择其他名称", "取消"};
}

}  // namespace tarnix
