/*
 * Expands watermark templates at one fixed moment and compares the resulting text and, in the
 * table test, the notice that goes with it. The table covers the syntax at a single offset, and a
 * second test varies only the offset. All specs come from specAt, which sets both moment and
 * offset, so the results do not depend on the machine's clock or zone.
 */
#include "annotation/watermark_template.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

// 2024-03-05 07:08:09 at +08:00 is 2024-03-04 23:08:09 UTC.
WatermarkSpec specAt(std::string templateText, int64_t offsetMinutes = 480) {
    WatermarkSpec spec;
    spec.template_ = std::move(templateText);
    // The moment lies late in the UTC day so that 480 minutes carry it past midnight, which shows
    // that the offset moves the date as well as the hour.
    spec.timeBasis = std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + std::chrono::hours(23) +
                     std::chrono::minutes(8) + std::chrono::seconds(9);
    spec.timeZoneOffsetMinutes = offsetMinutes;
    return spec;
}

struct TemplateCase {
    const char* templateText;
    const char* expanded;
    const char* notice;  // nullptr for none
};

class WatermarkTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(WatermarkTemplate, Expands) {
    const TemplateCase& c = GetParam();
    const auto result = WatermarkRenderer::expandTemplate(specAt(c.templateText));
    EXPECT_EQ(result.text, c.expanded);
    if (c.notice) {
        EXPECT_EQ(result.notice, std::string(c.notice));
    } else {
        EXPECT_EQ(result.notice, std::nullopt);
    }
}

// An unknown variable stays as written while the others still expand. When a template also has an
// unclosed one, the notice for that wins, as in the row with $foo$ and a trailing $HH.
constexpr const char* kUnknown = "未知时间变量，已按原文显示";
constexpr const char* kUnclosed = "时间变量缺少结束符 $";

// Field names count only in exactly the listed case and length, so YYYY, yy and M are unknown.
// Separators may stand alone between the signs, and a doubled sign gives one literal sign.
INSTANTIATE_TEST_SUITE_P(
    Table, WatermarkTemplate,
    ::testing::Values(TemplateCase{"$yyyy-MM-dd HH:mm:ss$", "2024-03-05 07:08:09", nullptr},
                      TemplateCase{"$yyyyMMdd$_$HHmmss$", "20240305_070809", nullptr},
                      TemplateCase{"Price $$5", "Price $5", nullptr}, TemplateCase{"$$", "$", nullptr},
                      TemplateCase{"$YYYY$", "$YYYY$", kUnknown},
                      TemplateCase{"$yyyy年$", "$yyyy年$", kUnknown}, TemplateCase{"$ $", " ", nullptr},
                      TemplateCase{"$-$", "-", nullptr}, TemplateCase{"$yy$", "$yy$", kUnknown},
                      TemplateCase{"$M$", "$M$", kUnknown}, TemplateCase{"abc $yyyy", "abc $yyyy", kUnclosed},
                      TemplateCase{"abc$", "abc$", kUnclosed},
                      TemplateCase{"$foo$ $yyyy$ $HH", "$foo$ 2024 $HH", kUnclosed},
                      TemplateCase{"$foo$ $yyyy$", "$foo$ 2024", kUnknown},
                      TemplateCase{"拍摄于 $yyyy/MM/dd$", "拍摄于 2024/03/05", nullptr},
                      TemplateCase{"plain text\nline two", "plain text\nline two", nullptr},
                      TemplateCase{"", "", nullptr}));

TEST(WatermarkTemplateZone, TheOffsetDecidesTheFields) {
    EXPECT_EQ(WatermarkRenderer::expandTemplate(specAt("$dd HH$", 0)).text, "04 23");
    // 23:08 less 3 hours 30 minutes is 19:38 on the same day.
    EXPECT_EQ(WatermarkRenderer::expandTemplate(specAt("$dd HH:mm$", -210)).text, "04 19:38");
    // No zone has an offset of a week: the moment shows in UTC.
    EXPECT_EQ(WatermarkRenderer::expandTemplate(specAt("$dd HH$", 7 * 24 * 60)).text, "04 23");
    // This value would overflow if it were scaled to seconds, so it has to be recognised as out of
    // range before such arithmetic.
    EXPECT_EQ(WatermarkRenderer::expandTemplate(specAt("$dd HH$", INT64_MIN)).text, "04 23");
}

}  // namespace
}  // namespace tarnix
