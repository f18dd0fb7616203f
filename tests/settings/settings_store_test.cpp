/*
 * Checks loading and saving of the application settings record, one JSON object under a single
 * defaults key. Decoding is all or nothing: one bad member discards the whole record in favour of
 * the defaults, and decode() names the member at fault. A palette count that is a whole number out
 * of range is the exception, as it is clamped. save() reports a record without a JSON form and
 * leaves the stored value alone, while a failed write is both returned and passed to
 * onWriteFailed.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "settings/temp_defaults.h"

namespace tarnix {
namespace {

// Spelled out here so that tests can plant raw JSON where the store will look. The first test
// checks that the store uses the same key.
constexpr const char* appSettingsKey = "appSettings.v1";

class SettingsStoreTest : public ::testing::Test {
  protected:
    // Has to be declared before store, which is built from its defaults and must be destroyed
    // first.
    testing::TempDefaults temp;
    SettingsStore store{temp.defaults()};

    // Plants raw text without going through save(), so broken records can be loaded too. The check
    // is an EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    AppSettings loadStored(const std::string& json) {
        EXPECT_TRUE(temp.defaults().setData(appSettingsKey, json));
        return store.load();
    }
};

TEST_F(SettingsStoreTest, NothingStoredGivesDefaults) {
    const AppSettings s = store.load();
    EXPECT_EQ(s.language, AppLanguage::zhHans);
    EXPECT_EQ(s.interfaceFont, std::nullopt);
    EXPECT_TRUE(s.hotkeys.empty());
    EXPECT_TRUE(s.disabledHotkeys.empty());
    EXPECT_EQ(s.paletteVisibleCount, 20);
    EXPECT_EQ(s, AppSettings());
    EXPECT_EQ(store.key(), appSettingsKey);
}

TEST_F(SettingsStoreTest, PaletteCountIsClamped) {
    // Whole numbers are clamped to the range 4 to 20, so 2 and -7 become 4 and 25 becomes 20. 12.0
    // counts as the whole number 12, and null means the default of 20. The largest 64-bit integer
    // must be clamped before it is narrowed: its low 32 bits alone read as -1 and would end as 4.
    const std::pair<const char*, int> rows[] = {
        {R"({"paletteVisibleCount":2})", 4},     {R"({"paletteVisibleCount":25})", 20},
        {R"({"paletteVisibleCount":4})", 4},     {R"({"paletteVisibleCount":20})", 20},
        {R"({"paletteVisibleCount":null})", 20}, {R"({"paletteVisibleCount":-7})", 4},
        {R"({"paletteVisibleCount":12.0})", 12}, {R"({"paletteVisibleCount":9223372036854775807})", 20},
    };
    for (const auto& [json, expected] : rows)
        EXPECT_EQ(loadStored(json).paletteVisibleCount, expected) << json;
}

// Each row: a stored value and the member that the diagnostic line names ("" when the value
// is not a JSON object at all).
TEST_F(SettingsStoreTest, AnyBadMemberGivesTheWholeDefaultRecordAndIsNamed) {
    // The valid count of 12 beside another bad member is the probe: a decoder that fell back
    // member by member would keep it and differ from the default of 20. Key codes must be whole
    // numbers that fit in 32 unsigned bits, so -1, 50.5 and 4294967296, which is 2 to the power
    // 32, are refused. A count of 12.5 or 1e300 is an error and not a value to clamp.
    const std::pair<const char*, const char*> rows[] = {
        {R"({"language":"fr","paletteVisibleCount":12})", "language"},
        {R"({"language":7,"paletteVisibleCount":12})", "language"},
        {R"({"hotkeys":{"capture":{"keyCode":50}},"paletteVisibleCount":12})", "hotkeys"},
        {R"({"hotkeys":{"capture":{"keyCode":-1,"modifiers":256}},"paletteVisibleCount":12})", "hotkeys"},
        {R"({"hotkeys":{"capture":{"keyCode":4294967296,"modifiers":256}},"paletteVisibleCount":12})",
         "hotkeys"},
        {R"({"hotkeys":{"capture":{"keyCode":50.5,"modifiers":256}},"paletteVisibleCount":12})", "hotkeys"},
        {R"({"hotkeys":{"capture":{"keyCode":"50","modifiers":256}},"paletteVisibleCount":12})", "hotkeys"},
        {R"({"hotkeys":{"capture":null},"paletteVisibleCount":12})", "hotkeys"},
        {R"({"hotkeys":[],"paletteVisibleCount":12})", "hotkeys"},
        {R"({"disabledHotkeys":["capture",3],"paletteVisibleCount":12})", "disabledHotkeys"},
        {R"({"disabledHotkeys":"capture","paletteVisibleCount":12})", "disabledHotkeys"},
        {R"({"paletteVisibleCount":"12"})", "paletteVisibleCount"},
        {R"({"paletteVisibleCount":12.5})", "paletteVisibleCount"},
        {R"({"paletteVisibleCount":1e300})", "paletteVisibleCount"},
        {R"({"interfaceFont":{"familyName":"Noto Sans"},"paletteVisibleCount":12})", "interfaceFont"},
        {R"({"interfaceFont":{"pointSize":13},"paletteVisibleCount":12})", "interfaceFont"},
        {R"({"interfaceFont":{"familyName":"Noto Sans","pointSize":13,"weight":"bold"},"paletteVisibleCount":12})",
         "interfaceFont"},
        {R"({"interfaceFont":"Noto Sans","paletteVisibleCount":12})", "interfaceFont"},
        {R"([{"paletteVisibleCount":12}])", ""},
        {R"("paletteVisibleCount")", ""},
        {R"(null)", ""},
        {R"(not json)", ""},
        {R"({"paletteVisibleCount":12)", ""},  // truncated
        {"", ""},
    };
    for (const auto& [json, member] : rows) {
        EXPECT_EQ(loadStored(json), AppSettings()) << json;
        // The unreadable value is left as it was.
        EXPECT_EQ(temp.defaults().data(appSettingsKey), json);
        // load() does not return the reason, so the same text is decoded directly to see which
        // member is named.
        const auto decoded = AppSettings::decode(json);
        // error() may be read only when there is no value, so a successful decode has to stop the
        // test here.
        ASSERT_FALSE(decoded) << json;
        EXPECT_EQ(decoded.error(), member) << json;
    }
}

TEST_F(SettingsStoreTest, AValueNestedTooDeeplyToWalkIsUnreadable) {
    // The language is valid and differs from the default, so getting the defaults back shows that
    // the whole record was dropped and not just the hot keys.
    const std::string deep = R"({"language":"english","hotkeys":{"x":)" + std::string(100'000, '[') +
                             std::string(100'000, ']') + "}}";
    EXPECT_EQ(loadStored(deep), AppSettings());
}

TEST_F(SettingsStoreTest, AFailedWriteIsReportedToTheOwner) {
    int failures = 0;
    store.onWriteFailed = [&] { ++failures; };
    // The save that works must not call the handler, which the count of 0 confirms before the
    // folder is blocked.
    ASSERT_TRUE(store.save(AppSettings()));
    EXPECT_EQ(failures, 0);
    // A file where the settings folder should be (a permission check would not stop root).
    std::filesystem::remove_all(temp.path());
    // With a regular file under the folder's name, the folder cannot simply be created again for
    // the next write.
    std::ofstream(temp.path()) << "in the way";
    EXPECT_EQ(store.save(AppSettings()), std::unexpected(SettingsStoreError::writeFailed));
    std::filesystem::remove(temp.path());
    EXPECT_EQ(failures, 1);
}

TEST_F(SettingsStoreTest, ReadsEveryMemberAndIgnoresUnknownOnes) {
    // The members arrive in a different order from the one save() writes. Unknown ones are skipped
    // both at the top level and inside a hot key.
    const AppSettings s = loadStored(
        R"({"future":[1,2],"paletteVisibleCount":12,"disabledHotkeys":["teachingPen","teachingPen"],)"
        R"("hotkeys":{"capture":{"keyCode":50,"modifiers":256,"extra":true},"someday":{"keyCode":1,"modifiers":0}},)"
        R"("interfaceFont":{"familyName":"Noto Sans","pointSize":13.5,"weight":null},"language":"english"})");
    AppSettings expected;
    expected.language = AppLanguage::english;
    expected.interfaceFont = InterfaceFontSettings{"Noto Sans", 13.5, std::nullopt};
    // A hot key under an unknown action name stays in the map, so loading and saving again does
    // not lose it.
    expected.hotkeys = {{"capture", {50, 256}}, {"someday", {1, 0}}};
    // The repeated name in the stored list collapses to one entry.
    expected.disabledHotkeys = {"teachingPen"};
    expected.paletteVisibleCount = 12;
    EXPECT_EQ(s, expected);
}

TEST_F(SettingsStoreTest, EmptyObjectAndNullMembersGiveDefaults) {
    EXPECT_EQ(loadStored("{}"), AppSettings());
    // null for a whole member means absent and gives its default, whereas null for a single entry
    // inside hotkeys makes the record bad.
    EXPECT_EQ(loadStored(R"({"language":null,"interfaceFont":null,"hotkeys":null,"disabledHotkeys":null})"),
              AppSettings());
}

TEST_F(SettingsStoreTest, WritesMembersInOrderAndOmitsAbsentFont) {
    AppSettings s;
    s.language = AppLanguage::english;
    s.hotkeys["capture"] = {50, 256};
    s.disabledHotkeys = {"teachingPen"};
    s.paletteVisibleCount = 12;
    ASSERT_TRUE(store.save(s));
    // Compared byte for byte: the members have a fixed order, and a font that is not set is left
    // out and not written as null.
    EXPECT_EQ(temp.defaults().data(appSettingsKey),
              R"({"language":"english","hotkeys":{"capture":{"keyCode":50,"modifiers":256}},)"
              R"("disabledHotkeys":["teachingPen"],"paletteVisibleCount":12})");

    s = AppSettings();
    // The point size is a floating-point number, so 13 is written as 13.0. The missing weight is
    // left out, but empty hot keys and disabled hot keys are still written as {} and [].
    s.interfaceFont = InterfaceFontSettings{"Noto Sans", 13, std::nullopt};
    ASSERT_TRUE(store.save(s));
    EXPECT_EQ(temp.defaults().data(appSettingsKey),
              R"({"language":"zhHans","interfaceFont":{"familyName":"Noto Sans","pointSize":13.0},)"
              R"("hotkeys":{},"disabledHotkeys":[],"paletteVisibleCount":20})");
}

TEST_F(SettingsStoreTest, RoundTripsThroughTheDefaultsFile) {
    AppSettings s;
    s.language = AppLanguage::english;
    // 12.25 has an exact binary form and 0.3 does not, so equality after loading also requires
    // that enough digits are written. The family name covers text outside ASCII.
    s.interfaceFont = InterfaceFontSettings{"文泉驿微米黑", 12.25, 0.3};
    s.hotkeys = {
        {"capture", {50, 256}}, {"restoreMostRecentlyHiddenPinnedImage", {18, 4096 | 2048}}, {"x", {0, 0}}};
    s.disabledHotkeys = {"teachingPen", "recognizeText"};
    // 4 and 20 are the limits of the clamp and must come back unchanged; 11 lies between them.
    for (int count : {4, 11, 20}) {
        s.paletteVisibleCount = count;
        ASSERT_TRUE(store.save(s));
        EXPECT_EQ(store.load(), s);
        // Another store over the same file sees the change at once.
        platform::UserDefaults other = temp.reopened();
        EXPECT_EQ(SettingsStore(other).load(), s);
    }
}

TEST_F(SettingsStoreTest, EveryTruncationOfAValueLoadsAsDefaults) {
    AppSettings s;
    s.language = AppLanguage::english;
    s.interfaceFont = InterfaceFontSettings{"Noto Sans CJK SC", 13, 0.4};
    s.hotkeys = {{"capture", {50, 256}}};
    s.disabledHotkeys = {"teachingPen"};
    s.paletteVisibleCount = 9;
    const std::string full = *s.toJSON();
    // Before its final brace the object is incomplete, so each shorter prefix has to be refused as
    // a whole, even when several members were already readable.
    for (size_t length = 0; length < full.size(); ++length) {
        EXPECT_EQ(AppSettings::fromJSON(full.substr(0, length)), std::nullopt) << length;
    }
    EXPECT_EQ(AppSettings::fromJSON(full), s);
    // The store turns the same refusal into the default record.
    EXPECT_EQ(loadStored(full.substr(0, full.size() / 2)), AppSettings());
}

TEST_F(SettingsStoreTest, RecordWithoutJSONFormIsNotSaved) {
    ASSERT_TRUE(store.save(AppSettings()));
    // Taken after a good save; both refused saves below must leave exactly this text in storage.
    const auto before = temp.defaults().data(appSettingsKey);

    AppSettings bad;
    // JSON has no number for infinity, and the bytes FF FE in the next record are not valid UTF-8.
    // Both must be caught while encoding, before anything is written.
    bad.interfaceFont = InterfaceFontSettings{"Noto", std::numeric_limits<double>::infinity(), std::nullopt};
    EXPECT_EQ(store.save(bad), std::unexpected(SettingsStoreError::encodingFailed));
    bad.interfaceFont = InterfaceFontSettings{"\xff\xfe", 12, std::nullopt};
    EXPECT_EQ(store.save(bad), std::unexpected(SettingsStoreError::encodingFailed));
    EXPECT_EQ(temp.defaults().data(appSettingsKey), before);
}

}  // namespace
}  // namespace tarnix
