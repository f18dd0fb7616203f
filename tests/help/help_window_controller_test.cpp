/*
 * Runs the help window as real Qt widgets, with its documents, images and settings held in memory
 * where a test can change them between calls. Such a change takes effect at the next show(), so
 * tests edit the loader or the settings, call show() again and then inspect the widget tree. The
 * selected chapter and the scroll offsets last as long as the window stays open, and closing it
 * resets them. The later tests cover the image preview, first as opened from the help window, then
 * on its own, and finally the arithmetic that sizes it.
 */
#include "help/help_window_controller.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "help/help_widgets.h"
#include "help_test_support.h"

namespace tarnix {
namespace {

using testing::chapterJSON;
using testing::documentJSON;

// Sixty paragraphs make a chapter much taller than the window. The tests scroll to offsets as
// large as 300, and a short chapter would have its offset clamped below that. The comma goes
// before each item except the first, which keeps the array valid JSON.
std::string longBlocks() {
    std::string blocks = "[";
    for (int i = 0; i < 60; ++i)
        blocks += std::string(i ? "," : "") + R"({"type":"paragraph","text":"Paragraph )" +
                  std::to_string(i) + R"("})";
    return blocks + "]";
}

// Shared by the plain window tests and, through inheritance, by the parameterised bad-document
// tests below.
struct HelpWindowFixture : ::testing::Test {
    HelpWindowFixture() {
        // Only the zhHans document is filled in, and the tests rely on that being the language of
        // untouched settings; a test that switches to English adds its own document. "capture" is
        // placed second on purpose, so that opening at it can be told apart from opening at the
        // first chapter.
        loader.documents[AppLanguage::zhHans] = documentJSON(
            chapterJSON("intro", longBlocks(), "介绍") + "," + chapterJSON("capture", longBlocks(), "截图") +
            "," + chapterJSON("pen", longBlocks(), "教笔"));
    }
    // The chapter's title is the first heading in the content column, with section headings after
    // it. The result is an empty string when no heading is shown.
    QString shownTitle() const {
        auto headings = controller.contentView()->contentColumn()->findChildren<HelpHeadingLabel*>();
        return headings.isEmpty() ? QString() : headings.front()->text();
    }
    // Waiting for exposure gives the window its real layout, which scroll ranges and click
    // positions depend on. An ASSERT in a helper returns only from the helper, so after a timeout
    // the calling test still carries on with its remaining checks.
    void showAndWait() {
        controller.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    }
    double offset() const { return controller.contentView()->verticalOffset(); }

    // The controller works on these two objects and sees later edits to them, so they are declared
    // before it: members are destroyed in reverse order, and the controller goes first.
    testing::MemorySettingsStore settings;
    testing::MemoryHelpLoader loader;
    HelpWindowController controller{settings, loader};
};

TEST_F(HelpWindowFixture, OpensAtTheCaptureChapterWithTheSidebarListingEveryChapter) {
    showAndWait();
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Tarnix 帮助"));
    EXPECT_EQ(controller.selectedChapterID(), "capture");
    EXPECT_EQ(shownTitle(), QStringLiteral("截图"));
    // The null check must stop the test, because the buttons are dereferenced right after the
    // loop.
    for (const char* id : {"intro", "capture", "pen"})
        ASSERT_NE(controller.navigationButton(id), nullptr) << id;
    EXPECT_TRUE(controller.navigationButton("capture")->isChecked());
    EXPECT_FALSE(controller.navigationButton("intro")->isChecked());
    // Writes a PNG for a person to look at; no check depends on it.
    testing::savePictureOf(*controller.window(), "help_window");
}

// The ids run "b" then "a", so the expected "b" shows that the fallback follows document order and
// not alphabetical order.
TEST_F(HelpWindowFixture, WithoutACaptureChapterOpensAtTheFirst) {
    loader.documents[AppLanguage::zhHans] = documentJSON(chapterJSON("b") + "," + chapterJSON("a"));
    showAndWait();
    EXPECT_EQ(controller.selectedChapterID(), "b");
}

// Each chapter keeps its own offset. "capture" is left at 300, "pen" starts at 0 on its first
// visit and is left at 120, and returning to either one restores its own number.
TEST_F(HelpWindowFixture, RemembersEachChapterPositionWhileOpen) {
    showAndWait();
    controller.contentView()->scrollToVerticalOffset(300);
    QTest::mouseClick(controller.navigationButton("pen"), Qt::LeftButton);
    EXPECT_EQ(controller.selectedChapterID(), "pen");
    EXPECT_EQ(shownTitle(), QStringLiteral("教笔"));
    EXPECT_EQ(offset(), 0);
    EXPECT_TRUE(controller.navigationButton("pen")->isChecked());
    EXPECT_FALSE(controller.navigationButton("capture")->isChecked());
    controller.contentView()->scrollToVerticalOffset(120);
    controller.selectChapter("capture");
    EXPECT_EQ(offset(), 300);
    // Showing again while open keeps the chapter and its position.
    controller.show();
    EXPECT_EQ(controller.selectedChapterID(), "capture");
    EXPECT_EQ(offset(), 300);
    controller.selectChapter("pen");
    EXPECT_EQ(offset(), 120);
    // An id that matches no chapter leaves the selection where it was.
    controller.selectChapter("no such chapter");
    EXPECT_EQ(controller.selectedChapterID(), "pen");
}

// The test moves away from both defaults, to "pen" at 200, so that finding "capture" at 0 after
// reopening proves the old state was dropped.
TEST_F(HelpWindowFixture, ClosingEndsTheSession) {
    showAndWait();
    controller.selectChapter("pen");
    controller.contentView()->scrollToVerticalOffset(200);
    controller.window()->close();
    EXPECT_FALSE(controller.isSessionActive());
    // The window is still queried after close(), so closing has to hide it and not delete it.
    EXPECT_FALSE(controller.window()->isVisible());
    showAndWait();
    EXPECT_EQ(controller.selectedChapterID(), "capture");
    EXPECT_EQ(offset(), 0);
}

// The selection is carried over by id, not by position: "pen" is third in the Chinese document but
// second in the English one, which has no "intro".
TEST_F(HelpWindowFixture, ReloadsInTheNewLanguageKeepingTheChapter) {
    loader.documents[AppLanguage::english] =
        documentJSON(chapterJSON("capture", "[]", "Capture") + "," + chapterJSON("pen", "[]", "Pen"));
    showAndWait();
    controller.selectChapter("pen");
    settings.settings.language = AppLanguage::english;
    controller.show();
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("Tarnix Help"));
    EXPECT_EQ(controller.selectedChapterID(), "pen");
    EXPECT_EQ(shownTitle(), QStringLiteral("Pen"));
    EXPECT_EQ(controller.navigationButton("pen")->text(), QStringLiteral("Pen"));
}

// The fixed section headings follow the interface language.
TEST_F(HelpWindowFixture, SectionHeadingsAreInTheInterfaceLanguage) {
    const std::string sections =
        R"("tableOfContents":["One"],"shortcuts":[{"action":"Copy","keys":["Ctrl","C"]}])";
    auto chapter = chapterJSON("capture");
    // 35 is the length of the text searched for, so exactly those two empty arrays are swapped for
    // the filled ones. If chapterJSON changes its field order or spacing, find() returns npos and
    // replace() throws.
    chapter.replace(chapter.find(R"("tableOfContents":[],"shortcuts":[])"), 35, sections);
    // Both languages get the same document, so a heading that differs between them can only come
    // from the interface language.
    loader.documents[AppLanguage::zhHans] = documentJSON(chapter);
    loader.documents[AppLanguage::english] = documentJSON(chapter);
    // Searches the widgets anew at each call, since show() can replace the content. The whole list
    // is compared, which fixes the order of the headings as well as their text.
    const auto headings = [this] {
        std::vector<QString> texts;
        for (auto* heading : controller.contentView()->contentColumn()->findChildren<HelpHeadingLabel*>())
            texts.push_back(heading->text());
        return texts;
    };
    showAndWait();
    EXPECT_EQ(headings(), (std::vector<QString>{"Title", "目录", "快捷键"}));
    settings.settings.language = AppLanguage::english;
    controller.show();
    EXPECT_EQ(headings(), (std::vector<QString>{"Title", "Contents", "Shortcuts"}));
}

// Every document that fails its checks ends in the same message in the window.
class HelpWindowBadDocument : public HelpWindowFixture, public ::testing::WithParamInterface<std::string> {};

// A good document is shown first so that the sidebar has chapters to keep. When the reload fails,
// those buttons stay but are disabled, and selecting a chapter by code is ignored too.
TEST_P(HelpWindowBadDocument, ShowsTheErrorTextAndKeepsTheLastChaptersDisabled) {
    showAndWait();
    loader.documents[AppLanguage::zhHans] = GetParam();
    controller.show();
    EXPECT_TRUE(controller.isShowingError());
    auto labels = controller.contentView()->contentColumn()->findChildren<QLabel*>();
    // The error message has to be the only label, so nothing of the previous chapter may be left
    // in the column.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("帮助内容暂时无法打开"));
    ASSERT_NE(controller.navigationButton("capture"), nullptr);
    EXPECT_FALSE(controller.navigationButton("capture")->isEnabled());
    controller.selectChapter("pen");
    EXPECT_EQ(controller.selectedChapterID(), "capture");
    // A good document again clears the error.
    loader.documents[AppLanguage::zhHans] = documentJSON(chapterJSON("capture"));
    controller.show();
    EXPECT_FALSE(controller.isShowingError());
    EXPECT_TRUE(controller.navigationButton("capture")->isEnabled());
}

// Each document fails for a different reason: JSON cut short, no chapters, a repeated id, an id
// made only of spaces, and an image name containing a path.
INSTANTIATE_TEST_SUITE_P(
    Documents, HelpWindowBadDocument,
    ::testing::Values(std::string("{\"chapters\": ["), documentJSON(""),
                      documentJSON(chapterJSON("a") + "," + chapterJSON("a")),
                      documentJSON(chapterJSON("  ")),
                      documentJSON(chapterJSON("a", R"([{"type":"image","name":"../../x","caption":"",)"
                                                    R"("accessibilityLabel":""}])"))));

// The loader holds no document at all, so the load fails with missingResource and there is no
// earlier chapter list to fall back on.
TEST(HelpWindowController, FirstFailureShowsTheErrorWithAnEmptySidebar) {
    testing::MemorySettingsStore settings;
    settings.settings.language = AppLanguage::english;
    testing::MemoryHelpLoader loader;
    HelpWindowController controller(settings, loader);
    controller.show();
    EXPECT_TRUE(controller.isShowingError());
    EXPECT_TRUE(controller.chapters().empty());
    auto labels = controller.contentView()->contentColumn()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Help content is temporarily unavailable."));
}

// No image named "gone" is registered, so loadImage returns nullopt. The caption must still appear
// beside the replacement text.
TEST_F(HelpWindowFixture, MissingImageShowsTheUnavailableTextInTheInterfaceLanguage) {
    loader.documents[AppLanguage::zhHans] = documentJSON(chapterJSON(
        "capture", R"([{"type":"image","name":"gone","caption":"说明","accessibilityLabel":""}])"));
    showAndWait();
    std::vector<QString> texts;
    for (QLabel* label : controller.contentView()->contentColumn()->findChildren<QLabel*>())
        texts.push_back(label->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("图片暂时无法显示")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("说明")), texts.end());
}

TEST_F(HelpWindowFixture, ImagePreviewOpensClosesOnceAndIsReplaced) {
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    loader.images["shot"] = picture;
    loader.documents[AppLanguage::zhHans] = documentJSON(
        chapterJSON("capture", R"([{"type":"image","name":"shot","caption":"C","accessibilityLabel":"L"},)"
                               R"({"type":"image","name":"shot","caption":"","accessibilityLabel":"L2"}])"));
    showAndWait();
    auto buttons = controller.contentView()->contentColumn()->findChildren<HelpImageButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // Clicks aim at the centre of imageRect(), the picture's area within the button, which need
    // not be the centre of the widget.
    QTest::mouseClick(buttons[0], Qt::LeftButton, {}, buttons[0]->imageRect().center());
    ASSERT_NE(controller.imagePreview(), nullptr);
    // This window is used only until the second click, because opening another preview replaces
    // it.
    QWidget* first = controller.imagePreview()->window();
    EXPECT_EQ(first->windowTitle(), QStringLiteral("C"));
    QTest::mouseClick(buttons[1], Qt::LeftButton, {}, buttons[1]->imageRect().center());
    ASSERT_NE(controller.imagePreview(), nullptr);
    EXPECT_EQ(controller.imagePreview()->window()->windowTitle(), QStringLiteral("图片预览"));
    QTest::keyClick(controller.imagePreview()->window(), Qt::Key_Escape);
    EXPECT_EQ(controller.imagePreview(), nullptr);
    QTest::mouseClick(buttons[0], Qt::LeftButton, {}, buttons[0]->imageRect().center());
    ASSERT_NE(controller.imagePreview(), nullptr);
    // The preview must not outlive the help window, so closing the one also ends the other.
    controller.window()->close();
    EXPECT_EQ(controller.imagePreview(), nullptr);
    // Lets events queued by the closes run while the fixture is still alive.
    QCoreApplication::processEvents();
}

// The four ways are Escape, closing the window, dismiss() and a click inside the window. Escape
// and dismiss() are each done twice, because the second attempt is the one that would notify again
// if closing were not idempotent.
TEST(HelpImagePreview, EveryWayOfClosingNotifiesOnce) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int way = 0; way < 4; ++way) {
        HelpImagePreviewController preview(picture, "c", "l");
        int notified = 0;
        preview.onDismiss = [&] { ++notified; };
        preview.show(nullptr);
        if (way == 0) {
            QTest::keyClick(preview.window(), Qt::Key_Escape);
            QTest::keyClick(preview.window(), Qt::Key_Escape);
        } else if (way == 1) {
            preview.window()->close();
        } else if (way == 2) {
            preview.dismiss();
            preview.dismiss();
        } else {
            QWidget* shown = preview.window()->findChildren<QWidget*>().front();
            QTest::mouseClick(shown, Qt::LeftButton);
        }
        EXPECT_EQ(notified, 1) << "way " << way;
        EXPECT_FALSE(preview.window()->isVisible()) << "way " << way;
    }
}

// Without a caption the preview's title is in the interface language; a caption is the title
// in both.
TEST(HelpImagePreview, TitleFollowsTheInterfaceLanguage) {
    // The third case has a caption and English settings, and its title must be the caption
    // unchanged.
    const struct {
        AppLanguage language;
        const char* caption;
        const char* title;
    } cases[] = {{AppLanguage::english, "", "Image Preview"},
                 {AppLanguage::zhHans, "", "图片预览"},
                 {AppLanguage::english, "C", "C"}};
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const auto& c : cases) {
        HelpImagePreviewController preview(picture, QString::fromUtf8(c.caption), "l", c.language);
        preview.show(nullptr);
        EXPECT_EQ(preview.window()->windowTitle(), QString::fromUtf8(c.title));
        preview.dismiss();
    }
}

struct PreviewCase {
    QSize picture;
    bool hasCaption;
    QSize content;
};

class HelpImagePreviewSize : public ::testing::TestWithParam<PreviewCase> {};

// The screen area is 1440 by 875 and the window frame adds 28 to the height. The largest frame is
// nine tenths of the screen: 1296 wide, and 787.5 cut down to 787 high.
TEST_P(HelpImagePreviewSize, FitsTheScreenWithoutEnlarging) {
    const auto layout = makeHelpImagePreviewLayout(GetParam().picture, GetParam().hasCaption,
                                                   QRect(0, 0, 1440, 875), QSize(0, 28));
    EXPECT_EQ(layout.contentSize, GetParam().content);
    EXPECT_EQ(layout.maximumFrameSize, QSize(1296, 787));
}

// Height is the picture plus 24, or plus 58 with a caption: 300 gives 324 or 358. A 100 by 50
// picture would need only 74, so the minimum content size of 320 by 220 applies. An empty picture
// is laid out as 640 by 360, which with its caption makes 418.
INSTANTIATE_TEST_SUITE_P(Sizes, HelpImagePreviewSize,
                         ::testing::Values(PreviewCase{{400, 300}, true, {400, 358}},
                                           PreviewCase{{400, 300}, false, {400, 324}},
                                           PreviewCase{{100, 50}, false, {320, 220}},
                                           PreviewCase{{0, 0}, true, {640, 418}},
                                           // 4000 by 1000 scaled to the 1296 wide content: 1296 by 324.
                                           PreviewCase{{4000, 1000}, true, {1296, 382}}));

}  // namespace
}  // namespace tarnix
