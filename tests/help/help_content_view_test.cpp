/*
 * Renders chapters in a shown help view and reads back the widgets it built: their count, text,
 * geometry and fonts. Most tests fill a HelpChapter by hand, pass it to render through ShownView
 * and then search the content column, so they depend on the widget tree as much as on what is
 * visible. Image scaling is tested directly on makeHelpDisplayImage, without a view. The last test
 * renders the shipped documents, needs TARNIX_SOURCE_DIR and saves a picture of each page.
 */
#include "help/help_content_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>

#include "help/help_widgets.h"
#include "help_test_support.h"

namespace tarnix {
namespace {

// Forty wrapping paragraphs, enough to make the page much taller than the views that scroll it and
// to make its height depend on the column width.
HelpChapter longChapter() {
    HelpChapter chapter;
    chapter.id = "capture";
    chapter.title = "Capture";
    chapter.introduction = "Intro";
    for (int i = 0; i < 40; ++i)
        chapter.blocks.push_back(
            help_block::Paragraph{"A paragraph long enough to wrap onto more than one line "
                                  "when the column is narrow, number " +
                                  std::to_string(i)});
    return chapter;
}

// Owns a view that is already on screen, because sizes and positions are read from it after
// layout. The image loader is optional; tests without image blocks leave it empty.
struct ShownView {
    explicit ShownView(int width, int height = 400, HelpContentView::ImageLoader loader = {})
        : view(QStringLiteral("unavailable"), std::move(loader)) {
        view.resize(width, height);
        view.show();
        // EXPECT rather than ASSERT, since the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Direct child widgets of the column only, so a row built from several labels counts once. The
    // cast drops children that are not widgets, such as a layout.
    std::vector<QWidget*> items() const {
        std::vector<QWidget*> result;
        for (QObject* child : view.contentColumn()->children())
            if (auto* widget = qobject_cast<QWidget*>(child)) result.push_back(widget);
        return result;
    }
    // Searches at every depth, unlike items(), so labels nested in a row, such as a step's number,
    // are included.
    std::vector<QString> texts() const {
        std::vector<QString> result;
        for (QLabel* label : view.contentColumn()->findChildren<QLabel*>()) result.push_back(label->text());
        return result;
    }
    HelpContentView view;
};

struct WidthCase {
    int viewportWidth;
    int columnWidth;
    int columnX;
};

class HelpContentColumn : public ::testing::TestWithParam<WidthCase> {};

// The view has no vertical scroll bar for a short chapter, so the viewport is the view's width.
TEST_P(HelpContentColumn, IsCentredAndAtMost760Wide) {
    ShownView shown(GetParam().viewportWidth);
    HelpChapter chapter;
    chapter.id = "a";
    chapter.title = "Title";
    chapter.blocks.push_back(
        help_block::Paragraph{"A line that wraps to the column width in every case, "
                              "however wide the window is made by the reader."});
    shown.view.render(chapter);
    // Relative to the scrolled page, not to the window, so the offsets below are the page's
    // margins.
    const QRect column = shown.view.contentColumn()->geometry();
    EXPECT_EQ(column.width(), GetParam().columnWidth);
    EXPECT_EQ(column.x(), GetParam().columnX);
    EXPECT_EQ(column.y(), 32);
    // Items fill the column even when their text is shorter, as the title's is.
    for (QWidget* item : shown.items()) EXPECT_EQ(item->width(), GetParam().columnWidth);
    // The page is the column plus 32 above and 64 below: a column 100 high would give a page of
    // 196.
    EXPECT_EQ(shown.view.scrollView()->widget()->height(), 32 + column.height() + 64);
    testing::savePictureOf(shown.view, "help_content_" + std::to_string(GetParam().viewportWidth));
}

// The margins are equal on both sides: (600 - 512) / 2 = 44 and (1200 - 760) / 2 = 220. The first
// width stays under the 760 limit; the second reaches it.
INSTANTIATE_TEST_SUITE_P(TwoWidths, HelpContentColumn,
                         ::testing::Values(WidthCase{600, 512, 44}, WidthCase{1200, 760, 220}));

TEST(HelpContentView, NarrowColumnWrapsTextTallerThanWide) {
    ShownView narrow(400), wide(1200);
    narrow.view.render(longChapter());
    wide.view.render(longChapter());
    EXPECT_GT(narrow.view.scrollView()->widget()->height(), wide.view.scrollView()->widget()->height());
}

// A wrapped line beside key caps (a step or a shortcut whose text takes two lines or more) is
// shown whole: every text label is at least as tall as its text needs at its width.
TEST(HelpContentView, TextBesideKeyCapsWrapsWhole) {
    ShownView shown(500, 700);
    HelpChapter chapter;
    chapter.id = "a";
    chapter.title = "T";
    const std::string longText =
        "Press the shortcut and select the part of the window that scrolls, for example the text "
        "of a web page without its header and its side bar.";
    chapter.shortcuts = {HelpShortcut{longText, {"Ctrl", "Shift", "1"}}};
    // The same text goes into a shortcut and a step, so both kinds of row are measured.
    chapter.blocks.push_back(help_block::Steps{{HelpStep{longText, std::vector<std::string>{"Ctrl", "`"}}}});
    shown.view.render(chapter);
    // Lets pending layout requests run, so the label heights read below are the final ones.
    QApplication::processEvents();
    int wrapped = 0;
    for (QLabel* label : shown.view.contentColumn()->findChildren<QLabel*>()) {
        if (label->text() != QString::fromStdString(longText)) continue;
        ++wrapped;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->width();
        // Makes sure the text really wraps at this width. With a line spacing of 20 the bound is
        // 30, which one line stays under and two lines pass; otherwise the height check above
        // would prove little.
        EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing() * 3 / 2);
    }
    // One label from the shortcut and one from the step; a lower count means the loop skipped a
    // row.
    EXPECT_EQ(wrapped, 2);
}

TEST(HelpContentView, FixedSectionsAppearOnlyWithEntries) {
    ShownView shown(800);
    HelpChapter chapter;
    chapter.title = "T";
    shown.view.setSectionHeadings(QStringLiteral("目录"), QStringLiteral("快捷键"));
    shown.view.render(chapter);
    // Title and the (empty) introduction only.
    EXPECT_EQ(shown.items().size(), 2u);
    chapter.tableOfContents = {"One"};
    chapter.shortcuts = {HelpShortcut{"Copy", {"Ctrl", "C"}}, HelpShortcut{"Nothing", {}}};
    shown.view.render(chapter);
    // Six in total, not six more: render replaces what the previous call built.
    EXPECT_EQ(shown.items().size(), 6u);
    const auto texts = shown.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("目录")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("快捷键")), texts.end());
    // The caps are Ctrl and C; a shortcut with no keys adds none.
    EXPECT_EQ(shown.view.contentColumn()->findChildren<HelpKeyCap*>().size(), 2u);
}

TEST(HelpContentView, HeadingLevelsBelowThreeLookAlike) {
    ShownView shown(800);
    HelpChapter chapter;
    // Covers the ordinary levels 1 to 3 and values outside them: zero, negative and large.
    for (int64_t level : {1, 2, 0, -3, 3, 9}) chapter.blocks.push_back(help_block::Heading{level, "h"});
    shown.view.render(chapter);
    auto headings = shown.view.contentColumn()->findChildren<HelpHeadingLabel*>();
    ASSERT_EQ(headings.size(), 7u);  // the chapter title first
    // The first entry is the chapter title, the only heading at level 1. Then come the blocks in
    // order: 1, 2, 0 and -3 all become level 2 at 21 pixels, so a block cannot look like the
    // title, while 3 and 9 keep their level and share 17 pixels.
    const std::vector<std::pair<int64_t, int>> expected = {{1, 28}, {2, 21}, {2, 21}, {2, 21},
                                                           {2, 21}, {3, 17}, {9, 17}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(headings[i]->headingLevel(), expected[i].first) << i;
        EXPECT_EQ(headings[i]->font().pixelSize(), expected[i].second) << i;
    }
}

TEST(HelpContentView, StepsShowKeyCapsOnlyForNonEmptyKeys) {
    ShownView shown(800);
    HelpChapter chapter;
    // Absent keys and an empty key list are different values that must look the same. Only the
    // third step has keys, so the two caps found below are Ctrl and S.
    chapter.blocks.push_back(
        help_block::Steps{{HelpStep{"a", std::nullopt}, HelpStep{"b", std::vector<std::string>{}},
                           HelpStep{"c", std::vector<std::string>{"Ctrl", "S"}}}});
    shown.view.render(chapter);
    EXPECT_EQ(shown.view.contentColumn()->findChildren<HelpKeyCap*>().size(), 2u);
    const auto texts = shown.texts();
    // The whole label text is compared, so each number must be a label of its own, counted from 1.
    for (const char* number : {"1.", "2.", "3."})
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString(number)), texts.end()) << number;
}

struct DisplayCase {
    QSize image;
    QSize display;
};

class HelpDisplayImage : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(HelpDisplayImage, IsAtMost720PointsAtTwoPixelsPerPoint) {
    QImage image(GetParam().image, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto display = makeHelpDisplayImage(image);
    ASSERT_TRUE(display.has_value());
    // Checks the size twice: in points, which the layout uses, and then in stored pixels, which
    // must be exactly double.
    EXPECT_EQ(display->deviceIndependentSize().toSize(), GetParam().display);
    EXPECT_EQ(display->size(), GetParam().display * 2);
}

// 3000 by 2000 shrinks to 720 by 2000 * 720 / 3000 = 480 points, stored as 1440 by 960 pixels. A
// small picture keeps its size in points. 2000 by 1 would scale to a height of 0.36, so the height
// is held at 1. The last case does not divide evenly and still gives whole points, 719 by 330,
// stored as 1438 by 660 pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, HelpDisplayImage,
                         ::testing::Values(DisplayCase{{3000, 2000}, {720, 480}},
                                           DisplayCase{{100, 50}, {100, 50}},
                                           DisplayCase{{2000, 1}, {720, 1}},
                                           DisplayCase{{1234, 567}, {719, 330}}));

TEST(HelpContentView, MissingImageShowsTheUnavailableTextAndCaption) {
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // These locals are declared before shown because its callbacks hold them by reference; they
    // are destroyed after the view.
    int loads = 0;
    std::vector<std::string> selected;
    ShownView shown(800, 400, [&](const std::string& name) -> std::optional<QImage> {
        ++loads;
        if (name == "present") return picture;
        return std::nullopt;
    });
    shown.view.onImageSelected = [&](const QImage& image, const std::string& caption,
                                     const std::string& label) {
        EXPECT_EQ(image.size(), picture.size());
        selected = {caption, label};
    };
    HelpChapter chapter;
    chapter.blocks.push_back(help_block::Image{"absent", "", "gone"});
    chapter.blocks.push_back(help_block::Image{"present", "Caption", "Label"});
    shown.view.render(chapter);
    const auto texts = shown.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("unavailable")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Caption")), texts.end());
    auto buttons = shown.view.contentColumn()->findChildren<HelpImageButton*>();
    // The absent image gets the text instead of a button, so nothing can be clicked for it.
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->imageRect().size(), QSize(300, 100));
    // One load per image block while rendering, the failed one included.
    EXPECT_EQ(loads, 2);
    // Aimed at the middle of the picture's own rectangle, not of the button widget.
    QTest::mouseClick(buttons[0], Qt::LeftButton, {}, buttons[0]->imageRect().center());
    EXPECT_EQ(selected, (std::vector<std::string>{"Caption", "Label"}));
    // The click loads the picture again, so the handler receives the full image from the loader
    // and not the scaled one on display.
    EXPECT_EQ(loads, 3);
}

TEST(HelpContentView, ScrollingStaysWithinTheDocument) {
    ShownView shown(600, 300);
    shown.view.render(longChapter());
    QScrollBar* bar = shown.view.scrollView()->verticalScrollBar();
    // The range has to exceed 200, or the offset of 150 below could be clamped and the first check
    // would mean nothing.
    ASSERT_GT(bar->maximum(), 200);
    shown.view.scrollToVerticalOffset(150);
    EXPECT_EQ(shown.view.verticalOffset(), 150);
    shown.view.scrollToVerticalOffset(-40);
    EXPECT_EQ(shown.view.verticalOffset(), 0);
    // Far beyond the end, and also a value that must be limited to the bar's maximum without
    // disturbing the conversion to a scroll position.
    shown.view.scrollToVerticalOffset(1e9);
    EXPECT_EQ(shown.view.verticalOffset(), bar->maximum());
    shown.view.clear();
    EXPECT_TRUE(shown.items().empty());
    // Clearing from the very bottom must reset the offset as well, so the next chapter opens at
    // its top.
    EXPECT_EQ(shown.view.verticalOffset(), 0);
    shown.view.render(longChapter());
    EXPECT_EQ(shown.view.verticalOffset(), 0);
}

TEST(HelpContentView, DocumentTextIsNeverMarkup) {
    ShownView shown(800);
    HelpChapter chapter;
    // QLabel's default format guesses from the text, and tags like these would be taken as rich
    // text.
    chapter.blocks.push_back(help_block::Paragraph{"<b>bold</b> <img src=\"/etc/x\">"});
    shown.view.render(chapter);
    for (QLabel* label : shown.view.contentColumn()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

// Every chapter of both shipped documents renders with all its pictures; each page is saved
// whole for a person to read.
TEST(ShippedHelpChapters, RenderWithEveryPicture) {
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const platform::Bundle bundle({}, QString::fromUtf8(source) + "/resources");
    HelpContentLoader loader(bundle);
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::english}) {
        auto document = loader.loadDocument(language);
        ASSERT_TRUE(document.has_value()) << describe(document.error());
        // A new view for each language, as its loader is given at construction and holds the
        // loop's language by reference. The width comes to 789.
        ShownView shown(980 - 191, 700,
                        [&](const std::string& name) { return loader.loadImage(name, language); });
        for (const HelpChapter& chapter : document->chapters) {
            shown.view.render(chapter);
            const auto texts = shown.texts();
            // A picture that fails to load leaves this label in the column, so finding no such
            // text means each one was shown.
            EXPECT_EQ(std::find(texts.begin(), texts.end(), QStringLiteral("unavailable")), texts.end())
                << chapter.id << " lacks a picture";
            // Takes the scrolled page instead of the view, so the part below the visible area is
            // saved too.
            testing::savePictureOf(*shown.view.scrollView()->widget(),
                                   "help_chapter_" + std::string(toRaw(language)) + "_" + chapter.id);
        }
    }
}

}  // namespace
}  // namespace tarnix
