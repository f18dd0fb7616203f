#include "recognition/text_recognizer_tesseract.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>

#include "platform/checked_math.h"
#include "platform/text.h"
#include "recognition/flattened_image.h"

namespace tarnix {

namespace {

using Engine = tesseract::TessBaseAPI;

// Initialised engines per language set. An engine is used by one call at a time and
// cleared before it goes back, so a later call sees no image, result or adaptation of an
// earlier one.
class EnginePool {
  public:
    EnginePool(std::string dataPath, size_t maximumIdle)
        : dataPath_(std::move(dataPath)), maximumIdle_(maximumIdle) {}

    class Lease {
      public:
        Lease(EnginePool& pool, std::string languages, std::unique_ptr<Engine> engine)
            : pool_(&pool), languages_(std::move(languages)), engine_(std::move(engine)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (engine_) pool_->giveBack(languages_, std::move(engine_));
        }
        Engine& operator*() const { return *engine_; }

      private:
        EnginePool* pool_;
        std::string languages_;
        std::unique_ptr<Engine> engine_;
    };

    std::optional<Lease> acquire(const std::string& languages) {
        {
            std::lock_guard lock(mutex_);
            auto& idle = idle_[languages];
            if (!idle.empty()) {
                auto engine = std::move(idle.back());
                idle.pop_back();
                return Lease(*this, languages, std::move(engine));
            }
        }
        // Initialising takes most of a second: outside the lock, so other calls go on.
        auto engine = create(languages);
        if (!engine) return std::nullopt;
        return Lease(*this, languages, std::move(engine));
    }

  private:
    std::unique_ptr<Engine> create(const std::string& languages) const {
        auto engine = std::make_unique<Engine>();
        // Tesseract's progress and warnings would otherwise go to stderr on every call.
        const std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
        if (engine->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), languages.c_str(),
                         tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
            return nullptr;
        }
        if (!hasLoaded(*engine, languages)) return nullptr;
        // Keep the blanks as laid out: none between Chinese or Japanese characters, one
        // between English words. Otherwise every CJK character is a word of its own.
        engine->SetVariable("preserve_interword_spaces", "1");
        return engine;
    }

    // Tesseract goes on without a language whose data is missing; a partial set would
    // silently read the wrong script.
    static bool hasLoaded(Engine& engine, const std::string& languages) {
        std::vector<std::string> loaded;
        engine.GetLoadedLanguagesAsVector(&loaded);
        std::set<std::string> have(loaded.begin(), loaded.end());
        std::stringstream requested(languages);
        std::string language;
        while (std::getline(requested, language, '+')) {
            if (!have.contains(language)) return false;
        }
        return true;
    }

    void giveBack(const std::string& languages, std::unique_ptr<Engine> engine) {
        engine->Clear();
        std::lock_guard lock(mutex_);
        auto& idle = idle_[languages];
        if (idle.size() < maximumIdle_) idle.push_back(std::move(engine));
    }

    const std::string dataPath_;
    const size_t maximumIdle_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<Engine>>> idle_;
};

// The typical height in pixels of the image's lines of ink: the median height of the runs
// of rows that hold ink. 0 when there is none.
int estimatedLineHeight(const std::vector<uint8_t>& luminance, int width, int height) {
    std::vector<uint8_t> border;
    for (int x = 0; x < width; x += std::max(1, width / 80)) {
        border.push_back(luminance[size_t(x)]);
        border.push_back(luminance[size_t(height - 1) * size_t(width) + size_t(x)]);
    }
    std::nth_element(border.begin(), border.begin() + std::ptrdiff_t(border.size() / 2), border.end());
    const int background = border[border.size() / 2];

    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y <= height; ++y) {
        int ink = 0;
        if (y < height) {
            const uint8_t* row = luminance.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width && ink < 2; ++x) ink += std::abs(int(row[x]) - background) >= 48;
        }
        if (ink >= 2) {
            ++run;
        } else {
            if (run >= 4) runs.push_back(run);
            run = 0;
        }
    }
    if (runs.empty()) return 0;
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

// The image Tesseract reads: enlarged when its text is small, within the pixel budget.
platform::Image preparedImage(const platform::Image& image, const std::vector<uint8_t>& luminance,
                              int64_t maximumEnlargedPixels) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    int factor = TextRecognizerTesseract::enlargementFactor(estimatedLineHeight(luminance, width, height));
    while (factor > 1) {
        auto pixels = platform::checkedMul(int64_t(width) * factor, int64_t(height) * factor);
        if (pixels && *pixels <= maximumEnlargedPixels) break;
        --factor;
    }
    if (factor == 1) return image;
    return platform::Image(image.qimage().scaled(width * factor, height * factor, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
}

// Tesseract boxes are pixels from the top left, right and bottom exclusive.
platform::Rect normalisedBox(int left, int top, int right, int bottom, int width, int height) {
    const double w = width, h = height;
    return {left / w, 1.0 - bottom / h, (right - left) / w, (bottom - top) / h};
}

std::string ownedText(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

struct Symbol {
    std::string text;
    platform::Rect box;
};

struct LineInProgress {
    std::string text;
    platform::Rect box;
    std::vector<Symbol> symbols;
};

// Each character of the line gets the union of the boxes of the symbols that overlap its
// bytes; symbols are found in the line's text in order.
TextObservation finishedLine(LineInProgress line) {
    while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r')) line.text.pop_back();
    std::vector<std::pair<size_t, size_t>> symbolBytes;  // begin, end
    std::vector<platform::Rect> symbolBoxes;
    size_t cursor = 0;
    for (const auto& symbol : line.symbols) {
        if (symbol.text.empty()) continue;
        const size_t found = line.text.find(symbol.text, cursor);
        if (found == std::string::npos) continue;
        symbolBytes.push_back({found, found + symbol.text.size()});
        symbolBoxes.push_back(symbol.box);
        cursor = found + symbol.text.size();
    }
    TextObservation observation{line.text, line.box, {}};
    size_t begin = 0;
    for (const auto& character : platform::graphemes(line.text)) {
        const size_t end = begin + character.size();
        platform::Rect box = platform::Rect::null();
        for (size_t i = 0; i < symbolBytes.size(); ++i) {
            if (symbolBytes[i].first < end && symbolBytes[i].second > begin)
                box = box.unionWith(symbolBoxes[i]);
        }
        observation.characterBoxes.push_back(box.isNull() ? std::nullopt : std::optional(box));
        begin = end;
    }
    return observation;
}

std::vector<TextObservation> observations(Engine& engine, int width, int height) {
    std::vector<TextObservation> result;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it) return result;
    std::optional<LineInProgress> line;
    int left = 0, top = 0, right = 0, bottom = 0;
    do {
        if (it->Empty(tesseract::RIL_SYMBOL)) continue;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !line) {
            if (line) result.push_back(finishedLine(std::move(*line)));
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            line = LineInProgress{ownedText(it->GetUTF8Text(tesseract::RIL_TEXTLINE)),
                                  normalisedBox(left, top, right, bottom, width, height),
                                  {}};
        }
        if (it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
            line->symbols.push_back({ownedText(it->GetUTF8Text(tesseract::RIL_SYMBOL)),
                                     normalisedBox(left, top, right, bottom, width, height)});
        }
    } while (it->Next(tesseract::RIL_SYMBOL));
    if (line) result.push_back(finishedLine(std::move(*line)));
    return result;
}

bool hasText(const std::vector<TextObservation>& observations) {
    return std::any_of(observations.begin(), observations.end(), [](const TextObservation& observation) {
        return observation.text && !platform::trimmed(*observation.text).empty();
    });
}

}  // namespace

struct TextRecognizerTesseract::Impl {
    explicit Impl(Options o) : options(std::move(o)), pool(options.dataPath, options.maximumIdleEngines) {}
    Options options;
    EnginePool pool;
};

TextRecognizerTesseract::TextRecognizerTesseract() : TextRecognizerTesseract(Options{}) {}
TextRecognizerTesseract::TextRecognizerTesseract(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
TextRecognizerTesseract::~TextRecognizerTesseract() = default;

std::optional<std::string> TextRecognizerTesseract::tesseractLanguages(
    const std::vector<std::string>& identifiers) {
    static const std::map<std::string, std::string> codes{
        {"en-US", "eng"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"ja-JP", "jpn"}, {"ko-KR", "kor"}};
    std::string joined;
    for (const auto& identifier : identifiers) {
        auto code = codes.find(identifier);
        if (code == codes.end()) return std::nullopt;
        if (!joined.empty()) joined += '+';
        joined += code->second;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

int TextRecognizerTesseract::enlargementFactor(int lineHeight) {
    constexpr int wantedLineHeight = 32;
    if (lineHeight < 4 || lineHeight >= 24) return 1;
    return std::min(3, (wantedLineHeight + lineHeight - 1) / lineHeight);
}

std::expected<std::vector<TextObservation>, OCRTextRecognitionError> TextRecognizerTesseract::recognize(
    const platform::Image& image, const RecognitionLanguages& languages) {
    const auto failed = std::unexpected(OCRTextRecognitionError::requestFailed);
    const auto tesseractCodes =
        languages ? tesseractLanguages(*languages) : impl_->options.automaticLanguages;
    if (!tesseractCodes) return failed;
    try {
        auto luminance = flattenedLuminance(image, impl_->options.maximumPixels);
        if (!luminance) return failed;
        const platform::Image prepared =
            preparedImage(image, *luminance, impl_->options.maximumEnlargedPixels);
        luminance.reset();
        auto rgb = flattenedRGB(prepared, impl_->options.maximumPixels);
        if (!rgb) return failed;

        auto engine = impl_->pool.acquire(*tesseractCodes);
        if (!engine) return failed;
        const int width = prepared.pixelWidth(), height = prepared.pixelHeight();
        // Automatic layout analysis first; it finds nothing at all in some images of a single
        // short line, which a reading as one block of text then gets.
        std::vector<TextObservation> result;
        for (auto mode : {tesseract::PSM_AUTO, tesseract::PSM_SINGLE_BLOCK}) {
            (**engine).SetPageSegMode(mode);
            (**engine).SetImage(rgb->data(), width, height, 3, width * 3);
            // No nested parallel regions: the LSTM's OpenMP loops then run on this thread only.
            omp_set_max_active_levels(0);
            tesseract::ETEXT_DESC monitor;
            monitor.set_deadline_msecs(
                int32_t(std::min<int64_t>(impl_->options.requestTimeout.count(), INT32_MAX)));
            if ((**engine).Recognize(&monitor) != 0) return failed;
            result = observations(**engine, width, height);
            if (hasText(result)) break;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return failed;
    }
}

}  // namespace tarnix
