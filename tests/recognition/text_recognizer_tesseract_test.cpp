#include "recognition/text_recognizer_tesseract.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>

#include "recognition/line_assembly.h"
#include "recognition/ocr_text_recognition_service.h"
#include "recognition/vertical_column_strips.h"
#include "recognition_test_support.h"

namespace tarnix {
namespace {

using test::characterErrorRate;
using test::DrawnLine;
using test::splitLines;

using Clock = std::chrono::steady_clock;

// Options whose clock stands still: the readings these tests check never run out of time,
// however busy the machine (the deadline has tests of its own, with a clock they move).
TextRecognizerTesseract::Options timelessOptions() {
    TextRecognizerTesseract::Options options;
    options.clock = [] { return Clock::time_point(); };
    return options;
}

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::atomic<Clock::rep>> ticks = std::make_shared<std::atomic<Clock::rep>>(0);
    void advance(Clock::duration by) const { ticks->fetch_add(by.count()); }
    std::function<Clock::time_point()> function() const {
        return [ticks = ticks] { return Clock::time_point(Clock::duration(ticks->load())); };
    }
};

// One recognizer for the whole program: initialising Tesseract's five languages takes most
// of a second, and the pool is what the application shares between calls too.
class TesseractTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        recognizer_ = std::make_shared<TextRecognizerTesseract>(timelessOptions());
    }
    static void TearDownTestSuite() { recognizer_.reset(); }

    static std::string read(const platform::Image& image) {
        OCRTextRecognitionService service(recognizer_);
        auto text = service.recognizeText(image);
        EXPECT_TRUE(text);
        return text.value_or("<failed>");
    }

    // The reading has the expected lines, in order, each within the error rate.
    static void expectLines(const std::string& reading, const std::vector<std::string>& expected,
                            double maximumErrorRate) {
        const auto lines = splitLines(reading);
        ASSERT_EQ(lines.size(), expected.size()) << reading;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_LE(characterErrorRate(expected[i], lines[i]), maximumErrorRate)
                << "line " << i << ": expected \"" << expected[i] << "\", read \"" << lines[i] << "\"";
        }
    }

    static inline std::shared_ptr<TextRecognizerTesseract> recognizer_;
};

std::vector<std::string> texts(const std::vector<DrawnLine>& lines) {
    std::vector<std::string> result;
    for (const auto& line : lines) result.push_back(line.text);
    return result;
}

int countOf(const std::string& text, bool (*inScript)(char32_t)) {
    int n = 0;
    for (char32_t c : platform::toUtf32(text)) n += inScript(c);
    return n;
}
bool isHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF);
}
bool isKana(char32_t c) {
    return c >= 0x3040 && c <= 0x30FF;
}

// Each page is in one script (with English beside it), as a screen usually is: automatic
// detection reads each in its own script, and never puts a script on the page that it
// does not hold (Traditional forms into Simplified text, Hangul or kana into Chinese).
struct ScriptPage {
    const char* name;
    std::vector<DrawnLine> lines;
    // Characters that must appear as written: a Simplified or Traditional form.
    std::string mustRead;
};

const std::vector<ScriptPage> scriptPages{
    {"simplified",
     {{"今天天气很好，我们去公园散步。", "Noto Sans CJK SC"},
      {"The quick brown fox jumps over the lazy dog.", "DejaVu Sans"},
      {"参数的类型：选项 (-C) 与 [=c=] 的时间", "Noto Sans CJK SC"}},
     "参数的类型"},
    {"traditional",
     {{"這是一個繁體中文的句子。", "Noto Sans CJK TC"},
      {"將指定的來源檔案複製至目標檔案。", "Noto Sans CJK TC"},
      {"Version 2.5 (build 1024) ready", "DejaVu Sans"}},
     "這是一個"},
    {"japanese",
     {{"これは日本語の文章です。", "Noto Sans CJK JP"},
      {"ファイルをコピーしています。", "Noto Sans CJK JP"},
      {"Version 2.5 (build 1024) ready", "DejaVu Sans"}},
     "これは"},
    {"korean",
     {{"안녕하세요 한국어 문장입니다", "Noto Sans CJK KR"},
      {"원본을 대상으로 복사합니다", "Noto Sans CJK KR"},
      {"Version 2.5 (build 1024) ready", "DejaVu Sans"}},
     "안녕하세요"},
};

TEST_F(TesseractTest, ReadsEachScriptInItsOwnScriptAtScreenSizes) {
    // 16 pixels is ordinary interface text; 12 pixels needs the enlargement.
    for (const auto& page : scriptPages) {
        for (int pixelSize : {12, 16}) {
            SCOPED_TRACE(std::string(page.name) + " " + std::to_string(pixelSize));
            const auto reading = read(test::drawnLines(page.lines, 700, pixelSize * 5 / 2 * 4, pixelSize));
            expectLines(reading, texts(page.lines), 0.15);
            EXPECT_NE(reading.find(page.mustRead), std::string::npos) << reading;
            std::string expected;
            for (const auto& line : page.lines) expected += line.text;
            if (countOf(expected, isHangul) == 0) {
                EXPECT_EQ(countOf(reading, isHangul), 0) << reading;
            }
            if (countOf(expected, isKana) == 0) {
                EXPECT_EQ(countOf(reading, isKana), 0) << reading;
            }
        }
    }
}

TEST_F(TesseractTest, CharacterBoxesLieInTheirLineLeftToRightInLowerLeftCoordinates) {
    const auto image = test::drawnLines({{"Hello world", "DejaVu Sans"}}, 400, 120, 24, 40);
    auto observations = recognizer_->recognize(image, std::nullopt);
    ASSERT_TRUE(observations);
    ASSERT_EQ(observations->size(), 1u);
    const auto line = detailedText(observations->front());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Hello world");
    // The line is drawn near the top: its box lies in the upper half.
    EXPECT_GT(line->boundingBox.minY(), 0.5);
    EXPECT_NEAR(line->boundingBox.minX(), 20.0 / 400, 0.02);
    // Every letter has a box (the space may not), left to right, inside the line's box.
    ASSERT_GE(line->glyphs.size(), 10u);
    double previousX = -1;
    for (const auto& glyph : line->glyphs) {
        if (glyph.text == " ") continue;
        EXPECT_GT(glyph.boundingBox.minX(), previousX) << glyph.text;
        previousX = glyph.boundingBox.minX();
        const auto& box = glyph.boundingBox;
        const auto& lineBox = line->boundingBox;
        EXPECT_TRUE(box.minX() >= lineBox.minX() - 1e-9 && box.maxX() <= lineBox.maxX() + 1e-9 &&
                    box.minY() >= lineBox.minY() - 1e-9 && box.maxY() <= lineBox.maxY() + 1e-9)
            << glyph.text;
    }
    EXPECT_EQ(line->glyphs.back().offset, 10);
    EXPECT_EQ(line->glyphs.back().text, "d");
}

TEST_F(TesseractTest, StripsOfVerticalColumnsReadAsLinesRightmostFirst) {
    const std::vector<std::string> columns{"春眠不觉晓", "处处闻啼鸟"};
    const auto strips = verticalColumnStrips(test::drawnColumns(columns, 200, 320));
    ASSERT_TRUE(strips);
    ASSERT_EQ(strips->size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        auto lines = recognizeHorizontalLines(*recognizer_, (*strips)[i], std::nullopt);
        ASSERT_TRUE(lines);
        const auto text = removingWhitespace(joinedText(*lines));
        EXPECT_LE(characterErrorRate(columns[i], text), 0.2) << text;
    }
}

TEST_F(TesseractTest, KoreanRequestReadsHangul) {
    const auto image =
        test::drawnLines({{"안녕하세요 한국어 문장입니다", "Noto Sans CJK KR"}}, 400, 80, 20, 40);
    auto observations = recognizer_->recognize(image, std::vector<std::string>{"ko-KR"});
    ASSERT_TRUE(observations);
    ASSERT_EQ(observations->size(), 1u);
    EXPECT_LE(characterErrorRate("안녕하세요 한국어 문장입니다", observations->front().text.value_or("")),
              0.15);
}

TEST_F(TesseractTest, ConcurrentCallsShareNothing) {
    const auto english = test::drawnLines({{"Concurrent reading one", "DejaVu Sans"}}, 400, 80, 20, 40);
    const auto chinese = test::drawnLines({{"我们今天去公园散步", "Noto Sans CJK SC"}}, 400, 80, 20, 40);
    std::string first, second;
    std::thread a([&] { first = read(english); });
    std::thread b([&] { second = read(chinese); });
    a.join();
    b.join();
    EXPECT_LE(characterErrorRate("Concurrent reading one", first), 0.1) << first;
    EXPECT_LE(characterErrorRate("我们今天去公园散步", second), 0.15) << second;
    // The same image again, on an engine that has read the other one: the same reading.
    EXPECT_EQ(read(english), first);
    EXPECT_EQ(read(chinese), second);
}

// A page read in bands on several engines gives the lines of one whole reading, in order,
// each with its box where the whole reading puts it.
TEST(TextRecognizerTesseract, BandsReadOnSeveralEnginesJoinIntoThePage) {
    const std::vector<DrawnLine> page{
        {"Release notes for version 2.5 of the capture tool", "DejaVu Sans"},
        {"截图完成后可以直接复制到剪贴板或者保存为文件。", "Noto Sans CJK SC"},
        {"Select an area, then press Return to copy the text.", "DejaVu Sans"},
        {"文字识别支持中文、英文、日文和韩文。", "Noto Sans CJK SC"},
        {"The quick brown fox jumps over the lazy dog 1234567890", "DejaVu Sans"},
        {"如果识别结果不正确，请放大截图区域后重试。", "Noto Sans CJK SC"},
        {"drwxr-xr-x  2 user user  4096 Dec 17 03:10 build", "DejaVu Sans Mono"},
        {"-rw-r--r--  1 user user   812 Dec 17 03:11 notes.txt", "DejaVu Sans Mono"},
        {"参数的类型：选项 (-C) 与 [=c=] 的时间", "Noto Sans CJK SC"},
    };
    const auto image = test::drawnLines(page, 700, 380, 16, 40);
    auto wholeOptions = timelessOptions(), bandOptions = timelessOptions();
    wholeOptions.maximumEngines = 1;
    bandOptions.maximumEngines = 4;
    TextRecognizerTesseract whole(wholeOptions), banded(bandOptions);
    auto wholeLines = whole.recognize(image, std::nullopt);
    auto bandLines = banded.recognize(image, std::nullopt);
    ASSERT_TRUE(wholeLines);
    ASSERT_TRUE(bandLines);
    ASSERT_EQ(bandLines->size(), page.size());
    ASSERT_EQ(wholeLines->size(), page.size());
    for (size_t i = 0; i < page.size(); ++i) {
        SCOPED_TRACE(page[i].text);
        const auto& band = (*bandLines)[i];
        EXPECT_LE(characterErrorRate(page[i].text, band.text.value_or("")), 0.1) << band.text.value_or("");
        // Boxes in the whole image, lower-left origin: within two pixels of the whole reading's.
        const auto& a = band.boundingBox;
        const auto& b = (*wholeLines)[i].boundingBox;
        EXPECT_NEAR(a.minY(), b.minY(), 2.0 / 380);
        EXPECT_NEAR(a.maxY(), b.maxY(), 2.0 / 380);
        EXPECT_NEAR(a.minX(), b.minX(), 2.0 / 700);
        // Its characters in its row (Tesseract's character boxes are rough: their middles).
        for (const auto& character : band.characterBoxes) {
            if (!character) continue;
            EXPECT_GE(character->midY(), a.minY());
            EXPECT_LE(character->midY(), a.maxY());
        }
    }
}

// Light text on dark paper (a terminal below a page) read in bands on several engines: every
// line, in order, whichever paper its band has.
TEST(TextRecognizerTesseract, DarkAndLightBandsOfOnePageAreAllRead) {
    const std::vector<std::string> page{
        "Release notes for version 2.5 of the capture tool",
        "截图完成后可以直接复制到剪贴板或者保存为文件。",
        "Select an area, then press Return to copy the text.",
        "文字识别支持中文、英文、日文和韩文。",
        "drwxr-xr-x  2 user user  4096 Dec 17 03:10 build",
        "编译完成：共 145 个目标，耗时 73 秒。",
        "error: cannot open file 'config.json'",
        "警告：磁盘空间不足，请清理临时文件。",
    };
    test::ensureGuiApplication();
    QImage image(700, 400, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 200, 700, 200, QColor(30, 30, 30));
    for (size_t i = 0; i < page.size(); ++i) {
        const bool dark = i >= 4;
        QFont font(QString::fromUtf8(dark ? "Noto Sans Mono CJK SC" : "Noto Sans CJK SC"));
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(dark ? QColor(220, 220, 220) : QColor(Qt::black));
        painter.drawText(20, 36 + int(i) * 44 + (dark ? 24 : 0), QString::fromUtf8(page[i].c_str()));
    }
    painter.end();
    auto options = timelessOptions();
    options.maximumEngines = 4;
    TextRecognizerTesseract recognizer(options);
    auto lines = recognizer.recognize(platform::Image(image), std::nullopt);
    ASSERT_TRUE(lines);
    std::string read;
    for (const auto& line : *lines) read += line.text.value_or("") + "\n";
    // Each line of the page among the lines read, after the one before it (the edge of the
    // dark pane may be read as a line of its own).
    size_t next = 0;
    for (const auto& expected : page) {
        while (next < lines->size() && characterErrorRate(expected, (*lines)[next].text.value_or("")) > 0.1)
            ++next;
        EXPECT_LT(next, lines->size()) << "not read in order: " << expected << "\n" << read;
        ++next;
    }
}

TEST(TextRecognizerTesseract, EnginesFollowTheProcessorsWithinASixteenthOfTheMemory) {
    constexpr uint64_t gib = 1ull << 30;
    struct Case {
        size_t processors;
        uint64_t memory;
        size_t engines;
    };
    for (const auto& c :
         {Case{8, 24 * gib, 8}, Case{2, 24 * gib, 2}, Case{8, 4 * gib, 3}, Case{8, 8 * gib, 6},
          Case{128, 1024 * gib, 16}, Case{8, 0, 1}, Case{0, 8 * gib, 1}}) {
        EXPECT_EQ(TextRecognizerTesseract::engineLimit(c.processors, c.memory), c.engines)
            << c.processors << " processors, " << c.memory / gib << " GiB";
    }
}

TEST_F(TesseractTest, BadImagesEndInAnErrorOrNoText) {
    // No pixels: the recognizer cannot run.
    OCRTextRecognitionService service(recognizer_);
    auto null = service.recognizeText(platform::Image());
    ASSERT_FALSE(null);
    EXPECT_EQ(null.error(), OCRTextRecognitionError::requestFailed);
    // One pixel and a fully transparent picture are simply without text.
    QImage onePixel(1, 1, QImage::Format_RGBA8888_Premultiplied);
    onePixel.fill(Qt::black);
    QImage transparent(300, 200, QImage::Format_RGBA8888_Premultiplied);
    transparent.fill(Qt::transparent);
    QImage tallTransparent(20, 600, QImage::Format_RGBA8888_Premultiplied);
    tallTransparent.fill(Qt::transparent);
    for (const auto& image : {onePixel, transparent, tallTransparent}) {
        EXPECT_EQ(service.recognizeText(platform::Image(image)), "")
            << image.width() << "x" << image.height();
    }
    // A language without data here.
    auto unknown = recognizer_->recognize(platform::Image(transparent), std::vector<std::string>{"xx-YY"});
    ASSERT_FALSE(unknown);
}

TEST(TextRecognizerTesseract, MissingLanguageDataOverdueAndOversizedRequestsFail) {
    const auto image = test::drawnLines({{"text", "DejaVu Sans"}}, 101, 100, 20, 40);
    const auto empty = std::filesystem::temp_directory_path() / "tarnix-recognition-no-tessdata";
    std::filesystem::create_directories(empty);
    TextRecognizerTesseract::Options noDataOptions;
    noDataOptions.dataPath = empty.string();
    TextRecognizerTesseract noData(noDataOptions);
    auto missing = noData.recognize(image, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), OCRTextRecognitionError::requestFailed);

    TextRecognizerTesseract::Options hurriedOptions;
    hurriedOptions.requestTimeout = std::chrono::milliseconds(1);
    hurriedOptions.timeoutPerMegapixel = std::chrono::milliseconds(0);
    TextRecognizerTesseract hurried(hurriedOptions);
    auto late = hurried.recognize(
        test::drawnLines({{"A line that takes a while", "DejaVu Sans"}}, 400, 100, 20, 40), std::nullopt);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), OCRTextRecognitionError::requestFailed);

    // 20000 x 20000 is refused by the default limit before a byte of it is read (the pixels
    // are never touched, so the 1.6 GB stay virtual).
    QImage hugeImage(20000, 20000, QImage::Format_RGBA8888_Premultiplied);
    ASSERT_FALSE(hugeImage.isNull());
    TextRecognizerTesseract defaults;
    auto refused = defaults.recognize(platform::Image(hugeImage), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), OCRTextRecognitionError::requestFailed);

    TextRecognizerTesseract::Options limitedOptions;
    limitedOptions.maximumPixels = 10'000;
    TextRecognizerTesseract limited(limitedOptions);
    auto huge = limited.recognize(image, std::nullopt);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), OCRTextRecognitionError::requestFailed);
}

TEST(TextRecognizerTesseract, DeadlineGrowsWithTheImageUpToTheMaximum) {
    TextRecognizerTesseract::Options options;
    options.requestTimeout = std::chrono::milliseconds(8'000);
    options.timeoutPerMegapixel = std::chrono::milliseconds(3'000);
    options.maximumRequestTimeout = std::chrono::milliseconds(20'000);
    struct Case {
        int64_t pixels;
        int64_t milliseconds;
    };
    for (const auto& c : {Case{0, 8'000}, Case{1'000'000, 11'000}, Case{2'000'000, 14'000},
                          Case{4'000'000, 20'000}, Case{16'000'000, 20'000}}) {
        EXPECT_EQ(TextRecognizerTesseract::requestDeadline(options, c.pixels).count(), c.milliseconds)
            << c.pixels;
    }
}

// The engine's page analysis never looks at the deadline; the request stops waiting for it
// there all the same, and the reading, once free, gives up without reading.
TEST(TextRecognizerTesseract, RequestEndsAtItsDeadlineWhileThePageIsStillAnalysed) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int entered = 0;
    };
    auto gate = std::make_shared<Gate>();
    const ManualClock clock;
    TextRecognizerTesseract::Options options;
    options.clock = clock.function();
    // Held in the analysis until the request's whole time has passed.
    options.beforeReading = [gate, clock, latest = options.maximumRequestTimeout] {
        std::unique_lock lock(gate->mutex);
        ++gate->entered;
        clock.advance(latest);
        gate->opened.wait(lock, [&] { return gate->open; });
    };
    TextRecognizerTesseract recognizer(options);
    auto result =
        recognizer.recognize(test::drawnLines({{"Held up", "DejaVu Sans"}}, 200, 60, 20, 40), std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), OCRTextRecognitionError::requestFailed);
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->entered, 1);
    gate->open = true;
    gate->opened.notify_all();
}

// The image's time starts once an engine is ready: time spent before (loading the models on
// a busy machine) does not use it up, while the request's maximum holds from its start.
TEST(TextRecognizerTesseract, ReadingTimeStartsWhenTheEngineIsReady) {
    const ManualClock clock;
    auto delay = std::make_shared<std::atomic<Clock::rep>>(0);
    TextRecognizerTesseract::Options options;
    options.clock = clock.function();
    options.requestTimeout = std::chrono::milliseconds(2'000);
    options.timeoutPerMegapixel = std::chrono::milliseconds(0);
    options.maximumRequestTimeout = std::chrono::milliseconds(20'000);
    options.beforeReading = [clock, delay] { clock.advance(Clock::duration(delay->load())); };
    TextRecognizerTesseract recognizer(options);
    const auto image = test::drawnLines({{"Ready in time", "DejaVu Sans"}}, 300, 80, 20, 40);
    struct Case {
        std::chrono::milliseconds beforeEngine;
        bool reads;
    };
    for (const auto& c :
         {Case{std::chrono::milliseconds(0), true}, Case{std::chrono::milliseconds(5'000), true},
          Case{std::chrono::milliseconds(19'000), true}, Case{std::chrono::milliseconds(20'000), false}}) {
        delay->store(std::chrono::duration_cast<Clock::duration>(c.beforeEngine).count());
        auto result = recognizer.recognize(image, std::nullopt);
        EXPECT_EQ(result.has_value(), c.reads) << c.beforeEngine.count();
        if (result && c.reads) {
            ASSERT_EQ(result->size(), 1u);
            EXPECT_LE(characterErrorRate("Ready in time", result->front().text.value_or("")), 0.1);
        }
    }
}

TEST(TextRecognizerTesseract, LargeImagesAreScaledDownToTheReadingBound) {
    TextRecognizerTesseract::Options options;
    options.maximumReadPixels = 12'000'000;
    struct Case {
        int64_t pixels;
        double scale;
    };
    for (const auto& c : {Case{0, 1}, Case{8'294'400, 1}, Case{12'000'000, 1}, Case{48'000'000, 0.5},
                          Case{32'938'000, std::sqrt(12'000'000.0 / 32'938'000.0)}}) {
        EXPECT_DOUBLE_EQ(TextRecognizerTesseract::readScale(options, c.pixels), c.scale) << c.pixels;
    }
}

TEST(TextRecognizerTesseract, CallsBeyondTheEngineLimitWaitForAnEngine) {
    const auto image = test::drawnLines({{"One engine for all", "DejaVu Sans"}}, 400, 80, 20, 40);
    TextRecognizerTesseract::Options options = timelessOptions();
    options.maximumEngines = 1;
    TextRecognizerTesseract recognizer(options);
    // Two calls side by side on one engine: the second waits for the first and both read.
    std::expected<std::vector<TextObservation>, OCRTextRecognitionError> first, second;
    std::thread a([&] { first = recognizer.recognize(image, std::nullopt); });
    std::thread b([&] { second = recognizer.recognize(image, std::vector<std::string>{"ko-KR"}); });
    a.join();
    b.join();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->size(), 1u);
}

// Engines of two language sets set up at the same time, by the warm-up and by a request,
// each read as one set up alone would.
TEST(TextRecognizerTesseract, EnginesSetUpSideBySideEachRead) {
    const auto image = test::drawnLines({{"Engines set up together", "DejaVu Sans"}}, 400, 80, 20, 40);
    TextRecognizerTesseract::Options options = timelessOptions();
    options.maximumEngines = 3;
    TextRecognizerTesseract recognizer(options);
    std::thread warming([&] { recognizer.warmUp(); });
    auto english = recognizer.recognize(image, std::vector<std::string>{"en-US"});
    warming.join();
    auto automatic = recognizer.recognize(image, std::nullopt);
    ASSERT_TRUE(english);
    ASSERT_TRUE(automatic);
    ASSERT_EQ(english->size(), 1u);
    ASSERT_EQ(automatic->size(), 1u);
    EXPECT_LE(characterErrorRate("Engines set up together", english->front().text.value_or("")), 0.1);
    EXPECT_LE(characterErrorRate("Engines set up together", automatic->front().text.value_or("")), 0.1);
}

TEST(TextRecognizerTesseract, LanguageIdentifiersMapToTesseractCodes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TextRecognizerTesseract::tesseractLanguages(V{"ko-KR"}), "kor");
    EXPECT_EQ(TextRecognizerTesseract::tesseractLanguages(V{"en-US", "zh-Hans"}), "eng+chi_sim");
    EXPECT_EQ(TextRecognizerTesseract::tesseractLanguages(V{"zh-Hant", "ja-JP"}), "chi_tra+jpn");
    EXPECT_FALSE(TextRecognizerTesseract::tesseractLanguages(V{}));
    EXPECT_FALSE(TextRecognizerTesseract::tesseractLanguages(V{"ko-KR", "fr-FR"}));
}

TEST(TextRecognizerTesseract, SmallTextIsEnlargedUpToThreeTimes) {
    struct Case {
        int lineHeight;
        const char* languages;
        int factor;
    };
    for (const auto& c : {
             Case{0, "chi_sim+eng", 1},
             Case{3, "chi_sim+eng", 1},
             Case{4, "chi_sim+eng", 3},
             Case{10, "chi_sim+eng", 3},
             Case{11, "chi_sim+eng", 3},
             Case{12, "chi_sim+eng", 3},
             Case{14, "chi_sim+eng", 3},
             Case{15, "chi_sim+eng", 1},
             Case{16, "chi_sim+eng", 1},
             Case{23, "chi_sim+eng", 1},
             Case{24, "chi_sim+eng", 1},
             Case{40, "chi_sim+eng", 1},
             Case{16, "eng", 1},
             // Japanese, Korean and Traditional Chinese lines below 24 pixels are enlarged three
             // times, alone or beside another language.
             Case{3, "jpn+eng", 1},
             Case{12, "jpn+eng", 3},
             Case{15, "jpn+eng", 3},
             Case{16, "jpn+eng", 3},
             Case{23, "jpn+eng", 3},
             Case{24, "jpn+eng", 1},
             Case{16, "kor+eng", 3},
             Case{24, "kor", 1},
             Case{16, "chi_tra+eng", 3},
             Case{23, "chi_sim+chi_tra", 3},
             Case{40, "chi_tra+eng", 1},
         }) {
        EXPECT_EQ(TextRecognizerTesseract::enlargementFactor(c.lineHeight, c.languages), c.factor)
            << c.lineHeight << " " << c.languages;
    }
    // Latin script alone fills less of its lines: 12 to 14 rows of it are enlarged twice.
    for (const auto& [lineHeight, languages, factor] :
         {std::tuple{11, "chi_sim+eng", 3}, std::tuple{12, "chi_sim+eng", 2}, std::tuple{14, "eng", 2},
          std::tuple{15, "chi_sim+eng", 1}, std::tuple{12, "jpn+eng", 3}}) {
        EXPECT_EQ(TextRecognizerTesseract::enlargementFactor(lineHeight, languages, true), factor)
            << lineHeight << " " << languages;
    }
}

}  // namespace
}  // namespace tarnix

namespace tarnix {
namespace {

// Pictures without any text, of the kinds found on a desktop: gradients of several colours,
// soft blotches like an out-of-focus photograph, and grain.
QImage pictureWithoutText(int kind, int width, int height) {
    test::ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    QRandomGenerator random(uint32_t(kind) + 7);
    if (kind == 0) {
        QLinearGradient gradient(0, 0, width, height);
        gradient.setStops({{0, QColor(255, 0, 128)}, {0.5, QColor(255, 200, 0)}, {1, QColor(0, 192, 255)}});
        painter.fillRect(image.rect(), gradient);
    } else if (kind == 1) {
        QRadialGradient gradient(width * 0.4, height * 0.6, width * 0.6);
        gradient.setStops({{0, QColor(255, 208, 0)}, {0.6, QColor(220, 40, 120)}, {1, QColor(106, 0, 255)}});
        painter.fillRect(image.rect(), gradient);
    } else if (kind == 2) {
        // Blotches of colour, blurred by scaling a few random pixels up.
        QImage blotches(width / 8, height / 8, QImage::Format_RGB32);
        for (int y = 0; y < blotches.height(); ++y)
            for (int x = 0; x < blotches.width(); ++x)
                blotches.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        painter.drawImage(image.rect(),
                          blotches.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        // Grain: every pixel its own grey.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int grey = 128 + int(random.bounded(97)) - 48;
                image.setPixel(x, y, qRgb(grey, grey, grey));
            }
    }
    painter.end();
    return image;
}

TEST_F(TesseractTest, PicturesWithoutTextReadAsNoTextAndTextOnThemIsRead) {
    const char* names[] = {"linear gradient", "radial gradient", "blotches", "grain"};
    for (int kind = 0; kind < 4; ++kind) {
        for (const auto& [width, height] : {std::pair{300, 200}, std::pair{200, 300}}) {
            SCOPED_TRACE(std::string(names[kind]) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            EXPECT_EQ(read(platform::Image(pictureWithoutText(kind, width, height))), "");
        }
    }
    // Lines drawn on a gradient are read as they are, and nothing besides.
    const std::vector<std::string> lines{"Holiday photos 2026", "假期照片已备份"};
    for (int kind : {0, 1}) {
        SCOPED_TRACE(names[kind]);
        QImage image = pictureWithoutText(kind, 420, 160);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(28);
        font.setBold(true);
        painter.setFont(font);
        for (size_t i = 0; i < lines.size(); ++i)
            painter.drawText(24, 60 + int(i) * 56, QString::fromUtf8(lines[i].c_str()));
        painter.end();
        expectLines(read(platform::Image(image)), lines, 0.15);
    }
}

}  // namespace
}  // namespace tarnix
