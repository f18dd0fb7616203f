/*
 * Checks how font family names are sorted, cleaned, translated and read from the font database.
 * Sorting and translation get the system family and the languages as arguments, so those tests
 * give the same result on any machine and need no application. The last test differs: it looks at
 * the state before and after a QGuiApplication exists, so nothing run earlier in the process may
 * have created one.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>
#include <set>

#include "settings/selection_toolbar_state.h"

namespace tarnix {
namespace {

namespace State = SelectionToolbarState;

// ---- fonts -----------------------------------------------------------------------------

TEST(TextFontCatalog, OrdersChineseFamiliesByPreferredLanguage) {
    const std::vector<std::string> families = {"Arial", "PingFang SC", "Noto Sans CJK SC", "霞鹜文楷",
                                               "Courier"};
    // Chinese leads the language list and English follows, which still puts the Chinese group
    // first. The families start out mixed, so both the grouping and the order within each group
    // come from the sort.
    auto chineseOrder =
        State::TextFontCatalog::orderedFamilies(families, "Sys Sans", {"zh-Hans-CN", "en-US"});
    // The system family counts as Chinese ("系统").
    auto zhSystem = State::TextFontCatalog::orderedFamilies({"Arial", "Sys Sans", "PingFang SC"}, "Sys Sans",
                                                            {"zh-Hans-CN"});
    EXPECT_EQ(zhSystem, (std::vector<std::string>{"PingFang SC", "Sys Sans", "Arial"}));
    EXPECT_EQ(chineseOrder,
              (std::vector<std::string>{"Noto Sans CJK SC", "PingFang SC", "霞鹜文楷", "Arial", "Courier"}));

    // The same input with English preferred swaps the two groups, while each group keeps its inner
    // order.
    auto englishOrder = State::TextFontCatalog::orderedFamilies(families, "Sys Sans", {"en-US"});
    EXPECT_EQ(englishOrder,
              (std::vector<std::string>{"Arial", "Courier", "Noto Sans CJK SC", "PingFang SC", "霞鹜文楷"}));

    // With no system family and no languages the Chinese group goes last. The input has it first,
    // so returning the list unsorted would fail here.
    auto none = State::TextFontCatalog::orderedFamilies({"PingFang SC", "Arial"}, "", {});
    EXPECT_EQ(none, (std::vector<std::string>{"Arial", "PingFang SC"}));
}

TEST(TextFontCatalog, TrimsAndRemovesDuplicatesAndEmptyNames) {
    auto list =
        State::TextFontCatalog::orderedFamilies({"Helvetica", " Helvetica ", "  ", "", "arial"}, "", {"en"});
    // Five names shrink to two: the padded Helvetica trims to a duplicate, and the blank and empty
    // names vanish. Case is ignored in sorting, since by byte value "H" (0x48) would come before
    // "a" (0x61).
    EXPECT_EQ(list, (std::vector<std::string>{"arial", "Helvetica"}));
    // One family offered by several foundries is one entry.
    auto folded = State::TextFontCatalog::orderedFamilies(
        {"Nimbus Sans [UKWN]", "Nimbus Sans [URW ]", "Nimbus Sans", "Fira [Code]", "[Bracketed]"}, "",
        {"en"});
    // A bracketed suffix is cut along with the space before it, so three Nimbus Sans entries merge
    // into one. A name that is nothing but brackets stays whole, because cutting it would leave an
    // empty name.
    EXPECT_EQ(folded, (std::vector<std::string>{"[Bracketed]", "Fira", "Nimbus Sans"}));
}

// The CJK families that Linux distributions install are Chinese families, listed by their
// Chinese names in a Chinese interface.
TEST(TextFontCatalog, LinuxChineseFamilies) {
    const struct {
        const char* family;
        const char* chinese;
    } cases[] = {
        {"Noto Sans CJK SC", "思源黑体-简"},     {"Noto Serif CJK SC", "思源宋体-简"},
        {"Noto Sans CJK TC", "思源黑體-繁"},     {"Noto Sans CJK JP", "思源黑体-日"},
        {"Noto Serif CJK KR", "思源宋体-韩"},    {"WenQuanYi Zen Hei", "文泉驿正黑"},
        {"WenQuanYi Micro Hei", "文泉驿微米黑"}, {"AR PL UMing CN", "文鼎PL细上海宋 CN"},
        {"AR PL UKai CN", "文鼎PL中楷 CN"},      {"Droid Sans Fallback", "Droid 黑体"},
        {"Source Han Sans SC", "思源黑体"},      {"Source Han Serif SC", "思源宋体"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(State::displayName(c.family, AppLanguage::zhHans, "Sys"), c.chinese) << c.family;
        EXPECT_EQ(State::displayName(c.family, AppLanguage::english, "Sys"), c.family) << c.family;
        // Arial stands first in the input, so the family has to be moved to reach the front.
        auto zhFirst = State::TextFontCatalog::orderedFamilies({"Arial", c.family}, "", {"zh-CN"});
        EXPECT_EQ(zhFirst.front(), c.family);
    }
}

TEST(TextFontCatalog, DisplayNames) {
    EXPECT_EQ(State::displayName("PingFang SC", AppLanguage::zhHans, "Sys"), "苹方-简");
    EXPECT_EQ(State::displayName("PingFang SC", AppLanguage::english, "Sys"), "PingFang SC");
    // The generic name is recognised after trimming even though the system family passed in is
    // "Sys"; the real system family name gets the same label below.
    EXPECT_EQ(State::displayName("  System ", AppLanguage::zhHans, "Sys"), "系统");
    EXPECT_EQ(State::displayName("  System ", AppLanguage::english, "Sys"), "System");
    EXPECT_EQ(State::displayName("Sys", AppLanguage::english, "Sys"), "System");
    EXPECT_EQ(State::displayName("Arial", AppLanguage::zhHans, "Sys"), "Arial");
    EXPECT_EQ(State::displayName("Arial", AppLanguage::english, "Sys"), "Arial");
}

TEST(TextFontCatalog, CJKIdeographRange) {
    EXPECT_TRUE(State::containsCJKIdeograph("Font 宋"));
    // U+4E00 and U+9FFF are the two ends of the range and both count as inside. The string with
    // U+4DFF and U+A000 further down holds the neighbours just outside.
    EXPECT_TRUE(State::containsCJKIdeograph("\u4E00"));
    EXPECT_TRUE(State::containsCJKIdeograph("\u9FFF"));
    EXPECT_FALSE(State::containsCJKIdeograph("ヒラギノ"));  // kana only
    EXPECT_FALSE(State::containsCJKIdeograph("\u4DFF\uA000"));
    EXPECT_FALSE(State::containsCJKIdeograph(""));
}

TEST(TextFontCatalog, FontFamiliesFromTheFontDatabase) {
    // This call has to come before the application is created. Its empty result must not be
    // remembered, or the call after construction would return nothing too.
    EXPECT_TRUE(State::TextFontCatalog::fontFamilies().empty());  // no application yet
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these locals
    // are declared before it and outlive it.
    int argc = 1;
    char arg0[] = "settings_test";
    char* argv[] = {arg0, nullptr};
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    auto families = State::TextFontCatalog::fontFamilies();
    ASSERT_FALSE(families.empty());
    std::set<std::string> unique(families.begin(), families.end());
    EXPECT_EQ(unique.size(), families.size());
    EXPECT_EQ(State::TextFontCatalog::fontFamilies(), families);  // cached
}

}  // namespace
}  // namespace tarnix
