/*
 * Checks loading and saving of the preferences record, kept as one JSON string in the user
 * defaults. Loading replaces bad members one at a time and then applies two repairs: an old
 * filename template becomes the current default, and recognition switches that are both on are
 * turned off once. A separate flag in the same defaults remembers that the one-time step has run,
 * so tests set or remove it before load() to choose the path. A repair writes the record back,
 * while an unreadable or merely incomplete value stays as stored.
 */
#include "settings/preferences_settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/temp_defaults.h"

namespace tarnix {
namespace {

constexpr const char* key = "preferencesSettings.v1";
// Marks the one-time reset of the recognition switches as done. It is stored beside the record and
// not inside it, so saving a record does not set it.
constexpr const char* flagKey = "preferencesSettings.textRecognitionFeedbackDefaults.v2";

class PreferencesStoreTest : public ::testing::Test {
  protected:
    // Declaration order matters: defaults refers to what temp owns and store is built from
    // defaults, so temp must be constructed first and destroyed last.
    testing::TempDefaults temp;
    platform::UserDefaults& defaults = temp.defaults();
    PreferencesSettingsStore store{defaults};

    // An absent flag counts as not migrated.
    bool migrated() { return defaults.boolValue(flagKey).value_or(false); }
    // The result is dereferenced unchecked, so this fits only records that have a JSON form; a
    // template that is not valid UTF-8 has none.
    static std::string encoded(const PreferencesSettings& s) { return *s.toJSON(); }
};

TEST_F(PreferencesStoreTest, EmptyDefaultsGiveDefaultsAndSetTheFlag) {
    const PreferencesSettings s = store.load();
    EXPECT_EQ(s, PreferencesSettings());
    EXPECT_EQ(s.filenameTemplate, "tarnix_截图_{yyyyMMdd}_{HHmmss}");
    EXPECT_TRUE(s.checksForUpdatesAtLaunch);
    EXPECT_EQ(s.updateCheckIntervalHours, 24);
    EXPECT_FALSE(s.disablesTextRecognitionSound);
    EXPECT_FALSE(s.disablesTextRecognitionSuccessNotification);
    EXPECT_TRUE(s.showsShortcutFeedback);
    EXPECT_TRUE(s.showsSystemShortcutFeedback);
    EXPECT_TRUE(migrated());
    // Loading from nothing sets the flag but writes no record. The defaults are not frozen into
    // storage until something is saved.
    EXPECT_FALSE(defaults.contains(key));
}

TEST_F(PreferencesStoreTest, UnreadableValueGivesDefaultsAndSetsTheFlag) {
    // 100,000 nested arrays inside a known member. The JSON is well formed, but a recursive walk
    // of that depth could exhaust the stack, so it has to be treated like unreadable text.
    const std::string deep =
        "{\"filenameTemplate\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    for (const std::string& json : {std::string("not json"), std::string("[1,2]"), std::string("\"text\""),
                                    std::string("{\"truncated\":"), std::string("null"), deep}) {
        // Each load sets the flag, so it is removed first. Otherwise the later rows would pass on
        // the flag left by the row before.
        defaults.remove(flagKey);
        defaults.setData(key, json);
        EXPECT_EQ(store.load(), PreferencesSettings()) << json;
        EXPECT_TRUE(migrated()) << json;
        EXPECT_EQ(defaults.data(key), json) << "left in place";
    }
}

TEST_F(PreferencesStoreTest, BadMembersFallBackOneByOne) {
    // With the flag set, the one-time reset is out of play and the results show decoding alone.
    defaults.setBool(flagKey, true);
    struct Row {
        const char* json;
        PreferencesSettings expected;
    };
    PreferencesSettings showsNone;
    showsNone.showsShortcutFeedback = false;
    PreferencesSettings every48;
    every48.updateCheckIntervalHours = 48;
    PreferencesSettings custom;
    custom.filenameTemplate = "shot {HHmmss}";
    custom.checksForUpdatesAtLaunch = false;
    custom.updateCheckIntervalHours = 1;
    custom.disablesTextRecognitionSound = true;
    custom.showsSystemShortcutFeedback = false;
    // A bad member falls back by itself. The interval 5 is not supported and becomes 24, 48.0
    // counts as the whole number 48, and 1e40 is refused instead of overflowing. Types are not
    // converted, so "48" is no interval and 1 is no boolean. In the rows with several members the
    // valid showsShortcutFeedback survives next to the bad ones.
    const Row rows[] = {
        {R"({"updateCheckIntervalHours":5})", PreferencesSettings()},
        {R"({"updateCheckIntervalHours":48})", every48},
        {R"({"updateCheckIntervalHours":48.0})", every48},
        {R"({"updateCheckIntervalHours":"48"})", PreferencesSettings()},
        {R"({"updateCheckIntervalHours":-24})", PreferencesSettings()},
        {R"({"updateCheckIntervalHours":1e40})", PreferencesSettings()},
        {R"({"checksForUpdatesAtLaunch":"yes","showsShortcutFeedback":false})", showsNone},
        {R"({"checksForUpdatesAtLaunch":1,"showsShortcutFeedback":false,"filenameTemplate":7})", showsNone},
        {R"({"filenameTemplate":null,"showsShortcutFeedback":false,"extra":{}})", showsNone},
        {R"({"filenameTemplate":"shot {HHmmss}","checksForUpdatesAtLaunch":false,"updateCheckIntervalHours":1,)"
         R"("disablesTextRecognitionSound":true,"showsSystemShortcutFeedback":false})",
         custom},
        {"{}", PreferencesSettings()},
    };
    for (const Row& r : rows) {
        defaults.setData(key, r.json);
        EXPECT_EQ(store.load(), r.expected) << r.json;
    }
}

TEST_F(PreferencesStoreTest, AFailedWriteIsReportedToTheOwner) {
    int failures = 0;
    store.onWriteFailed = [&] { ++failures; };
    // A save that works comes first, which ties the later error to the blocked folder. It must not
    // call the handler either, since the counter has to end at 1.
    ASSERT_TRUE(store.save(PreferencesSettings()));
    std::filesystem::remove_all(temp.path());
    std::ofstream(temp.path()) << "in the way";  // no folder to write into, even for root
    EXPECT_EQ(store.save(PreferencesSettings()), std::unexpected(SettingsStoreError::writeFailed));
    std::filesystem::remove(temp.path());
    EXPECT_EQ(failures, 1);
}

TEST_F(PreferencesStoreTest, LegacyTemplateIsRewrittenOnLoad) {
    defaults.setBool(flagKey, true);
    defaults.setData(
        key, R"({"filenameTemplate":"tarnix 截图 {yyyyMMdd}-{HHmmss}","showsShortcutFeedback":false})");
    // The template is the one member that changes; the stored false for shortcut feedback must
    // survive the rewrite.
    PreferencesSettings expected;
    expected.showsShortcutFeedback = false;
    EXPECT_EQ(store.load(), expected);
    // What gets written back is the full record with all seven members, not the two that were
    // stored.
    EXPECT_EQ(defaults.data(key), encoded(expected));

    // With a trailing space it is some other template and stays.
    defaults.setData(key, R"({"filenameTemplate":"tarnix 截图 {yyyyMMdd}-{HHmmss} "})");
    // The old template is recognised by exact comparison, so one extra space keeps it both in the
    // result and in storage.
    EXPECT_EQ(store.load().filenameTemplate, "tarnix 截图 {yyyyMMdd}-{HHmmss} ");
    EXPECT_EQ(defaults.data(key), R"({"filenameTemplate":"tarnix 截图 {yyyyMMdd}-{HHmmss} "})");
}

TEST_F(PreferencesStoreTest, LegacyTemplateBeforeMigrationAlsoResetsRecognitionSwitches) {
    defaults.setData(
        key, R"({"filenameTemplate":"tarnix 截图 {yyyyMMdd}-{HHmmss}",)"
             R"("disablesTextRecognitionSound":true,"disablesTextRecognitionSuccessNotification":true})");
    // Both repairs apply in a single load: the template becomes the default one and, because the
    // flag is not set yet, both switches go off. The outcome equals a default record, and that is
    // what is stored.
    const PreferencesSettings s = store.load();
    EXPECT_EQ(s, PreferencesSettings());
    EXPECT_TRUE(migrated());
    EXPECT_EQ(defaults.data(key), encoded(PreferencesSettings()));
}

TEST_F(PreferencesStoreTest, RecognitionSwitchesAreResetOnlyOnce) {
    PreferencesSettings both;
    both.disablesTextRecognitionSound = true;
    both.disablesTextRecognitionSuccessNotification = true;
    // Saving leaves the flag unset; otherwise the load below would keep both switches.
    ASSERT_TRUE(store.save(both));

    EXPECT_EQ(store.load(), PreferencesSettings());
    EXPECT_TRUE(migrated());
    EXPECT_EQ(defaults.data(key), encoded(PreferencesSettings()));

    // The user switches both on again: later loads respect it.
    ASSERT_TRUE(store.save(both));
    EXPECT_EQ(store.load(), both);
    // A new store over the same defaults agrees, because the memory of the reset is held in the
    // defaults and not in the store object.
    EXPECT_EQ(PreferencesSettingsStore(defaults).load(), both);
}

TEST_F(PreferencesStoreTest, FirstLoadWithOneSwitchChangesNothing) {
    PreferencesSettings sound;
    sound.disablesTextRecognitionSound = true;
    const std::string stored = R"({"disablesTextRecognitionSound":true})";
    defaults.setData(key, stored);
    // The reset needs both switches on. With just one, loading sets the flag and nothing else, and
    // the short stored text is not expanded to a full record.
    EXPECT_EQ(store.load(), sound);
    EXPECT_TRUE(migrated());
    EXPECT_EQ(defaults.data(key), stored) << "not saved";
}

TEST_F(PreferencesStoreTest, SavesEveryMemberInOrderAndRoundTrips) {
    PreferencesSettings s;
    s.filenameTemplate = "截图 {yyyyMMdd}";
    s.updateCheckIntervalHours = 72;
    s.showsSystemShortcutFeedback = false;
    ASSERT_TRUE(store.save(s));
    // Compared byte for byte: all seven members are written in a fixed order, including those that
    // still have their default value.
    EXPECT_EQ(
        defaults.data(key),
        R"({"filenameTemplate":"截图 {yyyyMMdd}","checksForUpdatesAtLaunch":true,"updateCheckIntervalHours":72,)"
        R"("disablesTextRecognitionSound":false,"disablesTextRecognitionSuccessNotification":false,)"
        R"("showsShortcutFeedback":true,"showsSystemShortcutFeedback":false})");
    EXPECT_EQ(store.load(), s);
    // Reading through a second defaults object shows that the save reached storage and not just
    // the memory of the first one.
    platform::UserDefaults other = temp.reopened();
    EXPECT_EQ(PreferencesSettingsStore(other).load(), s);

    // The byte C0 cannot occur in valid UTF-8, so this record has no JSON form. save() must report
    // that as an encoding failure, not as a failed write.
    s.filenameTemplate = "\xC0";
    EXPECT_EQ(store.save(s), std::unexpected(SettingsStoreError::encodingFailed));
}

TEST(PreferencesSettings, EveryTruncationIsUnreadableAsAWhole) {
    PreferencesSettings s;
    s.filenameTemplate = "截图 {HHmmss}";
    s.updateCheckIntervalHours = 6;
    const std::string full = *s.toJSON();
    // The closing brace is the last byte, so each shorter prefix, the empty one included, is
    // incomplete JSON. Some cuts also split a three-byte Chinese character. Members that were
    // already complete must not be rescued by the one-by-one fallback.
    for (size_t length = 0; length < full.size(); ++length) {
        EXPECT_EQ(PreferencesSettings::fromJSON(full.substr(0, length)), std::nullopt) << length;
    }
    EXPECT_EQ(PreferencesSettings::fromJSON(full), s);
}

TEST(PreferencesSettings, SupportedIntervals) {
    EXPECT_EQ(PreferencesSettings::supportedUpdateCheckIntervals, (std::array<int, 6>{1, 6, 12, 24, 48, 72}));
    // Neighbours of supported values such as 23 and 25 are refused; nothing is rounded to the
    // nearest interval.
    for (int h : {0, 2, 5, 23, 25, 73, -1})
        EXPECT_FALSE(PreferencesSettings::isSupportedUpdateCheckInterval(h)) << h;
}

}  // namespace
}  // namespace tarnix
