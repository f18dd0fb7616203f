/*
 * Tests the lookup of resources and build information in a bundle. The main bundle is compared
 * with the resources folder of the source tree, file by file. The fixture then builds a small
 * folder on disk, opens a bundle over it and looks files up by name, extension and subdirectory. A
 * second folder beside it holds a file that must stay out of reach.
 */
#include "platform/core/bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>

namespace tarnix::platform {
namespace {

namespace fs = std::filesystem;

TEST(Bundle, MainBundleCarriesTheBuildInformation) {
    const Bundle& bundle = Bundle::main();
    EXPECT_TRUE(QString::fromStdString(bundle.version()).contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")))
        << bundle.version();
    EXPECT_FALSE(bundle.build().empty());
    EXPECT_FALSE(bundle.identifier().empty());
    EXPECT_EQ(bundle.infoValue(Bundle::kShortVersionKey), bundle.version());
    EXPECT_EQ(bundle.infoValue("NoSuchKey"), std::nullopt);
}

TEST(Bundle, EveryFileOfTheResourcesFolderIsCompiledIn) {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    // The skip also returns from the test, so the null pointer does not reach the path below.
    if (source == nullptr) GTEST_SKIP() << "TARNIX_SOURCE_DIR is not set";
    const fs::path root = fs::path(source) / "resources";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), root);
        const auto subdirectory = relative.parent_path().string();
        // The extension from std::filesystem keeps its dot, as in ".txt", and files at the top
        // give an empty subdirectory; the lookup has to take both.
        auto data = Bundle::main().resourceData(relative.stem().string(), relative.extension().string(),
                                                subdirectory);
        ASSERT_TRUE(data) << relative;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(data->toStdString(), onDisk) << relative;
        ++checked;
    }
    // An empty folder would otherwise pass without a single comparison.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(Bundle::main().resourcePath("README", "txt"), QStringLiteral(":/README.txt"));
}

// A bundle over a folder of our own, with files at the top and in nested folders.
class FolderBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tarnix-bundle-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so the path may be copied to
        // root_ only after the call.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        write("top.txt", "top");
        write("Sounds/notification.mp3", "sound");
        write("Help/zh-Hans/index.json", "zh");
        write("Help/en/index.json", "en");
        // Read as a wildcard, a*b would match both this file and aXb; the different contents show
        // which one was found.
        write("Icons/a*b.png", "star");
        write("Icons/aXb.png", "plain");
        // This path begins with the whole text of the root's path, so a bare prefix comparison
        // would wrongly count it as inside.
        fs::create_directories(root_.parent_path() / (root_.filename().string() + "-outside"));
        outside_ = root_.parent_path() / (root_.filename().string() + "-outside");
        std::ofstream(outside_ / "secret.txt") << "secret";
    }
    void TearDown() override {
        fs::remove_all(root_);
        fs::remove_all(outside_);
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    // The first argument, the information values, is left empty, which is why version() gives an
    // empty string in the lookup test.
    Bundle bundle() const { return Bundle({}, QString::fromStdString(root_.string())); }
    std::string dataOf(std::string_view name, std::string_view ext, std::string_view sub = {}) const {
        auto data = bundle().resourceData(name, ext, sub);
        return data ? data->toStdString() : "<missing>";
    }

    fs::path root_, outside_;
};

TEST_F(FolderBundle, LooksUpByNameExtensionAndSubdirectory) {
    EXPECT_EQ(dataOf("top", "txt"), "top");
    EXPECT_EQ(dataOf("top", ".txt"), "top");
    EXPECT_EQ(dataOf("top.txt", ""), "top");
    EXPECT_EQ(dataOf("notification", "mp3"), "sound");  // found below the top folder
    EXPECT_EQ(dataOf("index", "json", "Help/zh-Hans"), "zh");
    EXPECT_EQ(dataOf("index", "json", "Help/en/"), "en");
    EXPECT_EQ(dataOf("index", "json"), "en");  // several matches: the first in name order
    // A given subdirectory limits the search: the file at the top is not used as a fallback.
    EXPECT_EQ(dataOf("top", "txt", "Help"), "<missing>");
    EXPECT_EQ(dataOf("top", "png"), "<missing>");
    EXPECT_EQ(dataOf("a*b", "png"), "star");  // no wildcards
    EXPECT_EQ(bundle().version(), "");
}

TEST_F(FolderBundle, RefusesNamesThatLeaveTheResources) {
    const std::string outsideName = outside_.filename().string();
    EXPECT_EQ(dataOf("../" + outsideName + "/secret", "txt"), "<missing>");
    EXPECT_EQ(dataOf("secret", "txt", "../" + outsideName), "<missing>");
    EXPECT_EQ(dataOf("secret", "txt", outside_.string()), "<missing>");
    // The file exists, so it is the slash in the name that makes this lookup fail.
    EXPECT_EQ(dataOf("Sounds/notification", "mp3"), "<missing>");  // folders go in the subdirectory
    EXPECT_EQ(dataOf("", ""), "<missing>");
}

}  // namespace
}  // namespace tarnix::platform
