// Screenshots of the kinds users take, read by the service and by one plain pass of the same
// engine over the same picture in the same run: light pages, dark terminals and editors, and
// screens with panes of both, each alone and with a margin of desktop around it. The text is
// drawn, so the truth is known; each reading is scored by its character error rate with the
// blanks of a line one space (words must keep the spaces between them) and without any.

#include <gtest/gtest.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "recognition/line_assembly.h"
#include "recognition/ocr_text_recognition_service.h"
#include "recognition/text_recognizer_tesseract.h"
#include "recognition_test_support.h"

// A namespace of its own: the test files of this folder may be compiled as one.
namespace tarnix::screenshot_kinds_test {

using test::characterErrorRate;

// A pane of one paper with lines of text on it, `pitch` pixels apart.
struct Pane {
    QRect rect;
    QColor paper;
    // One colour per line, repeated: an editor's highlighted code.
    std::vector<QColor> ink;
    const char* family;
    int pixelSize;
    int pitch;
    std::vector<std::string> lines;
};

struct Screen {
    const char* name;
    std::vector<Pane> panes;
    // The desktop around the panes, `margin` pixels wide on every side; no margin without.
    int margin = 0;
    QColor desktop = Qt::white;
};

struct DrawnScreen {
    platform::Image image;
    // Rows top to bottom; lines of side-by-side panes on one row, left first.
    std::string expected;
};

DrawnScreen draw(const Screen& screen) {
    test::ensureGuiApplication();
    QRect bounds;
    for (const auto& pane : screen.panes) bounds = bounds.united(pane.rect);
    QImage image(bounds.width() + 2 * screen.margin, bounds.height() + 2 * screen.margin,
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(screen.desktop);
    QPainter painter(&image);
    painter.translate(screen.margin - bounds.left(), screen.margin - bounds.top());
    std::map<int, std::map<int, std::string>> rows;  // baseline, left, text
    for (const auto& pane : screen.panes) {
        painter.fillRect(pane.rect, pane.paper);
        QFont font(QString::fromUtf8(pane.family));
        font.setPixelSize(pane.pixelSize);
        painter.setFont(font);
        for (size_t i = 0; i < pane.lines.size(); ++i) {
            const int baseline = pane.rect.top() + pane.pitch * int(i + 1);
            // Only the lines that the pane holds whole.
            if (baseline + pane.pixelSize / 2 > pane.rect.bottom()) break;
            const int left = pane.rect.left() + pane.pixelSize;
            painter.setPen(pane.ink[i % pane.ink.size()]);
            painter.drawText(left, baseline, QString::fromUtf8(pane.lines[i].c_str()));
            rows[baseline][left] = pane.lines[i];
        }
    }
    painter.end();
    DrawnScreen drawn{platform::Image(image), {}};
    for (const auto& [baseline, row] : rows) {
        std::string line;
        for (const auto& [left, text] : row) line += (line.empty() ? "" : " ") + text;
        drawn.expected += (drawn.expected.empty() ? "" : "\n") + line;
    }
    return drawn;
}

// Every run of blanks one space, none at the ends of lines, no empty lines.
std::string withSingleSpaces(const std::string& text) {
    std::string result;
    for (const auto& line : test::splitLines(text)) {
        std::string collapsed;
        for (char32_t c : platform::toUtf32(line)) {
            if (platform::isWhitespace(c)) {
                if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
            } else {
                collapsed += platform::toUtf8(std::u32string(1, c));
            }
        }
        while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (collapsed.empty()) continue;
        result += (result.empty() ? "" : "\n") + collapsed;
    }
    return result;
}

struct Score {
    double spaces = 0;
    double noSpace = 0;
};

Score score(const std::string& expected, const std::string& reading) {
    return {characterErrorRate(withSingleSpaces(expected), withSingleSpaces(reading)),
            characterErrorRate(removingWhitespace(expected), removingWhitespace(reading))};
}

// One plain pass as a user runs it on a screenshot of Chinese and English text:
// chi_sim+eng, the page as one block of text, the blanks between words kept.
std::string plainReading(const platform::Image& image) {
    static const std::unique_ptr<tesseract::TessBaseAPI> engine = [] {
        omp_set_max_active_levels(0);
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        api->Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY);
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        api->SetVariable("preserve_interword_spaces", "1");
        api->SetVariable("debug_file", "/dev/null");
        return api;
    }();
    const QImage rgb = image.qimage().convertToFormat(QImage::Format_RGB888);
    engine->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    std::unique_ptr<char[]> text(engine->GetUTF8Text());
    engine->Clear();
    return text ? text.get() : "";
}

// The same pass on the picture inverted and enlarged twice, as a user would read a dark
// terminal by hand.
std::string plainInvertedReading(const platform::Image& image) {
    QImage inverted = image.qimage().convertToFormat(QImage::Format_RGB888);
    inverted.invertPixels();
    return plainReading(platform::Image(inverted.scaled(inverted.width() * 2, inverted.height() * 2,
                                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

const QColor terminalPaper(24, 24, 24), terminalInk(204, 204, 204);
const QColor editorPaper(30, 30, 30);
const std::vector<QColor> editorInk{{156, 220, 254}, {106, 153, 85}, {212, 212, 212}, {206, 145, 120}};

Pane lightPage(QRect rect) {
    return {rect,
            Qt::white,
            {QColor(34, 34, 34)},
            "Noto Sans CJK SC",
            16,
            30,
            {"Press Enter to copy the text to the clipboard.", "请选择要识别的区域，然后松开鼠标。",
             "Open the settings window and choose a language.", "正在下载更新文件，请稍候。",
             "The report was saved in your documents folder."}};
}

Pane terminal(QRect rect) {
    return {rect,
            terminalPaper,
            {terminalInk},
            "Noto Sans Mono CJK SC",
            15,
            24,
            {"$ make install PREFIX=/usr/local", "正在复制文件到目标目录", "warning: unused variable 'count'",
             "构建完成，用时 12 秒", "$ ls -la ~/Downloads/photos", "权限不足，无法打开设备文件"}};
}

Pane editor(QRect rect) {
    return {rect,
            editorPaper,
            editorInk,
            "DejaVu Sans Mono",
            15,
            24,
            {"int average(const int* widths, int count) {", "    long total = 0;",
             "    for (int i = 0; i < count; ++i)", "        total += widths[i];",
             "    return count ? total / count : 0;", "}"}};
}

// A near-black terminal of larger text, its lines alternating between the two languages.
Pane blackTerminal(QRect rect) {
    return {rect,
            QColor(12, 12, 12),
            {QColor(230, 230, 230)},
            "Noto Sans Mono CJK SC",
            16,
            26,
            {"the archive holds no entry with that name", "在压缩包中找不到这个名称的条目",
             "run the command again with the verbose flag", "正在解析 manifest 和依赖关系时失败",
             "cannot open the input file for reading", "无法读取输入文件的内容",
             "try the help option for more details", "正在检查文件系统的权限"}};
}

// Two panes side by side, their lines on the same rows.
std::vector<Pane> sideBySide(Pane left, Pane right) {
    right.pitch = left.pitch;
    right.pixelSize = left.pixelSize;
    right.rect.moveTo(left.rect.right() + 1, left.rect.top());
    right.rect.setHeight(left.rect.height());
    return {left, right};
}

const std::vector<Screen>& screens() {
    static const std::vector<Screen> all{
        {"light page", {lightPage({0, 0, 560, 170})}},
        {"light page on a dark desktop", {lightPage({0, 0, 560, 170})}, 12, QColor(48, 48, 48)},
        {"dark terminal", {terminal({0, 0, 460, 160})}},
        {"dark terminal on a white desktop", {terminal({0, 0, 460, 160})}, 10, Qt::white},
        {"dark terminal on a grey desktop", {terminal({0, 0, 460, 160})}, 16, QColor(200, 200, 200)},
        {"near-black terminal in two languages", {blackTerminal({0, 0, 620, 230})}},
        {"near-black terminal in two languages on a white desktop",
         {blackTerminal({0, 0, 620, 230})},
         10,
         Qt::white},
        {"dark editor", {editor({0, 0, 500, 160})}},
        {"dark editor on a white desktop", {editor({0, 0, 500, 160})}, 10, QColor(246, 246, 246)},
        {"light and dark panes side by side",
         sideBySide(lightPage({0, 0, 440, 170}), terminal({0, 0, 400, 0}))},
        {"light and dark panes side by side on a desktop",
         sideBySide(lightPage({0, 0, 440, 170}), terminal({0, 0, 400, 0})), 10, QColor(64, 96, 128)},
        {"light page above a dark terminal", {lightPage({0, 0, 560, 170}), terminal({0, 170, 560, 160})}},
        {"light page above a dark terminal on a white desktop",
         {lightPage({0, 0, 560, 170}), terminal({0, 170, 560, 160})},
         10,
         Qt::white},
    };
    return all;
}

TEST(ScreenshotKinds, NoneReadsWorseThanOnePlainPassAndNoMarginIsRead) {
    TextRecognizerTesseract::Options options;
    options.clock = [] { return std::chrono::steady_clock::time_point(); };
    // Several engines, so that the picture is read in pieces on any machine.
    options.maximumEngines = 4;
    OCRTextRecognitionService service(std::make_shared<TextRecognizerTesseract>(options));
    std::printf("%-56s %9s %9s %9s %9s\n", "screenshot", "cer", "plain", "nospace", "plain");
    for (const auto& screen : screens()) {
        SCOPED_TRACE(screen.name);
        const DrawnScreen drawn = draw(screen);
        const std::string reading = service.recognizeText(drawn.image).value_or("<failed>");
        const std::string plain = plainReading(drawn.image);
        const Score ours = score(drawn.expected, reading), theirs = score(drawn.expected, plain);
        std::printf("%-56s %9.4f %9.4f %9.4f %9.4f\n", screen.name, ours.spaces, theirs.spaces, ours.noSpace,
                    theirs.noSpace);
        EXPECT_LE(ours.spaces, theirs.spaces + 1e-9) << reading << "\n--- plain:\n" << plain;
        EXPECT_LE(ours.noSpace, theirs.noSpace + 1e-9) << reading << "\n--- plain:\n" << plain;
        // The edges of a pane and the desktop around it are no text.
        for (const char* stray : {"|", "[", "]", "_"}) {
            if (drawn.expected.find(stray) == std::string::npos) {
                EXPECT_EQ(reading.find(stray), std::string::npos) << stray << " in:\n" << reading;
            }
        }
    }
}

}  // namespace tarnix::screenshot_kinds_test

namespace tarnix::screenshot_kinds_test {

// A listing in a terminal of one colour scheme, in Latin script alone.
Pane listing(QColor paper, QColor ink, const char* family, int pixelSize) {
    return {
        {0, 0, 640, 200},
        paper,
        {ink},
        family,
        pixelSize,
        pixelSize * 5 / 4 + 2,
        {"user@host:~/src$ ls -la", "total 48", "drwxr-xr-x  5 user user 4096 Dec 17 09:12 .",
         "-rw-r--r--  1 user user  220 Dec 15 10:01 .bashrc",
         "-rw-r--r--  1 user user 1834 Dec 16 22:40 notes.txt",
         "lrwxrwxrwx  1 user user   11 Dec 14 08:00 log -> /var/log", "user@host:~/src$ grep -rn main src/"}};
}

TEST(ScreenshotKinds, TerminalsReadNoWorseThanOnePlainPassOnThePictureInvertedAndEnlarged) {
    TextRecognizerTesseract::Options options;
    options.clock = [] { return std::chrono::steady_clock::time_point(); };
    options.maximumEngines = 4;
    OCRTextRecognitionService service(std::make_shared<TextRecognizerTesseract>(options));
    const char* const mono = "DejaVu Sans Mono";
    const char* const cjkMono = "Noto Sans Mono CJK SC";
    const std::vector<Screen> terminals{
        {"editor grey on a white desktop, CJK monospace",
         {listing(QColor(30, 30, 30), QColor(212, 212, 212), cjkMono, 16)},
         12},
        {"warm dark, CJK monospace", {listing(QColor(40, 40, 40), QColor(235, 219, 178), cjkMono, 16)}},
        {"black and grey on a white desktop, CJK monospace",
         {listing(Qt::black, QColor(170, 170, 170), cjkMono, 16)},
         12},
        {"blue-grey on a white desktop, CJK monospace",
         {listing(QColor(40, 42, 54), QColor(248, 248, 242), cjkMono, 16)},
         12},
        {"solarized, CJK monospace", {listing(QColor(0, 43, 54), QColor(131, 148, 150), cjkMono, 16)}},
        {"purple on a white desktop, 14 px", {listing(QColor(48, 10, 36), Qt::white, mono, 14)}, 12},
        {"purple, 14 px", {listing(QColor(48, 10, 36), Qt::white, mono, 14)}},
    };
    std::printf("%-56s %9s %9s %9s %9s\n", "terminal", "cer", "inverted", "nospace", "inverted");
    for (const auto& screen : terminals) {
        SCOPED_TRACE(screen.name);
        const DrawnScreen drawn = draw(screen);
        const std::string reading = service.recognizeText(drawn.image).value_or("<failed>");
        const std::string plain = plainInvertedReading(drawn.image);
        const Score ours = score(drawn.expected, reading), theirs = score(drawn.expected, plain);
        std::printf("%-56s %9.4f %9.4f %9.4f %9.4f\n", screen.name, ours.spaces, theirs.spaces, ours.noSpace,
                    theirs.noSpace);
        EXPECT_LE(ours.spaces, theirs.spaces + 1e-9) << reading << "\n--- inverted:\n" << plain;
        EXPECT_LE(ours.noSpace, theirs.noSpace + 1e-9) << reading << "\n--- inverted:\n" << plain;
    }
}

}  // namespace tarnix::screenshot_kinds_test
