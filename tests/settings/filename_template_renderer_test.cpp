/*
 * Checks how a filename template becomes a PNG file name, and how a capture gets a name when the
 * template is unusable. The renderer is called directly with a fixed instant and time zone, and
 * returns either the name or the error that explains the refusal. The provider sits on top of it:
 * it reads the template from the preferences on each call and uses the default one when rendering
 * fails, so its callers always get a name. The last test follows that name into the save panel's
 * options.
 */
#include "settings/filename_template_renderer.h"

#include <gtest/gtest.h>

#include "settings/capture_filename_provider.h"
#include "settings/temp_defaults.h"

namespace tarnix {
namespace {

using platform::TimeZone;
using Error = FilenameTemplateError;

// 2024-03-05 14:07:09 in Shanghai (UTC+8).
const platform::Date instant = platform::Date(std::chrono::seconds(1709618829));
const TimeZone shanghai{"Asia/Shanghai"};

std::expected<std::string, Error> render(std::string_view t, const TimeZone& zone = shanghai) {
    return FilenameTemplateRenderer().render(t, instant, zone);
}

TEST(FilenameTemplateRenderer, RendersNames) {
    // Outer white space goes first, then leading dots, and only then is the extension looked at.
    // That is why .png becomes png.png: without its dot it no longer has an extension. An existing
    // extension counts in any letter case and is kept as typed.
    const std::pair<std::string, std::string> rows[] = {
        {"tarnix_截图_{yyyyMMdd}_{HHmmss}", "tarnix_截图_20240305_140709.png"},
        {"  shot {HHmmss}  ", "shot 140709.png"},
        {"\n\tshot\r\n", "shot.png"},
        {"{yyyyMMdd}", "20240305.png"},
        {"{yyyyMMdd}{yyyyMMdd}-{HHmmss}", "2024030520240305-140709.png"},
        {"Report.PNG", "Report.PNG"},
        {"Report.pNg", "Report.pNg"},
        {"Report.png.txt", "Report.png.txt.png"},
        {"a.b-c_d 屏幕", "a.b-c_d 屏幕.png"},
        {"png", "png.png"},
        // Never a hidden file.
        {".png", "png.png"},
        {"..shot {HHmmss}", "shot 140709.png"},
        {" .hidden.PNG", "hidden.PNG"},
        {"a.{HHmmss}", "a.140709.png"},
    };
    for (const auto& [t, name] : rows) EXPECT_EQ(render(t), name) << t;
}

TEST(FilenameTemplateRenderer, UsesTheGivenTimeZone) {
    EXPECT_EQ(render("{yyyyMMdd}_{HHmmss}", TimeZone::utc()), "20240305_060709.png");
    // Eight hours behind UTC, 06:07 falls on the evening before, so the date has to follow the
    // zone as well as the time.
    EXPECT_EQ(render("{yyyyMMdd}_{HHmmss}", TimeZone{"America/Los_Angeles"}), "20240304_220709.png");
}

TEST(FilenameTemplateRenderer, RefusesBadTemplates) {
    // White space is trimmed before separators are looked for, so a line break alone is empty
    // while one inside a name is refused. The first bad brace or variable is the one reported. In
    // {{yyyyMMdd}} the inner variable is valid and drops out, which leaves {} as the error. The
    // string with a NUL needs its length given, or it would end at the a.
    const std::pair<std::string, Error> rows[] = {
        {"", Error::empty()},
        {"   ", Error::empty()},
        {"\n \t", Error::empty()},
        {"...", Error::empty()},  // dots alone: no name once a hidden file's dots are dropped
        {"a/b", Error::pathSeparator()},
        {"a:b", Error::pathSeparator()},
        {"a\nb", Error::pathSeparator()},
        {"a\rb", Error::pathSeparator()},
        {std::string("a\0b", 3), Error::pathSeparator()},
        {"{name}/x", Error::pathSeparator()},  // separators are checked before variables
        {"x_{date}", Error::unknownVariable("{date}")},
        {"x_{YYYYMMDD}", Error::unknownVariable("{YYYYMMDD}")},
        {"x{", Error::unknownVariable("{")},
        {"x}", Error::unknownVariable("}")},
        {"}{yyyyMMdd}{", Error::unknownVariable("}")},
        {"{{yyyyMMdd}}", Error::unknownVariable("{}")},
        {"{{a}", Error::unknownVariable("{a}")},
        {"{a{b}c}", Error::unknownVariable("{b}")},
        {"{HHMMSS} {x}", Error::unknownVariable("{HHMMSS}")},
    };
    for (const auto& [t, error] : rows) EXPECT_EQ(render(t), std::unexpected(error)) << t;
}

TEST(FilenameTemplateError, DescriptionsAreChinese) {
    EXPECT_EQ(Error::unknownVariable("{x}").description(), "不支持的变量：{x}");
    EXPECT_EQ(Error::empty().description(), "文件名模板不能为空");
    EXPECT_EQ(Error::pathSeparator().description(), "文件名模板不能包含路径分隔符");
    // Equality includes the variable's text, which the table of refused templates relies on.
    EXPECT_NE(Error::unknownVariable("{x}"), Error::unknownVariable("{y}"));
}

// Keeps the preferences in memory and never fails; tests change settings directly to alter what
// the next load returns.
class StubPreferences : public PreferencesSettingsStoring {
  public:
    PreferencesSettings settings;
    PreferencesSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const PreferencesSettings& s) override {
        settings = s;
        return {};
    }
};

TEST(CaptureFilenameProvider, FallsBackToTheDefaultTemplate) {
    StubPreferences prefs;
    CaptureFilenameProvider provider(prefs);
    const std::pair<std::string, std::string> rows[] = {
        {"my {HHmmss}", "my 140709.png"},
        {"a/b", "tarnix_截图_20240305_140709.png"},
        {"   ", "tarnix_截图_20240305_140709.png"},
        {"{nope}", "tarnix_截图_20240305_140709.png"},
    };
    for (const auto& [t, name] : rows) {
        // Changed after the provider was built, so the row only passes if the template is read at
        // the time of the call.
        prefs.settings.filenameTemplate = t;
        EXPECT_EQ(provider.filename(instant, shanghai), name) << t;
    }
}

TEST(CaptureFilenameProvider, ReadsTheStoredTemplateOnEveryCall) {
    // Declared first so that the temporary defaults outlive the store and the provider built on
    // them.
    testing::TempDefaults temp;
    PreferencesSettingsStore store(temp.defaults());
    CaptureFilenameProvider provider(store);
    // Nothing has been saved yet, so this is the default template.
    EXPECT_EQ(provider.filename(instant, TimeZone::utc()), "tarnix_截图_20240305_060709.png");
    PreferencesSettings s;
    s.filenameTemplate = "Shot-{yyyyMMdd}.PNG";
    ASSERT_TRUE(store.save(s));
    EXPECT_EQ(provider.filename(instant, TimeZone::utc()), "Shot-20240305.PNG");
}

// Every save of a captured picture offers PNG files only, under the provider's name.
TEST(CaptureFilenameProvider, SavePanelOffersPNGUnderTheProposedName) {
    StubPreferences prefs;
    // A template without variables, because the options are built without a given instant and a
    // time in the name would vary from run to run.
    prefs.settings.filenameTemplate = "Shot";
    CaptureFilenameProvider provider(prefs);
    const platform::SavePanelOptions options = capturePNGSavePanelOptions(provider);
    EXPECT_EQ(options.proposedName, "Shot.png");
    EXPECT_EQ(options.allowedExtension, "png");
    EXPECT_EQ(options.fileTypeName, "PNG");
}

}  // namespace
}  // namespace tarnix
