// The user defaults document as tarnix reads it at launch: the bytes are the file
// defaults.json, and every store built on it loads its record (the preferences store also
// writes its migration mark, so the document is written back as well).
#include <filesystem>
#include <fstream>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/watermark_spec.h"
#include "fuzz/fuzz_target.h"
#include "platform/core/user_defaults.h"
#include "settings/preferences_settings_store.h"
#include "settings/settings_store.h"

using namespace tarnix;
namespace fs = std::filesystem;

TARNIX_FUZZ_TARGET(user_defaults_document) {
    const fs::path folder = fs::path(fuzz::scratchFolder()) / "defaults";
    static platform::UserDefaults defaults(folder);
    {
        std::ofstream file(defaults.filePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    SettingsStore settings(defaults);
    settings.load();
    PreferencesSettingsStore preferences(defaults);
    preferences.load();
    AnnotationToolPreferencesStore tools(defaults);
    for (const auto context : allAnnotationToolPreferencesContexts) {
        tools.load(context);
        loadWatermarkPreferences(defaults, context);
    }
    defaults.boolValue("tarnix.fuzz");
    defaults.contains("");
    // A document that could not be used was moved aside; the next input starts afresh.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().filename() != "defaults.json.lock") fs::remove(entry.path(), ignored);
}
