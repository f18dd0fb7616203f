// Text recognition against one plain Tesseract recognition of the same image with the same
// languages, measured in the same run; both with their character error rate against the
// drawn text. The plain baselines: the same pass in this process on an engine loaded
// beforehand (`Plain_`), and the command `tesseract IMAGE stdout -l chi_sim+eng --psm 6`
// (`Cli_`, model loading included) run with OMP_THREAD_LIMIT=1: with its default OpenMP
// threads the command takes minutes on a busy machine. `OneEngine_` is the recogniser with
// one engine, reading the image in one piece.
//
//   bench_recognition                          the page-like, terminal-like (alone and as a
//                                              window on a white desktop) and mixed
//                                              screenshots and the snippet
//   bench_recognition --benchmark_filter=Tall  a 1080x20000 page of text: one timed call
//                                              after a warm-up call and the plain baseline,
//                                              several minutes in all
//   bench_recognition --benchmark_filter=Corpus
//                                              the screenshots of real interface text in
//                                              bench/recognition_corpus, each read by the
//                                              service and by one plain chi_sim+eng pass
//                                              (--psm 6, interword spaces kept); a table per
//                                              image on stderr
//
// Counters: cer (edit distance over characters / expected characters), cer_spaces (the same
// with every run of blanks one space), cer_nospace (with all whitespace removed from both),
// lines_cer_spaces (cer_spaces of the recogniser's lines in its own order, before the service
// arranges them in rows: pieces whose midpoints lie within 3 % of the image's height, or
// within half their median height where that is less, share a row there),
// vs_plain and vs_cli (mean time / the plain pass's or the command's time in the same run),
// work_vs_plain (the processor time of every thread of the process / the plain pass's: the
// work done, which the machine's load changes far less than the time).

#include <benchmark/benchmark.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "recognition/ocr_text_recognition_service.h"
#include "recognition/text_recognizer_tesseract.h"

namespace {

using namespace tarnix;

const std::vector<std::pair<std::string, const char*>> sampleLines{
    {"Release notes for version 2.5 of the capture tool", "DejaVu Sans"},
    {"截图完成后可以直接复制到剪贴板或者保存为文件。", "Noto Sans CJK SC"},
    {"Select an area, then press Return to copy the text.", "DejaVu Sans"},
    {"文字识别支持中文、英文、日文和韩文。", "Noto Sans CJK SC"},
    {"The quick brown fox jumps over the lazy dog 1234567890", "DejaVu Sans"},
    {"如果识别结果不正确，请放大截图区域后重试。", "Noto Sans CJK SC"},
};

struct Page {
    const char* name = "";
    platform::Image image;
    std::string expected;
};

// Lines of the sample drawn at 16 pixels, `spacing` pixels apart, cycling through the
// sample, in one or two columns.
Page drawnPage(const char* name, int width, int height, int lineCount, int columns, int spacing) {
    static int argc = 1;
    static char programName[] = "bench_recognition";
    static char* argv[] = {programName, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    Page page;
    page.name = name;
    const int perColumn = (lineCount + columns - 1) / columns;
    for (int i = 0; i < lineCount; ++i) {
        const auto& [text, family] = sampleLines[size_t(i) % sampleLines.size()];
        QFont font(QString::fromUtf8(family));
        font.setPixelSize(16);
        painter.setFont(font);
        const int column = i / perColumn, row = i % perColumn;
        painter.drawText(20 + column * (width / columns), 30 + row * spacing,
                         QString::fromUtf8(text.c_str()));
    }
    painter.end();
    // Reading order: the rows of both columns, left column first within a row.
    for (int row = 0; row < perColumn; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            const int i = column * perColumn + row;
            if (i >= lineCount) continue;
            if (!line.empty()) line += ' ';
            line += sampleLines[size_t(i) % sampleLines.size()].first;
        }
        if (!page.expected.empty()) page.expected += '\n';
        page.expected += line;
    }
    page.image = platform::Image(image);
    return page;
}

// A terminal: light monospaced text on a dark background, lines 22 pixels apart, a listing
// with Chinese file names and messages in both languages.
Page terminalPage(int width, int height, int margin = 0) {
    static const std::vector<std::string> terminalLines{
        "user@host:~/projects/tarnix$ ls -l 文档",
        "-rw-r--r-- 1 user user  18234 Dec 17 03:10 季度报告.txt",
        "drwxr-xr-x 2 user user   4096 Dec 16 22:41 截图",
        "-rw-r--r-- 1 user user   9120 Dec 15 09:05 release-notes-2.5.md",
        "编译完成：共 145 个目标，耗时 73 秒。",
        "error: cannot open file 'config.json' (No such file or directory)",
        "警告：磁盘空间不足，请清理临时文件。",
        "user@host:~/projects/tarnix$ git log --oneline | head -3",
    };
    drawnPage("", 1, 1, 0, 1, 1);  // the application for the fonts
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(margin, margin, width - 2 * margin, height - 2 * margin, QColor(30, 30, 30));
    painter.setPen(QColor(220, 220, 220));
    QFont font(QStringLiteral("Noto Sans Mono CJK SC"));
    font.setPixelSize(16);
    painter.setFont(font);
    Page page;
    page.name = margin ? "terminal-on-desktop" : "terminal";
    for (int row = 0; 16 + (row + 1) * 22 < height - 2 * margin; ++row) {
        const std::string& text = terminalLines[size_t(row) % terminalLines.size()];
        painter.drawText(margin + 8, margin + 16 + (row + 1) * 22 - 5, QString::fromUtf8(text.c_str()));
        if (!page.expected.empty()) page.expected += '\n';
        page.expected += text;
    }
    painter.end();
    page.image = platform::Image(image);
    return page;
}

// A screen as users capture it: a window's dark title bar, a menu row, a heading, paragraphs
// in both languages, a coloured link, a dark terminal pane of smaller monospaced text and a
// status bar of small grey text, one above the other.
Page mixedPage(int width, int height) {
    drawnPage("", 1, 1, 0, 1, 1);  // the application for the fonts
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    Page page;
    page.name = "mixed";
    const auto draw = [&](const std::string& text, const char* family, int pixelSize, QColor colour, int x,
                          int baseline, bool bold = false) {
        QFont font(QString::fromUtf8(family));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(x, baseline, QString::fromUtf8(text.c_str()));
        if (!page.expected.empty()) page.expected += '\n';
        page.expected += text;
    };
    painter.fillRect(0, 0, width, 36, QColor(43, 43, 43));
    draw("季度报告.xlsx - 表格编辑器", "Noto Sans CJK SC", 14, QColor(235, 235, 235), 16, 24);
    painter.fillRect(0, 36, width, 30, QColor(236, 236, 236));
    draw("文件 编辑 视图 插入 格式 工具 帮助", "Noto Sans CJK SC", 14, QColor(40, 40, 40), 16, 57);
    draw("第三季度销售总结 Q3 Sales Summary", "Noto Sans CJK SC", 24, Qt::black, 40, 120, true);
    int baseline = 170;
    for (int i = 0; i < 12; ++i, baseline += 28) {
        const auto& [text, family] = sampleLines[size_t(i) % sampleLines.size()];
        draw(text, family, 16, QColor(30, 30, 30), 40, baseline);
    }
    draw("查看完整报告：https://example.com/reports/q3-summary", "Noto Sans CJK SC", 16, QColor(26, 95, 180),
         40, baseline + 8);
    static const std::vector<std::string> shell{
        "$ make -j8 report",
        "[ 42%] Building CXX object src/report/CMakeFiles/report.dir/summary.cpp.o",
        "[ 87%] Linking CXX executable bin/report",
        "警告：未找到字体文件，已使用默认字体。",
        "[100%] Built target report",
        "$ ./bin/report --quarter 3 --output 季度报告.xlsx",
        "已写入 1,284 行到 季度报告.xlsx（用时 2.4 秒）",
        "$ git status --short",
        " M src/report/summary.cpp",
    };
    const int paneTop = baseline + 40;
    painter.fillRect(20, paneTop, width - 40, int(shell.size()) * 20 + 24, QColor(30, 30, 30));
    for (size_t i = 0; i < shell.size(); ++i)
        draw(shell[i], "Noto Sans Mono CJK SC", 14, QColor(210, 210, 210), 36, paneTop + 28 + int(i) * 20);
    painter.fillRect(0, height - 28, width, 28, QColor(236, 236, 236));
    draw("就绪 | 第 3 页，共 12 页 | 字数：2,481 | 中文（中国）", "Noto Sans CJK SC", 12, QColor(90, 90, 90),
         12, height - 10);
    painter.end();
    page.image = platform::Image(image);
    return page;
}

const Page& mixed() {
    static const Page page = mixedPage(1920, 1080);
    return page;
}

const Page& terminal() {
    static const Page page = terminalPage(1920, 1080);
    return page;
}

// The terminal as a window on a white desktop, selected with a margin of the desktop.
const Page& terminalOnDesktop() {
    static const Page page = terminalPage(1920, 1080, 12);
    return page;
}

const Page& screenshot() {
    static const Page page = drawnPage("screenshot", 1920, 1080, 56, 2, 36);
    return page;
}
const Page& snippet() {
    static const Page page = drawnPage("snippet", 600, 200, 6, 1, 28);
    return page;
}
const Page& tallPage() {
    static const Page page = drawnPage("tall", 1080, 20000, 700, 1, 28);
    return page;
}

std::string withoutWhitespace(const std::string& text) {
    return removingWhitespace(text);
}

// Every run of blanks within a line one space, none at the ends of lines, no empty lines.
std::string withSingleSpaces(const std::string& text) {
    std::string result, line;
    std::stringstream lines(text);
    while (std::getline(lines, line)) {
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
        if (!result.empty()) result += '\n';
        result += collapsed;
    }
    return result;
}

size_t editDistance(const std::string& expected, const std::string& actual) {
    const auto a = platform::graphemes(expected), b = platform::graphemes(actual);
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min(
                {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

double characterErrorRate(const std::string& expected, const std::string& actual) {
    const size_t length = platform::graphemes(expected).size();
    return length == 0 ? 0.0 : double(editDistance(expected, actual)) / double(length);
}

// One plain recognition as a user would run it on a screenshot of Chinese and English text:
// `tesseract -l chi_sim+eng --psm 6 -c preserve_interword_spaces=1`, on an engine initialised
// beforehand.
class PlainTesseract {
  public:
    PlainTesseract() {
        omp_set_max_active_levels(0);
        engine_.Init(nullptr, "chi_sim+eng", tesseract::OEM_LSTM_ONLY);
        engine_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        engine_.SetVariable("preserve_interword_spaces", "1");
    }
    std::string read(const platform::Image& image) {
        QImage rgb = image.qimage().convertToFormat(QImage::Format_RGB888);
        engine_.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        std::unique_ptr<char[]> text(engine_.GetUTF8Text());
        engine_.Clear();
        std::string result = text ? text.get() : "";
        while (!result.empty() && result.back() == '\n') result.pop_back();
        return result;
    }

  private:
    tesseract::TessBaseAPI engine_;
};

PlainTesseract& plain() {
    static PlainTesseract engine;
    return engine;
}

std::shared_ptr<TextRecognizerTesseract> sharedRecognizer() {
    static auto recognizer = std::make_shared<TextRecognizerTesseract>();
    return recognizer;
}

std::shared_ptr<TextRecognizerTesseract> oneEngineRecognizer() {
    static auto recognizer = [] {
        TextRecognizerTesseract::Options options;
        options.maximumEngines = 1;
        return std::make_shared<TextRecognizerTesseract>(options);
    }();
    return recognizer;
}

// The command-line program on the page saved as a PNG file: its reading and time.
std::pair<std::string, double> cliReading(const Page& page) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tarnix-bench-recognition-" + std::to_string(::getpid()) + ".png"))
                                 .string();
    page.image.qimage().convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path));
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + path +
                                "' stdout -l chi_sim+eng --psm 6 -c preserve_interword_spaces=1 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    std::string result;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
        ::pclose(pipe);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(path);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\f')) result.pop_back();
    return {result, seconds};
}

// The command's time of a page, measured once per run.
double cliSeconds(const Page& page) {
    static std::map<const Page*, double> cache;
    auto found = cache.find(&page);
    if (found == cache.end()) found = cache.emplace(&page, cliReading(page).second).first;
    return found->second;
}

// The processor time of the whole process so far: the work of every thread.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The plain pass's time of a page and its processor time, measured once per run.
struct PlainTimes {
    double seconds = 0;
    double processorSeconds = 0;
};
PlainTimes plainTimes(const Page& page) {
    static std::map<const Page*, PlainTimes> cache;
    auto found = cache.find(&page);
    if (found != cache.end()) return found->second;
    const auto start = std::chrono::steady_clock::now();
    const double processorStart = processorSeconds();
    plain().read(page.image);
    const PlainTimes times{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                           processorSeconds() - processorStart};
    cache[&page] = times;
    return times;
}

// With TARNIX_BENCH_OUTPUT set, each page and its last reading are written there.
void dump(const Page& page, const std::string& reading, const char* name) {
    const char* folder = std::getenv("TARNIX_BENCH_OUTPUT");
    if (!folder) return;
    const std::string base = std::string(folder) + "/" + name;
    page.image.qimage().save(QString::fromStdString(base + ".png"));
    if (FILE* file = std::fopen((base + ".txt").c_str(), "w")) {
        std::fputs(reading.c_str(), file);
        std::fclose(file);
    }
}

void setErrorRates(benchmark::State& state, const Page& page, const std::string& reading, const char* name) {
    dump(page, reading, name);
    state.counters["cer"] = characterErrorRate(page.expected, reading);
    state.counters["cer_spaces"] =
        characterErrorRate(withSingleSpaces(page.expected), withSingleSpaces(reading));
    state.counters["cer_nospace"] =
        characterErrorRate(withoutWhitespace(page.expected), withoutWhitespace(reading));
}

void recognitionService(benchmark::State& state, const Page& page,
                        const std::shared_ptr<TextRecognizerTesseract>& recognizer, const char* name,
                        bool withCommand = true) {
    OCRTextRecognitionService service(recognizer);
    service.recognizeText(page.image);  // the pool's engines are initialised outside the timing
    const PlainTimes plainTime = plainTimes(page);
    const double cliTime = withCommand ? cliSeconds(page) : 0;
    std::string reading;
    double total = 0, processor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        reading = service.recognizeText(page.image).value_or("");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor += processorSeconds() - processorStart;
    }
    setErrorRates(state, page, reading, name);
    // The recogniser's own lines in its order, before the service arranges them in rows.
    std::string lines;
    if (auto observations = recognizer->recognize(page.image, std::nullopt)) {
        for (const auto& observation : *observations) lines += observation.text.value_or("") + "\n";
    }
    state.counters["lines_cer_spaces"] =
        characterErrorRate(withSingleSpaces(page.expected), withSingleSpaces(lines));
    state.counters["vs_plain"] = total / double(state.iterations()) / plainTime.seconds;
    state.counters["work_vs_plain"] = processor / double(state.iterations()) / plainTime.processorSeconds;
    if (withCommand) state.counters["vs_cli"] = total / double(state.iterations()) / cliTime;
}

void plainTesseract(benchmark::State& state, const Page& page) {
    plain();
    std::string reading;
    for (auto _ : state) reading = plain().read(page.image);
    setErrorRates(state, page, reading, (std::string(page.name) + "-plain").c_str());
}

void commandLine(benchmark::State& state, const Page& page) {
    std::string reading;
    double total = 0;
    for (auto _ : state) {
        auto [text, seconds] = cliReading(page);
        reading = std::move(text);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    setErrorRates(state, page, reading, (std::string(page.name) + "-cli").c_str());
}

void BM_Service_Screenshot1920x1080(benchmark::State& state) {
    recognitionService(state, screenshot(), sharedRecognizer(), "screenshot");
}
void BM_OneEngine_Screenshot1920x1080(benchmark::State& state) {
    recognitionService(state, screenshot(), oneEngineRecognizer(), "screenshot-one-engine");
}
void BM_Plain_Screenshot1920x1080(benchmark::State& state) {
    plainTesseract(state, screenshot());
}
void BM_Cli_Screenshot1920x1080(benchmark::State& state) {
    commandLine(state, screenshot());
}
void BM_Service_Terminal1920x1080(benchmark::State& state) {
    recognitionService(state, terminal(), sharedRecognizer(), "terminal");
}
void BM_OneEngine_Terminal1920x1080(benchmark::State& state) {
    recognitionService(state, terminal(), oneEngineRecognizer(), "terminal-one-engine");
}
void BM_Plain_Terminal1920x1080(benchmark::State& state) {
    plainTesseract(state, terminal());
}
void BM_Cli_Terminal1920x1080(benchmark::State& state) {
    commandLine(state, terminal());
}
void BM_Service_TerminalOnDesktop1920x1080(benchmark::State& state) {
    recognitionService(state, terminalOnDesktop(), sharedRecognizer(), "terminal-on-desktop", false);
}
void BM_Plain_TerminalOnDesktop1920x1080(benchmark::State& state) {
    plainTesseract(state, terminalOnDesktop());
}
void BM_Service_Mixed1920x1080(benchmark::State& state) {
    recognitionService(state, mixed(), sharedRecognizer(), "mixed", false);
}
void BM_Plain_Mixed1920x1080(benchmark::State& state) {
    plainTesseract(state, mixed());
}
void BM_Service_Snippet600x200(benchmark::State& state) {
    recognitionService(state, snippet(), sharedRecognizer(), "snippet");
}
void BM_Plain_Snippet600x200(benchmark::State& state) {
    plainTesseract(state, snippet());
}
void BM_Service_Tall1080x20000(benchmark::State& state) {
    recognitionService(state, tallPage(), sharedRecognizer(), "tall");
}

BENCHMARK(BM_Service_Screenshot1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneEngine_Screenshot1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_Screenshot1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cli_Screenshot1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Service_Terminal1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneEngine_Terminal1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_Terminal1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cli_Terminal1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Service_TerminalOnDesktop1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_TerminalOnDesktop1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Service_Mixed1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain_Mixed1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Service_Snippet600x200)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Plain_Snippet600x200)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Service_Tall1080x20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The corpus of real interface text ------------------------------------------------

struct CorpusPage {
    std::string name;
    platform::Image image;
    std::string expected;
};

const std::vector<CorpusPage>& corpus() {
    static const std::vector<CorpusPage> pages = [] {
        std::vector<CorpusPage> result;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(TARNIX_RECOGNITION_CORPUS)) {
            if (entry.path().extension() == ".png") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream text(std::filesystem::path(file).replace_extension(".txt"));
            std::stringstream expected;
            expected << text.rdbuf();
            QImage image(QString::fromStdString(file.string()));
            result.push_back({file.stem().string(),
                              platform::Image(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)),
                              expected.str()});
        }
        return result;
    }();
    return pages;
}

// Simplified Chinese and English pages: the ones the plain chi_sim+eng pass is made for.
bool isPlainLanguagePage(const CorpusPage& page) {
    return page.name.starts_with("zh-") && !page.name.starts_with("zh-tw") ? true
                                                                           : page.name.starts_with("en-");
}

// Characters of a script that the page does not hold: Hangul or kana read into Chinese.
int foreignScriptCharacters(const std::string& expected, const std::string& actual) {
    auto count = [](const std::string& text, auto predicate) {
        int n = 0;
        for (char32_t c : platform::toUtf32(text)) n += predicate(c);
        return n;
    };
    auto hangul = [](char32_t c) {
        return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
    };
    auto kana = [](char32_t c) { return c >= 0x3040 && c <= 0x30FF; };
    int foreign = 0;
    if (count(expected, hangul) == 0) foreign += count(actual, hangul);
    if (count(expected, kana) == 0) foreign += count(actual, kana);
    return foreign;
}

void BM_Corpus(benchmark::State& state) {
    PlainTesseract& plainPass = plain();
    OCRTextRecognitionService service(sharedRecognizer());
    // Engines initialised outside the timing, as the application warms them at launch.
    for (const auto& page : corpus()) service.recognizeText(page.image);
    double serviceSeconds = 0, plainSeconds = 0, serviceWork = 0, plainWork = 0;
    size_t serviceEdits = 0, plainEdits = 0, characters = 0;
    int foreign = 0;
    for (auto _ : state) {
        std::fprintf(stderr, "%-24s %8s %8s %9s %9s %7s\n", "page", "cer", "plain", "ms", "plain ms",
                     "foreign");
        for (const auto& page : corpus()) {
            double processor = 0;
            auto timed = [&processor](auto&& read) {
                const auto start = std::chrono::steady_clock::now();
                const double processorStart = processorSeconds();
                std::string text = read();
                processor = processorSeconds() - processorStart;
                return std::pair(
                    text, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            };
            auto [reading, seconds] = timed([&] { return service.recognizeText(page.image).value_or(""); });
            const double serviceProcessor = processor;
            auto [plainReading, plainTime] = timed([&] { return plainPass.read(page.image); });
            const std::string expected = removingWhitespace(page.expected);
            const size_t edits = editDistance(expected, removingWhitespace(reading));
            const size_t baseEdits = editDistance(expected, removingWhitespace(plainReading));
            const size_t length = platform::graphemes(expected).size();
            const int pageForeign = foreignScriptCharacters(page.expected, reading);
            std::fprintf(stderr, "%-24s %8.4f %8.4f %9.1f %9.1f %7d\n", page.name.c_str(),
                         double(edits) / double(length), double(baseEdits) / double(length), seconds * 1000,
                         plainTime * 1000, pageForeign);
            dump(Page{page.name.c_str(), page.image, page.expected}, reading, page.name.c_str());
            if (!isPlainLanguagePage(page)) continue;
            serviceSeconds += seconds;
            plainSeconds += plainTime;
            serviceWork += serviceProcessor;
            plainWork += processor;
            serviceEdits += edits;
            plainEdits += baseEdits;
            characters += length;
            foreign += pageForeign;
        }
    }
    state.counters["cer_nospace"] = double(serviceEdits) / double(characters);
    state.counters["plain_cer_nospace"] = double(plainEdits) / double(characters);
    state.counters["vs_plain"] = serviceSeconds / plainSeconds;
    state.counters["work_vs_plain"] = serviceWork / plainWork;
    state.counters["foreign_chars"] = foreign;
}
BENCHMARK(BM_Corpus)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The tall page takes minutes: only when asked for by name. (Initialize removes the
    // flags it knows, so look first.)
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string(argv[i]).starts_with("--benchmark_filter");
    benchmark::Initialize(&argc, argv);
    if (filtered) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        benchmark::RunSpecifiedBenchmarks("^BM_(Service|OneEngine|Plain|Cli)_(S|T[e]|M)");
    }
    benchmark::Shutdown();
}
