/*
 * Checks which file the help loader picks for a language, and that the shipped help is complete.
 * The first tests write small resource trees into a temporary folder and tell the files apart by
 * chapter id or image width. They pin the fallback from English to Chinese: a whole document falls
 * back only when the English one is absent, while images fall back one by one. The parameterized
 * tests run once per language on the real resources under TARNIX_SOURCE_DIR and fail when that
 * variable is not set.
 */
#include "help/help_content_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "help_test_support.h"

namespace tarnix {
namespace {

using testing::chapterJSON;
using testing::documentJSON;

// A resource root that a test fills file by file, with a bundle pointing at it. The folder is
// deleted with the object, so it must outlive the loading done in the test.
class HelpResources {
  public:
    HelpResources() : bundle_({}, dir_.path()) {}
    // Creates the parent folders first, since QFile does not. WriteOnly truncates, so writing to a
    // path again replaces the file, which the fallback test uses to swap documents. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void write(const QString& relativePath, const QByteArray& bytes) {
        const QString path = dir_.path() + "/" + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The color is the same for all pictures; tests recognize a file by the size given here.
    void writeImage(const QString& relativePath, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QDir().mkpath(QFileInfo(dir_.path() + "/" + relativePath).path());
        ASSERT_TRUE(image.save(dir_.path() + "/" + relativePath, "PNG"));
    }
    HelpContentLoader loader() const { return HelpContentLoader(bundle_); }

  private:
    // Must stay declared before bundle_: members are constructed in this order, and bundle_ is
    // built from the path of dir_.
    QTemporaryDir dir_;
    platform::Bundle bundle_;
};

// A document with one chapter, whose id tells the test which file was loaded.
QByteArray document(const std::string& chapterID) {
    return QByteArray::fromStdString(documentJSON(chapterJSON(chapterID)));
}

TEST(HelpContentLoader, EnglishFallsBackToChineseDocumentOnlyWhenItHasNone) {
    HelpResources resources;
    resources.write("Help/zh-Hans.json", document("zh"));
    auto loader = resources.loader();
    EXPECT_EQ(loader.loadDocument(AppLanguage::english)->chapters[0].id, "zh");
    EXPECT_EQ(loader.loadDocument(AppLanguage::zhHans)->chapters[0].id, "zh");

    // The loader was made before this file existed and must find it now, so it may not remember
    // the earlier fallback.
    resources.write("Help/en.json", document("en"));
    EXPECT_EQ(loader.loadDocument(AppLanguage::english)->chapters[0].id, "en");
    EXPECT_EQ(loader.loadDocument(AppLanguage::zhHans)->chapters[0].id, "zh");

    // A broken English document is an error, never silently the Chinese one.
    resources.write("Help/en.json", "{ not json");
    EXPECT_EQ(loader.loadDocument(AppLanguage::english).error().code, HelpContentErrorCode::decodingFailed);
    // An empty chapter list is well-formed JSON, so it gets its own error code instead of
    // decodingFailed.
    resources.write("Help/en.json", QByteArray::fromStdString(documentJSON("")));
    EXPECT_EQ(loader.loadDocument(AppLanguage::english).error().code, HelpContentErrorCode::emptyChapters);
}

TEST(HelpContentLoader, NoDocumentIsAMissingResourceInEitherLanguage) {
    HelpResources resources;
    auto loader = resources.loader();
    // English falls back to the Chinese document, so both languages report the Chinese path as the
    // missing one.
    const HelpContentError missing{HelpContentErrorCode::missingResource, "Help/zh-Hans.json"};
    EXPECT_EQ(loader.loadDocument(AppLanguage::english).error(), missing);
    EXPECT_EQ(loader.loadDocument(AppLanguage::zhHans).error(), missing);
}

TEST(HelpContentLoader, ImagesFallBackImageByImage) {
    HelpResources resources;
    // The widths mark the source: shared exists only in Chinese (4), own in both (4 in Chinese, 8
    // in English), and broken is unreadable in English but a real picture 6 wide in Chinese.
    resources.writeImage("Help/Images/zh-Hans/shared.png", {4, 2});
    resources.writeImage("Help/Images/zh-Hans/own.png", {4, 2});
    resources.writeImage("Help/Images/en/own.png", {8, 2});
    resources.write("Help/Images/en/broken.png", "not a png");
    resources.writeImage("Help/Images/zh-Hans/broken.png", {6, 2});
    // A real file to aim at: from Help/Images/zh-Hans, the name ../../secret leads to
    // Help/secret.png, so joining the name to the folder unchecked would load it.
    resources.writeImage("Help/secret.png", {5, 5});
    auto loader = resources.loader();

    EXPECT_EQ(loader.loadImage("shared", AppLanguage::english)->width(), 4);
    EXPECT_EQ(loader.loadImage("own", AppLanguage::english)->width(), 8);
    EXPECT_EQ(loader.loadImage("own", AppLanguage::zhHans)->width(), 4);
    // An image that exists but cannot be decoded falls back as an absent one does, unlike a broken
    // document, which is an error.
    EXPECT_EQ(loader.loadImage("broken", AppLanguage::english)->width(), 6);
    EXPECT_FALSE(loader.loadImage("absent", AppLanguage::english).has_value());
    // Names never reach outside the image folders.
    EXPECT_FALSE(loader.loadImage("../../secret", AppLanguage::zhHans).has_value());
    EXPECT_FALSE(loader.loadImage("../secret", AppLanguage::zhHans).has_value());
}

// The documents that ship: each loads in its language, and every image it names exists.
class ShippedHelpDocument : public ::testing::TestWithParam<AppLanguage> {};

TEST_P(ShippedHelpDocument, LoadsAndEveryImageExists) {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const platform::Bundle bundle({}, QString::fromUtf8(source) + "/resources");
    HelpContentLoader loader(bundle);
    const AppLanguage language = GetParam();
    // Looked up before loading, because the fallback would let a missing English document load as
    // the Chinese one.
    ASSERT_TRUE(bundle.resourcePath(language == AppLanguage::english ? "en" : "zh-Hans", "json", "Help"));
    auto document = loader.loadDocument(language);
    ASSERT_TRUE(document.has_value()) << describe(document.error());
    EXPECT_EQ(document->language, language == AppLanguage::english ? "en" : "zh-Hans");
    // The window opens at the capture chapter.
    EXPECT_TRUE(std::any_of(document->chapters.begin(), document->chapters.end(),
                            [](const HelpChapter& chapter) { return chapter.id == "capture"; }));
    // A set, so a picture named by several chapters is loaded once.
    std::set<std::string> images;
    for (const HelpChapter& chapter : document->chapters) {
        EXPECT_FALSE(chapter.navigationTitle.empty()) << chapter.id;
        EXPECT_FALSE(chapter.title.empty()) << chapter.id;
        // A chapter may consist of shortcuts alone or blocks alone, but not lack both.
        EXPECT_FALSE(chapter.blocks.empty() && chapter.shortcuts.empty()) << chapter.id << " is empty";
        for (const HelpContentBlock& block : chapter.blocks)
            if (auto* image = std::get_if<help_block::Image>(&block)) images.insert(image->name);
    }
    // Without this, a document with no image blocks would pass the loop below with nothing
    // checked.
    EXPECT_FALSE(images.empty());
    // In English this also accepts a picture that exists only in the Chinese folder, by the image
    // fallback.
    for (const std::string& name : images)
        EXPECT_TRUE(loader.loadImage(name, language).has_value()) << "missing image " << name;
}

// The getting-started chapter explains every item of the tray menu, in the menu's words.
TEST_P(ShippedHelpDocument, ExplainsEveryTrayMenuItem) {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const platform::Bundle bundle({}, QString::fromUtf8(source) + "/resources");
    auto document = HelpContentLoader(bundle).loadDocument(GetParam());
    ASSERT_TRUE(document.has_value());
    // The line break after each item keeps a label from matching across the end of one bullet and
    // the start of the next.
    std::string bullets;
    for (const HelpChapter& chapter : document->chapters) {
        if (chapter.id != "start") continue;
        for (const HelpContentBlock& block : chapter.blocks)
            if (auto* list = std::get_if<help_block::Bullets>(&block))
                for (const std::string& item : list->items) bullets += item + "\n";
    }
    // The labels are written out here, not read from the menu, so renaming a menu item means
    // changing these lists as well as the documents. Each label may stand anywhere in the bullets;
    // order is not checked.
    const std::vector<std::string> english = {"Capture",
                                              "Full Screen Capture",
                                              "Text / QR Code Recognition",
                                              "Presentation Pen",
                                              "Settings",
                                              "Check for Updates",
                                              "Support the Developer",
                                              "Help",
                                              "GitHub Feedback",
                                              "Export Diagnostic Logs",
                                              "About",
                                              "Quit"};
    const std::vector<std::string> chinese = {
        "截图",       "全屏截图", "文字/二维码识别", "教笔",         "偏好设置", "检查更新",
        "支持开发者", "帮助",     "GitHub 反馈",     "导出诊断日志", "关于",     "退出"};
    for (const std::string& item : GetParam() == AppLanguage::english ? english : chinese)
        EXPECT_NE(bullets.find(item), std::string::npos) << item;
}

// Scrolling capture and the long-image editor have chapters of their own, with their keys, and
// the full-screen chapter sends the reader to the editor its preview opens; both languages have
// the same chapters in the same order.
TEST_P(ShippedHelpDocument, CoversScrollingCaptureAndTheLongImageEditor) {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const platform::Bundle bundle({}, QString::fromUtf8(source) + "/resources");
    HelpContentLoader loader(bundle);
    auto document = loader.loadDocument(GetParam());
    // The opposite language of the parameter, so each run compares the same pair of documents from
    // its own side.
    auto other =
        loader.loadDocument(GetParam() == AppLanguage::english ? AppLanguage::zhHans : AppLanguage::english);
    ASSERT_TRUE(document.has_value() && other.has_value());
    std::vector<std::string> ids, otherIds;
    for (const HelpChapter& chapter : document->chapters) ids.push_back(chapter.id);
    for (const HelpChapter& chapter : other->chapters) otherIds.push_back(chapter.id);
    // Compares whole vectors: a chapter added, dropped or moved in one language alone fails here.
    EXPECT_EQ(ids, otherIds);

    // Returns a pointer into document->chapters, valid only while document is left unchanged, or
    // null for an unknown id; the ASSERT below stops the test before a null is used.
    auto chapterNamed = [&](const std::string& id) -> const HelpChapter* {
        for (const HelpChapter& chapter : document->chapters)
            if (chapter.id == id) return &chapter;
        return nullptr;
    };
    // Merges the keys of all the chapter's shortcuts, so a key counts alone or in a combination:
    // {"Ctrl", "C"} yields both Ctrl and C.
    auto keysOf = [](const HelpChapter& chapter) {
        std::set<std::string> keys;
        for (const HelpShortcut& shortcut : chapter.shortcuts)
            keys.insert(shortcut.keys.begin(), shortcut.keys.end());
        return keys;
    };
    const HelpChapter* scroll = chapterNamed("scroll-capture");
    const HelpChapter* editor = chapterNamed("long-image-editor");
    const HelpChapter* fullScreen = chapterNamed("full-screen");
    ASSERT_TRUE(scroll && editor && fullScreen);
    for (const char* key : {"R", "Return", "Esc"}) EXPECT_TRUE(keysOf(*scroll).contains(key)) << key;
    for (const char* key : {"Shift", "C", "S", "W"}) EXPECT_TRUE(keysOf(*editor).contains(key)) << key;

    // Only the text of numbered steps is collected, so a mention of the editor in a paragraph or
    // bullet does not count.
    std::string fullScreenText;
    for (const HelpContentBlock& block : fullScreen->blocks)
        if (auto* steps = std::get_if<help_block::Steps>(&block))
            for (const HelpStep& step : steps->items) fullScreenText += step.text + "\n";
    // The title comes from the same document, so renaming the editor chapter fails here until the
    // step that refers to it is reworded too.
    EXPECT_NE(fullScreenText.find(editor->navigationTitle), std::string::npos) << fullScreenText;
}

// The raw language name becomes the suffix of the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ShippedHelpDocument,
                         ::testing::Values(AppLanguage::zhHans, AppLanguage::english),
                         [](const auto& row) { return std::string(toRaw(row.param)); });

}  // namespace
}  // namespace tarnix
