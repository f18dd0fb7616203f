/*
 * Checks the watermark's settings in three layers: the value types with their defaults and
 * conversions, the JSON text of the preferences, and that text stored per context through
 * UserDefaults. One sample record feeds most tests, and each broken or changed record is made from
 * it, so a failure points at the part that was altered. The decoder takes numbers out of range as
 * they are while the loader brings them into range, and the tests keep those two stages apart. A
 * test that changes TZ or writes below the temporary folder restores or removes that at its end.
 */
#include "annotation/watermark_spec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/user_defaults.h"

namespace tarnix {
namespace {

// The values differ from the defaults checked below (size 40 against 32, opacity 0.45 against 0.2,
// gap 150 against 100), so a field lost in a conversion shows up. Three different colour values
// reveal swapped channels, and the line break in the template has to survive JSON escaping.
WatermarkPreferences samplePreferences() {
    WatermarkPreferences p;
    p.template_ = "Copy $yyyy$\nline two";
    p.fontFamily = "DejaVu Sans";
    p.fontSizePx = 40;
    p.red = 0.1;
    p.green = 0.2;
    p.blue = 0.3;
    p.opacity = 0.45;
    p.placement = WatermarkPlacement::bottomCenter;
    p.gapPercent = 150;
    return p;
}

TEST(WatermarkPlacement, RawValuesRoundTripInListingOrder) {
    // Index i pairs this list with kAllWatermarkPlacements, so both need the same order, and a
    // placement added there needs its name here or the loop reads past the end.
    const char* raws[] = {"tile",    "bottomRight", "bottomLeft",   "topRight",
                          "topLeft", "topCenter",   "bottomCenter", "center"};
    for (size_t i = 0; i < kAllWatermarkPlacements.size(); ++i) {
        EXPECT_EQ(toRaw(kAllWatermarkPlacements[i]), raws[i]);
        EXPECT_EQ(watermarkPlacementFromRaw(raws[i]), kAllWatermarkPlacements[i]);
    }
    // Names match exactly: another letter case or an empty string gives nothing, not a fallback
    // placement.
    EXPECT_EQ(watermarkPlacementFromRaw("Tile"), std::nullopt);
    EXPECT_EQ(watermarkPlacementFromRaw(""), std::nullopt);
}

TEST(WatermarkSpec, DefaultsAndEquality) {
    WatermarkSpec spec;
    EXPECT_TRUE(spec.enabled);
    EXPECT_EQ(spec.template_, "");
    EXPECT_EQ(spec.fontFamily, std::nullopt);
    EXPECT_EQ(spec.fontSizePx, 32);
    EXPECT_EQ(spec.red, 0.5);
    EXPECT_EQ(spec.opacity, 0.2);
    EXPECT_EQ(spec.placement, WatermarkPlacement::tile);
    EXPECT_EQ(spec.gapPercent, 100);
    EXPECT_EQ(spec.canvasPixelWidth, 1);
    EXPECT_EQ(spec.canvasPixelHeight, 1);

    WatermarkSpec copy = spec;
    EXPECT_EQ(copy, spec);
    // The copy holds the same moment as the original, so one added millisecond is the only
    // difference.
    copy.timeBasis += std::chrono::milliseconds(1);
    EXPECT_NE(copy, spec) << "specs differing only in the moment are unequal";
    WatermarkSpec nan = spec;
    // Comparison goes field by field with floating-point rules, so such a spec is unequal even to
    // itself, and code that compares specs to detect a change would see one every time.
    nan.gapPercent = NAN;
    EXPECT_NE(nan, nan) << "a NaN equals nothing";
}

TEST(WatermarkSpec, TimeZoneOffsetComesFromTheCurrentZone) {
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell whether the variable was set.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // POSIX zone strings count hours west of UTC as positive, the reverse of the offset expected
    // here: "<+08>-8" lies 8 hours east, 480 minutes, and "<-0330>3:30" lies west, -(3 * 60 + 30)
    // = -210. The angle brackets allow digits and signs in a zone name.
    struct Case {
        const char* tz;
        int64_t minutes;
    } cases[] = {{"UTC", 0}, {"<+08>-8", 480}, {"<-0330>3:30", -210}};
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // The C library rereads TZ here, before the spec below is constructed and takes its
        // offset.
        tzset();
        EXPECT_EQ(WatermarkSpec().timeZoneOffsetMinutes, c.minutes) << c.tz;
    }
    // An unset variable also leaves the saved text empty, so the two cases need separate handling
    // to restore the environment exactly.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(WatermarkSpec, PreferencesCarryTheNineRememberedFields) {
    const WatermarkPreferences p = samplePreferences();
    const WatermarkSpec spec(p);
    // A spec built from remembered preferences starts switched off, whereas a default one starts
    // switched on; neither this flag nor the canvas size is part of the preferences.
    EXPECT_FALSE(spec.enabled);
    EXPECT_EQ(spec.canvasPixelWidth, 1);
    EXPECT_EQ(spec.canvasPixelHeight, 1);
    EXPECT_EQ(WatermarkPreferences(spec), p);
}

TEST(WatermarkPreferencesJson, RoundTripsWithAndWithoutFamily) {
    WatermarkPreferences p = samplePreferences();
    auto json = encodeWatermarkPreferences(p);
    ASSERT_TRUE(json);
    // An optional equals a plain value only when it holds one, so a failed decoding fails here
    // too.
    EXPECT_EQ(decodeWatermarkPreferences(*json), p);
    // The placement is stored by its raw name, so the number behind the enumerator does not matter
    // to stored records.
    EXPECT_EQ(nlohmann::json::parse(*json)["placement"], "bottomCenter");

    p.fontFamily.reset();
    json = encodeWatermarkPreferences(p);
    ASSERT_TRUE(json);
    EXPECT_FALSE(nlohmann::json::parse(*json).contains("fontFamily"))
        << "an absent family leaves the key out";
    EXPECT_EQ(decodeWatermarkPreferences(*json), p);
}

TEST(WatermarkPreferencesJson, UnreadableRecordsDecodeToNothing) {
    // Each object case below is a copy of this valid record with a single defect, so nothing else
    // can be the reason for its rejection.
    nlohmann::json good = nlohmann::json::parse(*encodeWatermarkPreferences(samplePreferences()));
    // The brackets of the third text balance, so it is only the depth and the type that are wrong;
    // a reader that recursed once per level could run out of stack on it.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{"},
        {"array", "[]"},
        {"nested past the limit",
         "{\"template\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}};
    // The font family is not in this list because a record without it is valid.
    for (const char* key :
         {"template", "fontSizePx", "red", "green", "blue", "opacity", "placement", "gapPercent"}) {
        nlohmann::json missing = good;
        missing.erase(key);
        cases.emplace_back(std::string("missing ") + key, missing.dump());
    }
    nlohmann::json badPlacement = good;
    badPlacement["placement"] = "middle";
    cases.emplace_back("unknown placement", badPlacement.dump());
    nlohmann::json wrongType = good;
    wrongType["fontSizePx"] = "32";
    cases.emplace_back("size as string", wrongType.dump());
    // The family may be absent, but when present with the wrong type it spoils the whole record
    // and is not treated as absent.
    nlohmann::json familyNumber = good;
    familyNumber["fontFamily"] = 3;
    cases.emplace_back("family as number", familyNumber.dump());
    for (const auto& [name, text] : cases) EXPECT_EQ(decodeWatermarkPreferences(text), std::nullopt) << name;
}

TEST(WatermarkPreferencesJson, NumbersAreTakenWithoutClampingAndNonFiniteOnesAreNotWritten) {
    WatermarkPreferences p = samplePreferences();
    p.fontSizePx = 300;
    // 300 lies above the 256 that loading allows, yet decoding alone keeps it.
    EXPECT_EQ(decodeWatermarkPreferences(*encodeWatermarkPreferences(p))->fontSizePx, 300);
    // JSON has no way to write infinity, so the whole record is refused and no altered value is
    // written.
    p.opacity = INFINITY;
    EXPECT_EQ(encodeWatermarkPreferences(p), std::nullopt);
}

TEST(WatermarkPreferencesStore, EachContextRemembersItsOwnRecord) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarnix-watermark-prefs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    platform::UserDefaults defaults(dir);
    EXPECT_EQ(watermarkPreferencesDefaultsKey(AnnotationToolPreferencesContext::pinnedImage),
              "tarnix.watermark.v1.pinnedImage");
    EXPECT_EQ(loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture), std::nullopt);

    const WatermarkPreferences p = samplePreferences();
    ASSERT_TRUE(saveWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture, p));
    EXPECT_EQ(loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture), p);
    EXPECT_EQ(loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::longImage), std::nullopt);

    WatermarkPreferences bad = p;
    bad.red = NAN;
    EXPECT_FALSE(saveWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture, bad));
    EXPECT_EQ(loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture), p)
        << "a failed encoding leaves the stored value as it was";

    // Written past the encoder, since saving could not produce a record whose template is a
    // number.
    ASSERT_TRUE(defaults.setData("tarnix.watermark.v1.teachingPen", "{\"template\":1}"));
    EXPECT_EQ(loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::teachingPen),
              std::nullopt);
    std::filesystem::remove_all(dir);
}

// A hand-edited settings file may hold any number; the panel shows and the renderer gets only
// values within the panel's ranges.
TEST(WatermarkPreferencesStore, HostileStoredNumbersLoadWithinThePanelsRanges) {
    struct Case {
        const char* key;
        const char* stored;  // JSON number text
        // A pointer to member lets each row name the field its key fills, so one loop can check
        // them all.
        double WatermarkPreferences::*field;
        double expected;
    };
    // A value outside its range moves to the nearest end: 8 to 256 for the size, 0 to 1 for
    // opacity and colours, 0 to 400 for the gap. One inside stays as it is, so 40.5 is not
    // rounded.
    const Case cases[] = {
        {"fontSizePx", "1e308", &WatermarkPreferences::fontSizePx, 256},
        {"fontSizePx", "-1e308", &WatermarkPreferences::fontSizePx, 8},
        {"fontSizePx", "-5", &WatermarkPreferences::fontSizePx, 8},
        {"fontSizePx", "300", &WatermarkPreferences::fontSizePx, 256},
        {"fontSizePx", "40.5", &WatermarkPreferences::fontSizePx, 40.5},
        {"opacity", "1e308", &WatermarkPreferences::opacity, 1},
        {"opacity", "-1e308", &WatermarkPreferences::opacity, 0},
        {"opacity", "0.45", &WatermarkPreferences::opacity, 0.45},
        {"gapPercent", "1e308", &WatermarkPreferences::gapPercent, 400},
        {"gapPercent", "-3", &WatermarkPreferences::gapPercent, 0},
        {"red", "2", &WatermarkPreferences::red, 1},
        {"green", "-0.5", &WatermarkPreferences::green, 0},
        {"blue", "1e308", &WatermarkPreferences::blue, 1},
    };
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarnix-watermark-hostile-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    platform::UserDefaults defaults(dir);
    const std::string good = *encodeWatermarkPreferences(samplePreferences());
    for (const Case& c : cases) {
        std::string text = good;
        const std::string key = std::string("\"") + c.key + "\":";
        // The old number runs from just after the colon to the next comma or closing brace.
        // Replacing it as text brings the exact characters of the row, such as 1e308, to the
        // decoder.
        const size_t at = text.find(key) + key.size();
        text.replace(at, text.find_first_of(",}", at) - at, c.stored);
        ASSERT_TRUE(defaults.setData("tarnix.watermark.v1.capture", text));
        const auto loaded = loadWatermarkPreferences(defaults, AnnotationToolPreferencesContext::capture);
        ASSERT_TRUE(loaded) << c.key << " " << c.stored;
        EXPECT_EQ((*loaded).*(c.field), c.expected) << c.key << " " << c.stored;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnix
