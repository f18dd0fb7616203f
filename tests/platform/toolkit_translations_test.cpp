// The toolkit's dialog texts follow the interface language, back and forth.

#include "platform/ui/toolkit_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tarnix {
namespace {

TEST(ToolkitTranslations, DialogTextsFollowTheLanguage) {
    int argc = 1;
    char name[] = "toolkit_translations_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    ASSERT_TRUE(platform::applyToolkitLanguage(true));
    EXPECT_EQ(cancel(), QString::fromUtf8("取消"));
    ASSERT_TRUE(platform::applyToolkitLanguage(true));  // again: one catalogue, still Chinese
    EXPECT_EQ(cancel(), QString::fromUtf8("取消"));
    EXPECT_TRUE(platform::applyToolkitLanguage(false));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace tarnix
