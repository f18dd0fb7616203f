/*
 * Checks how the service turns observations into text, using a fake recognizer that answers by
 * picture size and requested languages and keeps a list of the requests. A picture first gets one
 * automatic reading. A tall one with columns is then read strip by strip, and a strip that gives
 * nothing or holds Hangul is read again in Korean. A separate path corrects Korean misread as
 * Chinese in the primary text. The request counts matter as much as the texts, because they show
 * which of these passes ran.
 */
#include "recognition/ocr_text_recognition_service.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "fake_text_recognizer.h"

namespace tarnix {
namespace {

using test::FakeTextRecognizer;
using test::isKoreanOnly;
using Result = std::expected<std::vector<TextObservation>, OCRTextRecognitionError>;

// Spelled as UTF-8 bytes, so the values do not depend on the character set the compiler assumes
// for the source.
const std::string hangulGa = "\xEA\xB0\x80", hangulNa = "\xEB\x82\x98";                         // 가 나
const std::string hanOne = "\xE4\xB8\x80", hanTwo = "\xE4\xBA\x8C", hanThree = "\xE4\xB8\x89";  // 一 二 三

// The box has the full width and a height of 0.1. Its y grows upwards: a line at 0.7 is read
// before one at 0.2.
TextObservation line(std::string text, double y = 0.5) {
    return {std::move(text), platform::Rect(0, y, 1, 0.1), {}};
}

// Columns of black blocks standing in for vertical writing: the right column has three
// characters, the left one (when asked for) two, far enough apart to be two strips.
platform::Image columnsImage(int width, int height, bool twoColumns) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Blocks are 20 by 30 pixels at a pitch of 40, so 10 white pixels part the characters: 10 to
    // 40, 50 to 80, 90 to 120. The two columns are 40 pixels apart, and the left one starts at
    // width - 100, so a picture with both must be at least 100 wide.
    for (int i = 0; i < 3; ++i) painter.fillRect(width - 40, 10 + i * 40, 20, 30, Qt::black);
    if (twoColumns)
        for (int i = 0; i < 2; ++i) painter.fillRect(width - 100, 10 + i * 40, 20, 30, Qt::black);
    // Drawing has to be finished before the image is passed on, while no painter is active on its
    // pixels.
    painter.end();
    return platform::Image(image);
}

platform::Image blank(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    return platform::Image(image);
}

// Strips are a whole number of square cells; the right column's strip has three.
bool isStrip(const platform::Image& image, int cells) {
    // A strip 60 pixels high and 180 wide passes for 3 cells and not for 2. The whole pictures of
    // the strip tests, 100 or 200 by 300, fail on their height already, so a lambda can tell them
    // from their strips.
    return image.pixelHeight() < 100 && image.pixelWidth() == cells * image.pixelHeight();
}

// The answer comes out of order, padded and with a blank line. The service has to sort by y from
// the top, trim, and drop the blank. The picture does hold two columns, but it is wider than high,
// so no strip is requested.
TEST(OCRTextRecognitionService, LandscapeWithTextReturnsThePrimaryTextInOneRequest) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image&, const RecognitionLanguages&) -> Result {
            return std::vector{line("second", 0.2), line("  first  ", 0.7), line("   ", 0.5)};
        });
    OCRTextRecognitionService service(recognizer);
    EXPECT_EQ(service.recognizeText(columnsImage(300, 200, true)), "first\nsecond");
    EXPECT_EQ(recognizer->requests.size(), 1u);
    // Unset languages mark the automatic reading, as opposed to the Korean one.
    EXPECT_FALSE(recognizer->requests[0].languages);
}

TEST(OCRTextRecognitionService, ImageWithoutTextGivesTheEmptyText) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image&, const RecognitionLanguages&) -> Result {
            return std::vector<TextObservation>{};
        });
    OCRTextRecognitionService service(recognizer);
    // One landscape and one tall picture, both blank: each costs just its primary request, which
    // makes the two counted below.
    EXPECT_EQ(service.recognizeText(blank(300, 200)), "");
    EXPECT_EQ(service.recognizeText(blank(100, 300)), "");
    EXPECT_EQ(recognizer->requests.size(), 2u);  // no strips in a blank image
    // Strips that read as nothing: every piece is dropped, the primary empty text stands.
    EXPECT_EQ(service.recognizeText(columnsImage(100, 300, true)), "");
}

TEST(OCRTextRecognitionService, PrimaryFailureIsRequestFailed) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image&, const RecognitionLanguages&) -> Result {
            return std::unexpected(OCRTextRecognitionError::requestFailed);
        });
    OCRTextRecognitionService service(recognizer);
    auto result = service.recognizeText(columnsImage(300, 200, false));
    // Must stop the test here, since calling error() on a result that holds a value is undefined.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), OCRTextRecognitionError::requestFailed);
    EXPECT_STREQ(describe(result.error()), "Text recognition failed.");
    EXPECT_STREQ(describe(OCRTextRecognitionError::imageConversionFailed),
                 "Unable to read image data for text recognition.");
}

TEST(OCRTextRecognitionService, TallImageTakesTheStripTextWhenItScoresHigher) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image& image, const RecognitionLanguages&) -> Result {
            // Two observations for one strip: they are joined from the top without a line break,
            // so "一 二" and "三" become 一二三.
            if (isStrip(image, 3)) return std::vector{line(hanOne + " " + hanTwo), line(hanThree, 0.1)};
            if (isStrip(image, 2)) return std::vector{line(hanTwo + " \t" + hanOne)};
            return std::vector{line("ab")};
        });
    OCRTextRecognitionService service(recognizer);
    // One line per strip, the right column first, without any whitespace.
    EXPECT_EQ(service.recognizeText(columnsImage(200, 300, true)),
              hanOne + hanTwo + hanThree + "\n" + hanTwo + hanOne);
    // The whole picture and two strips. Neither strip is empty or holds Hangul, so no Korean
    // reading is added.
    EXPECT_EQ(recognizer->requests.size(), 3u);
}

// Without blanks both readings have three letters, "abc" against "xyz". The strip text must score
// strictly higher to replace the primary, which also keeps its spaces.
TEST(OCRTextRecognitionService, TallImageKeepsThePrimaryTextOnATie) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image& image, const RecognitionLanguages&) -> Result {
            if (isStrip(image, 3)) return std::vector{line("xyz")};
            return std::vector{line("a b c")};
        });
    OCRTextRecognitionService service(recognizer);
    EXPECT_EQ(service.recognizeText(columnsImage(100, 300, false)), "a b c");
}

// The primary reading succeeds here, yet its text is not used as a fallback: an error from a
// strip's automatic reading becomes the result of the call. A failing Korean rereading is treated
// differently, as the KoreanFails case below shows.
TEST(OCRTextRecognitionService, FailingStripFailsTheWholeCall) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image& image, const RecognitionLanguages&) -> Result {
            if (isStrip(image, 3)) return std::unexpected(OCRTextRecognitionError::requestFailed);
            return std::vector{line("primary")};
        });
    OCRTextRecognitionService service(recognizer);
    auto result = service.recognizeText(columnsImage(100, 300, false));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), OCRTextRecognitionError::requestFailed);
}

// The strip first reads as "가 x", two characters without the blank. Three Korean syllables beat
// it; two only tie, so the first reading stays. It also stays when the Korean request fails, and
// that error does not reach the caller.
TEST(OCRTextRecognitionService, StripWithHangulIsReadAgainInKoreanKeptOnlyWhenHigher) {
    struct Case {
        const char* name;
        Result korean;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"KoreanHigher", std::vector{line(hangulGa + " " + hangulNa + " " + hangulGa)},
         hangulGa + hangulNa + hangulGa},
        {"KoreanEqual", std::vector{line(hangulNa + hangulNa)}, hangulGa + "x"},
        {"KoreanFails", std::unexpected(OCRTextRecognitionError::requestFailed), hangulGa + "x"},
    };
    for (const auto& c : cases) {
        auto recognizer = std::make_shared<FakeTextRecognizer>(
            [&](const platform::Image& image, const RecognitionLanguages& languages) -> Result {
                if (isStrip(image, 3))
                    return isKoreanOnly(languages) ? c.korean : Result(std::vector{line(hangulGa + " x")});
                // The whole picture reads as nothing, so whatever text the strip yields wins over
                // the primary.
                return std::vector<TextObservation>{};
            });
        OCRTextRecognitionService service(recognizer);
        EXPECT_EQ(service.recognizeText(columnsImage(100, 300, false)), c.expected) << c.name;
        // The order is whole picture, strip automatically, strip in Korean. The count is asserted
        // first because the next line indexes the third request.
        ASSERT_EQ(recognizer->requests.size(), 3u) << c.name;
        EXPECT_TRUE(isKoreanOnly(recognizer->requests[2].languages)) << c.name;
    }
}

// Both automatic readings are empty, and the text comes from the Korean rereading alone. Hangul in
// the first reading is therefore not the sole trigger for a second one.
TEST(OCRTextRecognitionService, EmptyStripIsReadAgainInKorean) {
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [](const platform::Image& image, const RecognitionLanguages& languages) -> Result {
            if (isStrip(image, 3) && isKoreanOnly(languages)) return std::vector{line(hangulGa + hangulNa)};
            return std::vector<TextObservation>{};
        });
    OCRTextRecognitionService service(recognizer);
    EXPECT_EQ(service.recognizeText(columnsImage(100, 300, false)), hangulGa + hangulNa);
}

TEST(OCRTextRecognitionService, MisreadKoreanInThePrimaryTextIsCorrected) {
    // The automatic reading "一(二)" with glyph boxes; the Korean reading 가나 lies over 一 and
    // 二; a crop read automatically confirms Hangul.
    TextObservation automatic{hanOne + "(" + hanTwo + ")", platform::Rect(0, 0.4, 0.4, 0.2), {}};
    // One box for each of the four characters, 0.1 wide and side by side from 0 to 0.4. The
    // positions let the Korean line be matched to the characters it covers.
    for (int i = 0; i < 4; ++i) automatic.characterBoxes.push_back(platform::Rect(0.1 * i, 0.4, 0.1, 0.2));
    auto recognizer = std::make_shared<FakeTextRecognizer>(
        [&](const platform::Image& image, const RecognitionLanguages& languages) -> Result {
            // Tested before the width, so a Korean request gets this line whatever the size of its
            // picture.
            if (isKoreanOnly(languages))
                return std::vector{test::observedLine(hangulGa + hangulNa, 0.0, 0.4, 0.15, 0.2, 2)};
            // The whole picture is 300 wide, so anything narrower is a crop of it.
            if (image.pixelWidth() < 300) return std::vector{line(hangulGa)};
            return std::vector{automatic};
        });
    OCRTextRecognitionService service(recognizer);
    // 가나 takes the place of "一(二", including the opening bracket between the two characters; the
    // closing bracket lies outside and stays. The three requests are the automatic reading, the
    // Korean one and the crop.
    EXPECT_EQ(service.recognizeText(blank(300, 100)), hangulGa + hangulNa + ")");
    EXPECT_EQ(recognizer->requests.size(), 3u);

    // A recognizer whose automatic detection chooses Korean itself: a Chinese reading with
    // brackets is what is on the page, read once and left alone.
    recognizer->readsKorean = true;
    // Starts the count afresh, otherwise the three requests from above would be included.
    recognizer->requests.clear();
    EXPECT_EQ(service.recognizeText(blank(300, 100)), hanOne + "(" + hanTwo + ")");
    EXPECT_EQ(recognizer->requests.size(), 1u);
}

TEST(OCRTextRecognitionService, RemovingWhitespace) {
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one of them.
    EXPECT_EQ(removingWhitespace(" a\tb\nc\r\n d\xE3\x80\x80"
                                 "e "),
              "abcde");  // with an ideographic space
    EXPECT_EQ(removingWhitespace(""), "");
}

}  // namespace
}  // namespace tarnix
