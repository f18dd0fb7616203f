/*
 * Checks how annotation tool settings survive storage and turn back into values the overlay can
 * draw with. A record goes from memory to JSON text to the user defaults and back, and reading it
 * has two stages: decoding refuses text of the wrong structure, then the resolved functions bring
 * odd values into range or replace them. The later tests use a store over a temporary folder. It
 * writes in the background, so a test must flush or destroy it before looking in the defaults for
 * what was saved.
 */
#include "annotation/annotation_tool_preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/user_defaults.h"

namespace tarnix {
namespace {

// Its values differ from a default style's, so a result shows whether it came from the fallback.
// The stroke width is left at the default of 3, which the NaN check below falls back to.
CaptureAnnotationStyle fallbackStyle() {
    CaptureAnnotationStyle f;
    f.strokeColor = {0.1, 0.2, 0.3, 1};
    f.fillColor = {0.4, 0.5, 0.6, 1};
    f.strokePattern = CaptureStrokePattern::dashNarrow;
    f.textFontFamily = "Fallback Sans";
    f.textOutlineWidth = 7;
    return f;
}

TEST(PersistedAnnotationStyle, AppliesWithClampsAndFallbacks) {
    PersistedAnnotationStyle p(CaptureAnnotationStyle{});
    p.strokeWidth = 0.2;
    p.cornerRadius = -4;
    p.textSize = 100;
    p.textOutlineWidth = 45;
    // Stroke patterns have raw values 0 to 5, so 9 names none. Unlike the sizes above it is not
    // clamped to the nearest; the fallback's dashNarrow is expected.
    p.strokePattern = 9;
    p.textOutlineEnabled = true;
    p.textOutlineColor = PersistedAnnotationColor{0, 1, 0, 0};  // alpha 0 is valid
    // One component outside 0 to 1 makes the whole colour invalid: red 1.2 is not cut to 1, the
    // fallback's stroke colour is taken instead.
    p.strokeColor = PersistedAnnotationColor{1.2, 0, 0, 1};
    p.fillColor.reset();
    CaptureAnnotationStyle s = p.resolved(fallbackStyle());
    EXPECT_EQ(s.strokeWidth, 1);
    EXPECT_EQ(s.cornerRadius, 0);
    EXPECT_EQ(s.textSize, 72);
    EXPECT_EQ(s.textOutlineWidth, 30);
    EXPECT_EQ(s.strokePattern, CaptureStrokePattern::dashNarrow);
    EXPECT_FALSE(s.textOutlineEnabled);
    EXPECT_EQ(s.textOutlineColor, (platform::Color{0, 1, 0, 0}));
    EXPECT_EQ(s.strokeColor, fallbackStyle().strokeColor);
    EXPECT_EQ(s.fillColor, fallbackStyle().fillColor);
    EXPECT_FALSE(s.textFontFamily);  // none stored: the fallback's family is not used

    p.strokeWidth = 500;
    // One character over the limit of 200: the name is dropped, not cut short. An empty name also
    // counts as none.
    p.textFontFamily = std::string(201, 'x');
    s = p.resolved(fallbackStyle());
    EXPECT_EQ(s.strokeWidth, 35);
    EXPECT_FALSE(s.textFontFamily);
    p.textFontFamily = "";
    EXPECT_FALSE(p.resolved(fallbackStyle()).textFontFamily);
    p.textFontFamily = std::string(200, 'x');
    EXPECT_TRUE(p.resolved(fallbackStyle()).textFontFamily);
    p.strokeWidth = NAN;
    EXPECT_EQ(p.resolved(fallbackStyle()).strokeWidth, fallbackStyle().strokeWidth);
    EXPECT_FALSE((PersistedAnnotationColor{-0.1, 0, 0, 1}.color()));
    EXPECT_EQ((PersistedAnnotationColor{-0.0, 0, 0, 1}.color()->red), 0.0);
}

// A stored width beyond what any options toolbar offers (the mosaic brush's 35) drew a shape
// thicker than itself, which then vanished from the overlay and the image.
TEST(PersistedAnnotationStyle, HostileStoredNumbersApplyWithinWhatTheToolbarsOffer) {
    struct Case {
        double stored;
        double expectedWidth;
    };
    // Finite numbers are clamped to 1...35 however large, so 1e308 gives 35 and -1e308 gives 1.
    // Infinity is not clamped but handled like NaN: it gives the fallback's 3.
    const Case cases[] = {{200, 35}, {1e308, 35}, {-1e308, 1}, {INFINITY, 3}, {36, 35}, {35, 35}, {7, 7}};
    for (const Case& c : cases) {
        PersistedAnnotationStyle p(CaptureAnnotationStyle{});
        p.strokeWidth = c.stored;
        CaptureAnnotationStyle fallback;
        fallback.strokeWidth = 3;
        EXPECT_EQ(p.resolved(fallback).strokeWidth, c.expectedWidth) << c.stored;
    }
    // Through the JSON text a settings file holds.
    nlohmann::json j = nlohmann::json::parse(*AnnotationToolPreferences{}.encoded());
    j["shapeStyle"]["strokeWidth"] = 1e308;
    j["shapeStyle"]["cornerRadius"] = 1e308;
    j["textStyle"]["textSize"] = 1e308;
    const auto decoded = AnnotationToolPreferences::decoded(j.dump());
    ASSERT_TRUE(decoded);
    const CaptureAnnotationStyle shape = decoded->shapeStyle.resolved(CaptureAnnotationStyle{});
    EXPECT_EQ(shape.strokeWidth, 35);
    EXPECT_EQ(shape.cornerRadius, 30);
    EXPECT_EQ(decoded->textStyle.resolved(CaptureAnnotationStyle{}).textSize, 72);
}

TEST(AnnotationToolPreferences, OptionsReadBackAsTheOverlayExpects) {
    AnnotationToolPreferences p;
    struct ZoomCase {
        double stored, read;
    };
    // A stored zoom reads as a nearby step, not as itself: 3.6 gives 4, and values beyond the ends
    // give 1.5 or 4. 1.75 lies halfway between 1.5 and 2 and takes the lower.
    for (auto [stored, read] : {ZoomCase{2.5, 2}, {3.6, 4}, {0.2, 1.5}, {1.75, 1.5}, {10, 4}}) {
        p.magnifierZoom = stored;
        EXPECT_EQ(p.resolvedMagnifierZoom(), read) << stored;
    }
    p.gaussianBlurValue = 3;
    p.pixelMosaicValue = 64;
    EXPECT_EQ(p.resolvedGaussianBlurValue(), 5);
    EXPECT_EQ(p.resolvedPixelMosaicValue(), 20);
    p.eraserMode = "lasso";
    EXPECT_FALSE(p.eraserIsRectangleMode());
    // Both numbers are outside the raw arrow types 0 to 6. The two ends fall back differently, so
    // such a record still gives an arrow with a head at its end and none at its start.
    p.startArrowType = 42;
    p.endArrowType = -1;
    EXPECT_EQ(p.resolvedStartArrowType(), CaptureArrowType::none);
    EXPECT_EQ(p.resolvedEndArrowType(), CaptureArrowType::normal);
    p.preferredMosaicKind = "other";
    EXPECT_EQ(p.resolvedMosaicKind(), CaptureAnnotationKind::mosaicStroke);
    p.numberMarkType = "cross";
    EXPECT_EQ(p.resolvedNumberMarkType(), CaptureNumberMarkType::cross);
    p.mosaicRedactionType = "blur";
    EXPECT_EQ(p.resolvedMosaicRedactionType(), CaptureMosaicRedactionType::gaussianBlur);
}

TEST(AnnotationToolPreferences, JsonIsStrictAboutStructureOnly) {
    AnnotationToolPreferences p;
    p.customColor = PersistedAnnotationColor{0.5, 0.25, 1, 1};
    p.textStyle.textFontFamily = "Noto Sans";
    auto text = p.encoded();
    ASSERT_TRUE(text);
    EXPECT_EQ(AnnotationToolPreferences::decoded(*text), p);

    // Parses the original text anew, so each call removes one key from an otherwise complete
    // record.
    auto without = [&](const char* key) {
        auto j = nlohmann::json::parse(*text);
        j.erase(key);
        return j.dump();
    };
    auto noCustom = AnnotationToolPreferences::decoded(without("customColor"));
    ASSERT_TRUE(noCustom);
    EXPECT_FALSE(noCustom->customColor);
    // The custom colour is optional and may be missing; a missing zoom refuses the whole record
    // instead of being filled with a default.
    EXPECT_FALSE(AnnotationToolPreferences::decoded(without("magnifierZoom")));

    auto j = nlohmann::json::parse(*text);
    j["gaussianBlurValue"] = "8";
    EXPECT_FALSE(AnnotationToolPreferences::decoded(j.dump()));
    j = nlohmann::json::parse(*text);
    j["shapeStyle"].erase("textBold");
    EXPECT_FALSE(AnnotationToolPreferences::decoded(j.dump()));
    j = nlohmann::json::parse(*text);
    j["shapeStyle"]["strokePattern"] = 9;  // a value out of range still reads
    EXPECT_TRUE(AnnotationToolPreferences::decoded(j.dump()));
    EXPECT_FALSE(AnnotationToolPreferences::decoded("not json"));
    // Nested far past any real record: refused before parsing, never a stack overflow.
    EXPECT_FALSE(AnnotationToolPreferences::decoded(std::string(100'000, '[') + std::string(100'000, ']')));
    EXPECT_FALSE(AnnotationToolPreferences::decoded("[]"));

    // JSON has no number for infinity, so encoding gives no text at all.
    p.magnifierZoom = INFINITY;
    EXPECT_FALSE(p.encoded());
}

// Gives each test its own defaults in a randomly named folder, so tests running at once do not see
// each other's values. A test keeps its store as a local: the store writes its last value when
// destroyed, which must happen before TearDown removes the folder and before defaults_ goes.
class AnnotationToolPreferencesStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnix-tool-prefs-" + platform::Uuid::random().lowercaseString());
        defaults_ = std::make_unique<platform::UserDefaults>(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
};

TEST_F(AnnotationToolPreferencesStoreTest, SavesPerContextUnderItsKey) {
    AnnotationToolPreferencesStore store(*defaults_);
    EXPECT_EQ(store.key(AnnotationToolPreferencesContext::pinnedImage),
              "tarnix.annotation-tool-preferences.v1.pinnedImage");
    AnnotationToolPreferences p;
    p.preferredShapeKind = "ellipse";
    EXPECT_TRUE(store.save(p, AnnotationToolPreferencesContext::pinnedImage));
    EXPECT_EQ(store.load(AnnotationToolPreferencesContext::pinnedImage), p);
    EXPECT_FALSE(store.load(AnnotationToolPreferencesContext::capture));

    // Plants unreadable text behind the store's back. Loading must give nothing and leave the text
    // in place.
    defaults_->setData(store.key(AnnotationToolPreferencesContext::capture), "{broken");
    EXPECT_FALSE(store.load(AnnotationToolPreferencesContext::capture));
    EXPECT_EQ(defaults_->data(store.key(AnnotationToolPreferencesContext::capture)), "{broken");
}

// Saves are written off the caller's thread, only when the value changed, and all of them are
// on disk once the store is flushed or gone.
TEST_F(AnnotationToolPreferencesStoreTest, WritesOnlyChangesAndNothingIsLostAtTheEnd) {
    constexpr auto capture = AnnotationToolPreferencesContext::capture;
    AnnotationToolPreferences p;
    p.preferredShapeKind = "ellipse";
    {
        AnnotationToolPreferencesStore store(*defaults_);
        ASSERT_TRUE(store.save(p, capture));
        EXPECT_EQ(store.load(capture), p) << "a value waiting for its write loads";
        store.flush();
        EXPECT_TRUE(defaults_->data(store.key(capture)));

        // Another writer changes the stored value; saving what the store knows writes nothing.
        ASSERT_TRUE(defaults_->setData(store.key(capture), "{other}"));
        // p has not changed since the last save. The store compares with what it knows, not with
        // the disk, so it skips a write that would have replaced the other text.
        ASSERT_TRUE(store.save(p, capture));
        store.flush();
        EXPECT_EQ(defaults_->data(store.key(capture)), "{other}");

        // The newest of several quick saves wins; the last is written by the destructor.
        for (int i = 1; i <= 20; ++i) {
            p.gaussianBlurValue = i;
            ASSERT_TRUE(store.save(p, capture));
        }
    }
    // A fresh store has no waiting values, so this reads what reached the defaults: the blur value
    // 20 of the last pass.
    EXPECT_EQ(AnnotationToolPreferencesStore(*defaults_).load(capture), p);
}

TEST_F(AnnotationToolPreferencesStoreTest, SaveReportsWhatItCouldNotStore) {
    AnnotationToolPreferencesStore store(*defaults_);
    AnnotationToolPreferences stored;
    stored.preferredShapeKind = "ellipse";
    ASSERT_TRUE(store.save(stored, AnnotationToolPreferencesContext::capture));

    AnnotationToolPreferences notFinite = stored;
    notFinite.magnifierZoom = NAN;
    auto encoding = store.save(notFinite, AnnotationToolPreferencesContext::capture);
    ASSERT_FALSE(encoding);
    EXPECT_EQ(encoding.error(), AnnotationToolPreferencesStoreError::encodingFailed);
    EXPECT_EQ(store.load(AnnotationToolPreferencesContext::capture), stored);

    // Defaults whose folder is a plain file cannot be written.
    const auto blocked = dir_ / "blocked";
    // The earlier save may still be waiting for its write, so the folder may not exist yet and the
    // plain file needs it.
    std::filesystem::create_directories(dir_);
    { std::ofstream(blocked) << "x"; }
    platform::UserDefaults unwritable(blocked);
    // The failure comes back from save itself, although writes normally happen off the caller's
    // thread.
    auto writing =
        AnnotationToolPreferencesStore(unwritable).save(stored, AnnotationToolPreferencesContext::capture);
    ASSERT_FALSE(writing);
    EXPECT_EQ(writing.error(), AnnotationToolPreferencesStoreError::writeFailed);
}

}  // namespace
}  // namespace tarnix
