// The stored settings values (each a JSON text kept in the user defaults) through their
// decoders; a value that decodes and encodes again must decode to the same record.
#include "annotation/annotation_tool_preferences.h"
#include "annotation/watermark_spec.h"
#include "fuzz/fuzz_target.h"
#include "settings/app_settings.h"
#include "settings/preferences_settings.h"

using namespace tarnix;

// The same bytes go through four decoders in turn. No block returns early, so an input refused by
// one decoder still reaches the next.
TARNIX_FUZZ_TARGET(settings_values) {
    const std::string_view text = fuzz::text(input);
    if (auto settings = AppSettings::fromJSON(text)) {
        // The range is checked on the decoded record, so the decoder itself has to refuse or
        // correct a count outside it.
        fuzz::check(settings->paletteVisibleCount >= AppSettings::minimumPaletteVisibleCount &&
                        settings->paletteVisibleCount <= AppSettings::maximumPaletteVisibleCount,
                    "app settings: palette count within its range");
        // When the encoder gives nothing, the comparison is skipped. Otherwise a second decode
        // that fails also compares unequal to the first result and aborts.
        if (auto again = settings->toJSON())
            fuzz::check(AppSettings::fromJSON(*again) == settings, "app settings: the same after a save");
    }
    if (auto preferences = PreferencesSettings::fromJSON(text)) {
        fuzz::check(
            PreferencesSettings::isSupportedUpdateCheckInterval(preferences->updateCheckIntervalHours),
            "preferences: a supported update interval");
        // The text being compared is the encoder's own output, not the input, so unknown or oddly
        // formatted JSON in the input does not matter here.
        if (auto again = preferences->toJSON())
            fuzz::check(PreferencesSettings::fromJSON(*again) == preferences,
                        "preferences: the same after a save");
    }
    if (auto tools = AnnotationToolPreferences::decoded(text)) {
        if (auto again = tools->encoded())
            fuzz::check(AnnotationToolPreferences::decoded(*again) == tools,
                        "tool preferences: the same after a save");
    }
    if (auto watermark = decodeWatermarkPreferences(text)) {
        if (auto again = encodeWatermarkPreferences(*watermark))
            fuzz::check(decodeWatermarkPreferences(*again) == watermark, "watermark: the same after a save");
    }
}
