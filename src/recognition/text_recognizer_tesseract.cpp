#include "recognition/text_recognizer_tesseract.h"

#include <malloc.h>
#include <omp.h>
#include <sched.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/core/checked_math.h"
#include "platform/core/text.h"
#include "platform/ui/application.h"
#include "recognition/flattened_image.h"
#include "recognition/line_assembly.h"
#include "recognition/text_bands.h"

namespace tarnix {

namespace {

using Engine = tesseract::TessBaseAPI;

// Tesseract keeps a few of its parameters process-wide (the debug file among them): setting
// one while another engine is set up or reads would race with it. They are set once, before
// the first engine. Everything else an engine's set-up writes (the parameters of Init, of its
// language's configuration, of SetVariable) belongs to that engine, so engines are set up,
// and their models loaded, side by side.
void setProcessWideParameters() {
    static std::once_flag once;
    std::call_once(once, [] {
        Engine parameters;
        // Tesseract's progress and warnings would otherwise go to stderr on every call.
        parameters.SetVariable("debug_file", "/dev/null");
    });
}

// Initialised engines per language set, at most `maximumEngines` in all. An engine is used
// by one call at a time and cleared before it goes back, so a later call sees no image,
// result or adaptation of an earlier one. When every engine is busy a call waits for one;
// an idle engine of another language set is dropped to make room.
class EnginePool {
  public:
    EnginePool(std::string dataPath, size_t maximumEngines)
        : dataPath_(std::move(dataPath)), maximumEngines_(std::max<size_t>(1, maximumEngines)) {}

    class Lease {
      public:
        Lease(EnginePool& pool, std::string languages, std::unique_ptr<Engine> engine)
            : pool_(&pool), languages_(std::move(languages)), engine_(std::move(engine)) {}
        Lease(Lease&& other) noexcept
            : pool_(other.pool_),
              languages_(std::move(other.languages_)),
              engine_(std::move(other.engine_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (engine_) pool_->giveBack(languages_, std::move(engine_));
        }
        Engine& operator*() const { return *engine_; }
        Engine* operator->() const { return engine_.get(); }

      private:
        EnginePool* pool_;
        std::string languages_;
        std::unique_ptr<Engine> engine_;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How a call that finds no idle engine goes on: `wait` for one (an engine of these
    // languages still being initialised is waited for rather than started twice), or
    // `ifFree` and give up at once when the pool is full. `fresh` makes a new engine when
    // there is room (an idle engine of other languages is dropped for it), never takes an
    // idle one and never waits: warming up, it adds to the idle engines.
    enum class Waiting { wait, ifFree, fresh };

    // An engine for the languages, or nothing when none is free before the deadline (on the
    // clock given) or the language data cannot be loaded.
    std::optional<Lease> acquire(const std::string& languages, std::chrono::steady_clock::time_point deadline,
                                 const Clock& clock, Waiting waiting = Waiting::wait) {
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                auto& idle = idle_[languages];
                if (waiting == Waiting::fresh) {
                    if (engines_ < maximumEngines_ || dropIdleEngine(languages)) break;
                    return std::nullopt;
                }
                if (!idle.empty()) {
                    auto engine = std::move(idle.back());
                    idle.pop_back();
                    return Lease(*this, languages, std::move(engine));
                }
                const bool initialising = initialising_[languages] > 0;
                if (!(initialising && waiting == Waiting::wait) &&
                    (engines_ < maximumEngines_ || dropIdleEngine()))
                    break;
                if (waiting == Waiting::ifFree || clock() >= deadline) return std::nullopt;
                // Short waits: the deadline is on the caller's clock, which need not be this one.
                released_.wait_for(lock, std::chrono::milliseconds(50));
            }
            ++engines_;  // the place is taken before the slow initialisation
            ++initialising_[languages];
        }
        // Initialising takes most of a second: outside the lock, so other calls go on.
        std::unique_ptr<Engine> engine;
        try {
            engine = create(languages);
        } catch (...) {
            initialised(languages, false);
            throw;
        }
        initialised(languages, bool(engine));
        if (!engine) return std::nullopt;
        return Lease(*this, languages, std::move(engine));
    }

    size_t maximumEngines() const { return maximumEngines_; }

    // Drops every idle engine; engines in use come back as usual.
    void releaseIdle() {
        std::map<std::string, std::vector<std::unique_ptr<Engine>>> dropped;
        {
            std::lock_guard lock(mutex_);
            for (auto& [languages, idle] : idle_) engines_ -= idle.size();
            dropped.swap(idle_);
            released_.notify_all();
        }
        // Destroyed outside the lock: freeing the models takes a while.
    }

  private:
    std::unique_ptr<Engine> create(const std::string& languages) const {
        setProcessWideParameters();
        auto engine = std::make_unique<Engine>();
        if (engine->Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), languages.c_str(),
                         tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false) != 0) {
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

    void initialised(const std::string& languages, bool succeeded) {
        std::lock_guard lock(mutex_);
        --initialising_[languages];
        if (!succeeded) --engines_;
        released_.notify_all();
    }

    // Called with the lock held. An idle engine of other languages than `keep`.
    bool dropIdleEngine(const std::string& keep = {}) {
        for (auto& [languages, idle] : idle_) {
            if (idle.empty() || languages == keep) continue;
            idle.pop_back();
            --engines_;
            return true;
        }
        return false;
    }

    void giveBack(const std::string& languages, std::unique_ptr<Engine> engine) {
        engine->Clear();
        std::lock_guard lock(mutex_);
        idle_[languages].push_back(std::move(engine));
        released_.notify_all();
    }

    const std::string dataPath_;
    const size_t maximumEngines_;
    std::mutex mutex_;
    std::condition_variable released_;
    size_t engines_ = 0;
    std::map<std::string, std::vector<std::unique_ptr<Engine>>> idle_;
    std::map<std::string, int> initialising_;
};

// How one band of the image is read: its rows, the typical height of their lines, and the
// most the image may be enlarged within the pixel budget.
struct BandPlan {
    TextBand rows;
    int lineHeight = 0;
    double largestScale = 1;

    // The factor (at least 1) by which the band is enlarged when read with `languages`: as
    // its text needs for them (for Latin script alone with `latinOnly`), within the pixel budget.
    double scale(const std::string& languages, bool latinOnly = false) const {
        return std::max(1.0, std::min<double>(
                                 TextRecognizerTesseract::enlargementFactor(lineHeight, languages, latinOnly),
                                 largestScale));
    }
};

// The most the image may be enlarged within the pixel budget.
double largestEnlargement(int width, int height, int64_t maximumEnlargedPixels) {
    const double pixels = double(width) * double(height);
    if (pixels <= 0) return 1;
    return std::sqrt(double(maximumEnlargedPixels) / pixels);
}

// Tesseract boxes are pixels from the top left, right and bottom exclusive, here of a band
// enlarged by `scale` whose first row is row `bandTop` of an image of `width` x `height`.
platform::Rect normalisedBox(int left, int top, int right, int bottom, int width, int height, int bandTop,
                             double scale) {
    const double w = width, h = height;
    const double x0 = left / scale, x1 = right / scale, y0 = bandTop + top / scale,
                 y1 = bandTop + bottom / scale;
    return {x0 / w, 1.0 - y1 / h, (x1 - x0) / w, (y1 - y0) / h};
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

// The Chinese models read full-width punctuation as its ASCII form. After a Han ideograph
// a comma, colon, semicolon, exclamation or question mark is the full-width one, as Chinese
// text writes it; one character for one, so character offsets stay as they are.
std::string withChinesePunctuation(const std::string& text) {
    static const std::map<char32_t, char32_t> fullWidth{
        {U',', U'\uFF0C'}, {U':', U'\uFF1A'}, {U';', U'\uFF1B'}, {U'!', U'\uFF01'}, {U'?', U'\uFF1F'}};
    std::u32string characters = platform::toUtf32(text);
    bool changed = false;
    for (size_t i = 1; i < characters.size(); ++i) {
        auto found = fullWidth.find(characters[i]);
        if (found == fullWidth.end()) continue;
        if (!containsHanIdeograph(platform::toUtf8(std::u32string(1, characters[i - 1])))) continue;
        characters[i] = found->second;
        changed = true;
    }
    return changed ? platform::toUtf8(characters) : text;
}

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
    observation.text = withChinesePunctuation(*observation.text);
    return observation;
}

// A line of a reading in the pixels of the image read, with its words' confidence.
struct LineSample {
    int left = 0, top = 0, right = 0, bottom = 0;
    double confidenceSum = 0;
    int words = 0;
    int symbols = 0;
    // Words holding a Han ideograph, and those of them read with little confidence.
    double hanConfidenceSum = 0;
    int hanWords = 0;
    int weakHanWords = 0;
};

struct Reading {
    std::vector<TextObservation> observations;
    std::vector<LineSample> lines;
    // The mean confidence (0 to 100) of the words read; 0 without any.
    double confidence() const {
        LineSample all = total();
        return all.words ? all.confidenceSum / all.words : 0;
    }
    LineSample total() const {
        LineSample all;
        for (const auto& line : lines) {
            all.confidenceSum += line.confidenceSum;
            all.words += line.words;
            all.hanConfidenceSum += line.hanConfidenceSum;
            all.hanWords += line.hanWords;
            all.weakHanWords += line.weakHanWords;
        }
        return all;
    }
};

constexpr double weakWordConfidence = 50;

// Bands per engine: several, so that an engine done early takes over the rest of the work.
constexpr size_t bandsPerEngine = 3;
// Whole lines per band at least: a band of a line or two lacks the context that the engine's
// layout analysis reads a line of mixed scripts by (a line of Chinese with a few Latin
// symbols under lines of English came back as Latin letters).
constexpr int linesPerBand = 4;

void countWord(LineSample& line, double confidence, const std::string& word) {
    line.confidenceSum += confidence;
    ++line.words;
    if (!containsHanIdeograph(word)) return;
    line.hanConfidenceSum += confidence;
    ++line.hanWords;
    line.weakHanWords += confidence < weakWordConfidence;
}

// The engine's reading of a band whose first row is row `bandTop` of an image of `height`
// rows, enlarged by `scale`: boxes in that image.
Reading reading(Engine& engine, int width, int height, int bandTop, double scale) {
    Reading result;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it) return result;
    std::optional<LineInProgress> line;
    int left = 0, top = 0, right = 0, bottom = 0;
    do {
        if (it->Empty(tesseract::RIL_SYMBOL)) continue;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !line) {
            if (line) result.observations.push_back(finishedLine(std::move(*line)));
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            line = LineInProgress{ownedText(it->GetUTF8Text(tesseract::RIL_TEXTLINE)),
                                  normalisedBox(left, top, right, bottom, width, height, bandTop, scale),
                                  {}};
            result.lines.push_back({left, top, right, bottom, 0, 0, 0});
        }
        // Word confidences tell a wrong script apart; a symbol's alone are high even then.
        if (it->IsAtBeginningOf(tesseract::RIL_WORD) || result.lines.back().words == 0) {
            countWord(result.lines.back(), it->Confidence(tesseract::RIL_WORD),
                      ownedText(it->GetUTF8Text(tesseract::RIL_WORD)));
        }
        ++result.lines.back().symbols;
        if (it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
            line->symbols.push_back({ownedText(it->GetUTF8Text(tesseract::RIL_SYMBOL)),
                                     normalisedBox(left, top, right, bottom, width, height, bandTop, scale)});
        }
    } while (it->Next(tesseract::RIL_SYMBOL));
    if (line) result.observations.push_back(finishedLine(std::move(*line)));
    return result;
}

// Whether the lines hold letters and no character of a script other than Latin (Han, kana,
// Hangul).
bool isLatinOnly(const std::vector<TextObservation>& observations) {
    bool letters = false;
    for (const auto& observation : observations) {
        if (!observation.text) continue;
        for (char32_t c : platform::toUtf32(*observation.text)) {
            if (c >= 0x2E80) return false;
            letters = letters || (c < 0x80 && std::isalpha(int(c)));
        }
    }
    return letters;
}

bool hasText(const std::vector<TextObservation>& observations) {
    return std::any_of(observations.begin(), observations.end(), [](const TextObservation& observation) {
        return observation.text && !platform::trimmed(*observation.text).empty();
    });
}

// One prepared image and what reading it needs, shared by the thread that reads it, the
// threads that read its bands beside it and the request waiting for the result.
struct ReadingJob {
    ReadingJob(std::shared_ptr<EnginePool> enginePool, std::vector<uint8_t> pixels, int imageWidth,
               int imageHeight, std::vector<BandPlan> imageBands,
               const TextRecognizerTesseract::Options& options, std::chrono::milliseconds readingBudget)
        : pool(std::move(enginePool)),
          grey(std::move(pixels)),
          width(imageWidth),
          height(imageHeight),
          bands(std::move(imageBands)),
          clock(options.clock ? options.clock : EnginePool::Clock(&std::chrono::steady_clock::now)),
          beforeReading(options.beforeReading),
          budget(readingBudget),
          latest(clock() + options.maximumRequestTimeout),
          deadlineTicks(latest.time_since_epoch().count()) {}

    const std::shared_ptr<EnginePool> pool;
    // The image as it is read (small text enlarged), its papers white (paperNormalised()),
    // 8-bit grey.
    const std::vector<uint8_t> grey;
    const int width, height;
    // At least one.
    const std::vector<BandPlan> bands;
    const EnginePool::Clock clock;
    const std::function<void()> beforeReading;
    // The reading's budget runs from the moment its first engine is ready, so that loading
    // the models on a busy machine does not use up the time the image needs; the request as a
    // whole never waits past `latest`.
    const std::chrono::milliseconds budget;
    const std::chrono::steady_clock::time_point latest;
    std::atomic<std::chrono::steady_clock::rep> deadlineTicks;
    std::atomic<bool> budgetStarted{false};
    std::atomic<bool> abandoned{false};

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<Reading> result;
    std::optional<Reading> bestSoFar;

    std::chrono::steady_clock::time_point deadline() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(deadlineTicks.load(std::memory_order_relaxed)));
    }
    void startBudget() {
        if (budgetStarted.exchange(true)) return;
        deadlineTicks.store(std::min(latest, clock() + budget).time_since_epoch().count());
    }
    bool mustStop() const {
        return clock() >= deadline() || abandoned.load(std::memory_order_relaxed) ||
               platform::Application::stopRequested();
    }
};

// The bands of one reading, handed out one at a time to the threads reading them.
struct BandWork {
    explicit BandWork(size_t count) : readings(count) {}
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Reading>> readings;
    size_t finished = 0;
    bool failed = false;
};

// One prepared image read with engines of the pool, all before the job's deadline, and not
// at all once the request has stopped waiting for it or the application quits. An image of
// several bands is read band by band by as many engines as the pool gives at once.
class PageReader {
  public:
    explicit PageReader(std::shared_ptr<ReadingJob> job) : job_(std::move(job)) {}

    std::optional<Reading> read(const std::string& languages) {
        if (job_->beforeReading) job_->beforeReading();
        if (job_->mustStop()) return std::nullopt;
        auto engine = job_->pool->acquire(languages, job_->deadline(), job_->clock);
        if (!engine) return std::nullopt;
        job_->startBudget();
        if (job_->bands.size() < 2) return readBand(*job_, **engine, job_->bands.front(), languages);

        auto work = std::make_shared<BandWork>(job_->bands.size());
        const size_t helpers = std::min(job_->bands.size(), job_->pool->maximumEngines()) - 1;
        for (size_t i = 0; i < helpers; ++i) {
            try {
                auto running = std::make_unique<platform::Application::DetachedWork>();
                std::thread([job = job_, work, languages, running = std::move(running)]() {
                    try {
                        auto lease = job->pool->acquire(languages, job->deadline(), job->clock,
                                                        EnginePool::Waiting::ifFree);
                        if (lease) readBands(*job, *work, **lease, languages);
                    } catch (const std::bad_alloc&) {
                    }
                }).detach();
            } catch (const std::system_error&) {
                break;  // fewer threads: the bands are read all the same
            }
        }
        readBands(*job_, *work, **engine, languages);
        // The bands other threads took: each ends with its reading or, past the deadline, at
        // the engine's next look at the monitor.
        std::unique_lock lock(work->mutex);
        while (!work->failed && work->finished < work->readings.size()) {
            if (job_->mustStop()) return std::nullopt;
            work->changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (work->failed) return std::nullopt;
        Reading joined;
        for (auto& band : work->readings) {
            std::move(band->observations.begin(), band->observations.end(),
                      std::back_inserter(joined.observations));
            std::move(band->lines.begin(), band->lines.end(), std::back_inserter(joined.lines));
        }
        return joined;
    }

  private:
    // Bands taken one after another until none is left or one fails.
    static void readBands(ReadingJob& job, BandWork& work, Engine& engine, const std::string& languages) {
        for (;;) {
            const size_t i = work.next.fetch_add(1);
            if (i >= work.readings.size()) return;
            std::optional<Reading> band;
            try {
                band = readBand(job, engine, job.bands[i], languages);
            } catch (const std::bad_alloc&) {
            }
            std::lock_guard lock(work.mutex);
            if (band) {
                work.readings[i] = std::move(band);
                ++work.finished;
            } else {
                work.failed = true;
            }
            work.changed.notify_all();
            if (work.failed) return;
        }
    }

    // A band as one block of text, which reads interface text best (lines of aligned columns
    // stay whole); a band in which it finds nothing gets Tesseract's own layout analysis. A band
    // of small text read enlarged for Chinese that turns out to hold Latin script alone is read
    // again at the enlargement its Latin lines need (see enlargementFactor()).
    static std::optional<Reading> readBand(const ReadingJob& job, Engine& engine, const BandPlan& plan,
                                           const std::string& languages) {
        const double scale = plan.scale(languages);
        auto result = readBandAt(job, engine, plan, scale);
        const double latinScale = plan.scale(languages, true);
        if (!result || latinScale == scale || !isLatinOnly(result->observations)) return result;
        auto latin = readBandAt(job, engine, plan, latinScale);
        if (!latin || !isLatinOnly(latin->observations)) return result;
        return latin;
    }

    static std::optional<Reading> readBandAt(const ReadingJob& job, Engine& engine, const BandPlan& plan,
                                             double scale) {
        int rows = plan.rows.bottom - plan.rows.top, columns = job.width, rowBytes = job.width;
        const uint8_t* pixels = job.grey.data() + size_t(plan.rows.top) * size_t(job.width);
        // A band of small text is read enlarged.
        QImage enlarged;
        if (scale > 1) {
            enlarged = QImage(pixels, columns, rows, rowBytes, QImage::Format_Grayscale8)
                           .scaled(std::max(1, int(std::lround(columns * scale))),
                                   std::max(1, int(std::lround(rows * scale))), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_Grayscale8);
            if (enlarged.isNull()) return std::nullopt;
            pixels = enlarged.constBits();
            columns = enlarged.width();
            rows = enlarged.height();
            rowBytes = int(enlarged.bytesPerLine());
        }
        Reading result;
        for (auto mode : {tesseract::PSM_SINGLE_BLOCK, tesseract::PSM_AUTO}) {
            if (job.mustStop()) return std::nullopt;
            engine.SetPageSegMode(mode);
            engine.SetImage(pixels, columns, rows, 1, rowBytes);
            const bool read = recognize(job, engine);
            if (!read) {
                engine.Clear();
                return std::nullopt;
            }
            result = reading(engine, job.width, job.height, plan.rows.top, double(columns) / job.width);
            if (hasText(result.observations)) break;
        }
        // What a band read leaves behind must not be seen by the next band on this engine.
        engine.Clear();
        return result;
    }

    static bool recognize(const ReadingJob& job, Engine& engine) {
        // No nested parallel regions: the LSTM's OpenMP loops then run on this thread only.
        omp_set_max_active_levels(0);
        tesseract::ETEXT_DESC monitor;
        // The deadline is on the job's clock: the monitor's own clock is not asked.
        monitor.cancel = [](void* readingJob, int) {
            return static_cast<const ReadingJob*>(readingJob)->mustStop();
        };
        monitor.cancel_this = const_cast<ReadingJob*>(&job);
        return engine.Recognize(&monitor) == 0 && !job.mustStop();
    }

    std::shared_ptr<ReadingJob> job_;
};

// Automatic detection: the primary set's reading when it is confident; otherwise each
// alternative set in turn reads the whole image, until one is confident, and the most
// confident reading wins. The primary reading keeps its place unless another set reads the
// image clearly more confidently: Simplified Chinese read as Traditional scores nearly as
// well, and must not lose to it.
// Whether the primary reading may be of another script. Korean and Japanese read with the
// primary set come out as words of little confidence. Traditional characters come out as
// confident Simplified ones, except for a few words the model cannot place: a share of weak
// words, or a lower mean, among the words with Han ideographs gives them away.
bool isUnsure(const Reading& reading, const TextRecognizerTesseract::Options& options) {
    if (reading.confidence() < options.confidentReading) return true;
    const LineSample all = reading.total();
    if (all.hanWords < options.minimumHanWords) return false;
    return all.hanConfidenceSum / all.hanWords < options.confidentHanReading ||
           double(all.weakHanWords) / all.hanWords >= options.weakHanWordShare;
}

// `bestSoFar` hears of each reading that becomes the best before the alternatives go on, so
// that a request whose time runs out in the middle of an alternative still has it.
std::optional<Reading> automaticReading(PageReader& reader, const TextRecognizerTesseract::Options& options,
                                        const std::function<void(const Reading&)>& bestSoFar = {}) {
    auto primary = reader.read(options.primaryLanguages);
    if (!primary || primary->lines.empty() || !isUnsure(*primary, options)) return primary;
    std::optional<Reading> best = std::move(primary);
    double bestScore = best->confidence() + options.alternativeMargin;
    for (const auto& languages : options.alternativeLanguages) {
        if (bestSoFar) bestSoFar(*best);
        // Out of time or engines: the best reading so far stands.
        auto alternative = reader.read(languages);
        if (!alternative) break;
        if (alternative->confidence() > bestScore) {
            bestScore = alternative->confidence();
            best = std::move(alternative);
        }
        if (bestScore >= options.confidentReading) break;
    }
    return best;
}

// The largest step between each pixel and its neighbours to the right and below, in the
// channel where it is largest: text is drawn with sharp edges, a gradient or a blurred
// picture has none.
std::vector<uint8_t> neighbourSteps(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<uint8_t> steps(size_t(width) * size_t(height), 0);
    const size_t stride = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = rgb.data() + size_t(y) * stride + size_t(x) * 3;
            int step = 0;
            for (int c = 0; c < 3; ++c) {
                if (x + 1 < width) step = std::max(step, std::abs(int(pixel[c]) - int(pixel[c + 3])));
                if (y + 1 < height) step = std::max(step, std::abs(int(pixel[c]) - int(pixel[c + stride])));
            }
            steps[size_t(y) * size_t(width) + size_t(x)] = uint8_t(step);
        }
    }
    return steps;
}

// What the pixels of a line's box (normalised, origin at the lower left) show: whether a
// step between two neighbours is sharp, and the share of them that are calm (a step of at
// most `calmStep` to their neighbours), as the paper around drawn text is.
struct BoxSteps {
    bool sharp = false;
    double calmShare = 0;
};

constexpr int calmStep = 8;

BoxSteps boxSteps(const std::vector<uint8_t>& steps, int width, int height, const platform::Rect& box,
                  int sharpStep) {
    const auto within = [](double value, int most) { return std::clamp(int(value), 0, most); };
    const int left = within(std::floor(box.origin.x * width), width);
    const int right = within(std::ceil((box.origin.x + box.size.width) * width), width);
    const int top = within(std::floor((1 - box.origin.y - box.size.height) * height), height);
    const int bottom = within(std::ceil((1 - box.origin.y) * height), height);
    BoxSteps result;
    int64_t calm = 0;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = steps.data() + size_t(y) * size_t(width);
        for (int x = left; x < right; ++x) {
            result.sharp = result.sharp || row[x] >= sharpStep;
            calm += row[x] <= calmStep;
        }
    }
    const int64_t pixels = int64_t(std::max(0, right - left)) * int64_t(std::max(0, bottom - top));
    result.calmShare = pixels > 0 ? double(calm) / double(pixels) : 0;
    return result;
}

// The reading's lines that are text. The engine finds lines in any picture: in grain or the
// blotches of a photograph it reads words it has little confidence in, and in the shades of a
// gradient, which have no edge at all, even a few it is fairly sure of ("ee" on a colourful
// desktop). Drawn text has sharp edges and lies on calm paper. A line is dropped when the mean
// confidence of its words is below `weakLineConfidence`, when its box holds no step of
// `sharpEdgeStep` between neighbouring pixels, or when less than `calmShare` of its box is
// calm.
std::vector<TextObservation> withoutNoise(Reading reading, const std::vector<uint8_t>& steps, int width,
                                          int height, const TextRecognizerTesseract::Options& options) {
    std::vector<TextObservation> kept;
    for (size_t i = 0; i < reading.observations.size(); ++i) {
        auto& observation = reading.observations[i];
        if (i < reading.lines.size()) {
            const LineSample& line = reading.lines[i];
            const double confidence = line.words ? line.confidenceSum / line.words : 0;
            if (confidence < options.weakLineConfidence) continue;
            const BoxSteps box =
                boxSteps(steps, width, height, observation.boundingBox, options.sharpEdgeStep);
            if (!box.sharp || box.calmShare < options.calmShare) continue;
        }
        kept.push_back(std::move(observation));
    }
    return kept;
}

// The engine limit for the processors this process may run on and the machine's memory.
size_t defaultEngineLimit() {
    size_t processors = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = size_t(std::max(1, CPU_COUNT(&set)));
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return TextRecognizerTesseract::engineLimit(processors, memory);
}

}  // namespace

size_t TextRecognizerTesseract::engineLimit(size_t processors, uint64_t physicalMemory) {
    // An engine of two languages holds 55 to 65 MiB once its models are loaded, and a few
    // more while it reads a band of a large screen.
    constexpr uint64_t engineBytes = 80ull << 20;
    // The pool takes at most a sixteenth of the memory; no machine's screen gives more bands
    // than sixteen engines share.
    constexpr size_t mostEngines = 16;
    const uint64_t byMemory = physicalMemory / 16 / engineBytes;
    return std::clamp<size_t>(std::min<uint64_t>(processors, byMemory), 1, mostEngines);
}

struct TextRecognizerTesseract::Impl {
    explicit Impl(Options o)
        : options(std::move(o)),
          pool(std::make_shared<EnginePool>(
              options.dataPath, options.maximumEngines ? options.maximumEngines : defaultEngineLimit())) {}
    Options options;
    // Shared with readings that outlive their request.
    std::shared_ptr<EnginePool> pool;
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

int TextRecognizerTesseract::enlargementFactor(int lineHeight, const std::string& languages, bool latinOnly) {
    if (lineHeight < 4 || lineHeight >= 24) return 1;
    // Japanese, Korean and Traditional Chinese lines below 24 rows read best enlarged three
    // times. On real screenshots of interface text, read as they are from 15 rows on, they
    // gave ten times the errors in Japanese and twice in Korean; enlarged twice, Japanese
    // still three times and Korean half as many again (Traditional Chinese a quarter fewer).
    const bool denseScript = std::ranges::any_of(std::array{"jpn", "kor", "chi_tra"}, [&](const char* code) {
        return languages.find(code) != std::string::npos;
    });
    if (denseScript) return 3;
    // Simplified Chinese and English lines of 15 rows and more (ordinary 16 pixel interface
    // text) read best as they are: enlarged, Tesseract ran words together ("copythe") and
    // misread symbols ("$" as "9").
    if (lineHeight >= 15) return 1;
    // A line of Latin script measures its letters' ascent, about three quarters of the text's
    // size, where Chinese characters fill it: 12 to 14 rows of Latin ink are ordinary 16 to 18
    // pixel text. Terminals of such text enlarged three times read monospaced "l" as "1" or "L"
    // and "1" as "l" several times as often as enlarged twice.
    if (latinOnly && lineHeight >= 12) return 2;
    constexpr int wantedLineHeight = 32;
    return std::min(3, (wantedLineHeight + lineHeight - 1) / lineHeight);
}

void TextRecognizerTesseract::warmUp() {
    // As many engines as a recognition reads bands with, initialised side by side; each goes
    // to the idle engines as soon as it is ready, for a recognition that already waits.
    auto& pool = *impl_->pool;
    const auto& options = impl_->options;
    const EnginePool::Clock clock =
        options.clock ? options.clock : EnginePool::Clock(&std::chrono::steady_clock::now);
    const auto deadline = clock() + options.maximumRequestTimeout;
    const auto warm = [&] {
        try {
            pool.acquire(options.primaryLanguages, deadline, clock, EnginePool::Waiting::fresh);
        } catch (const std::bad_alloc&) {
            // The first recognition tries again.
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < pool.maximumEngines(); ++i) {
        try {
            threads.emplace_back(warm);
        } catch (const std::system_error&) {
            break;
        }
    }
    warm();
    for (auto& thread : threads) thread.join();
}

void TextRecognizerTesseract::releaseIdleResources() {
    impl_->pool->releaseIdle();
    // The models' many small blocks leave the heap's arenas holding free memory; give it back.
    malloc_trim(0);
}

double TextRecognizerTesseract::readScale(const Options& options, int64_t pixels) {
    if (pixels <= options.maximumReadPixels || pixels <= 0) return 1;
    return std::sqrt(double(options.maximumReadPixels) / double(pixels));
}

std::chrono::milliseconds TextRecognizerTesseract::requestDeadline(const Options& options, int64_t pixels) {
    const double megapixels = double(std::max<int64_t>(0, pixels)) / 1e6;
    const double milliseconds =
        double(options.requestTimeout.count()) + megapixels * double(options.timeoutPerMegapixel.count());
    return std::chrono::milliseconds(
        int64_t(std::min(milliseconds, double(options.maximumRequestTimeout.count()))));
}

std::expected<std::vector<TextObservation>, OCRTextRecognitionError> TextRecognizerTesseract::recognize(
    const platform::Image& image, const RecognitionLanguages& languages) {
    const auto failed = std::unexpected(OCRTextRecognitionError::requestFailed);
    const auto& options = impl_->options;
    std::optional<std::string> tesseractCodes;
    if (languages) {
        tesseractCodes = tesseractLanguages(*languages);
        if (!tesseractCodes) return failed;
    }
    try {
        const auto pixels = platform::checkedMul(int64_t(image.pixelWidth()), int64_t(image.pixelHeight()));
        if (image.isNull() || !pixels || *pixels <= 0 || *pixels > options.maximumPixels) return failed;
        // A very large image is scaled down first: the engine's page analysis, which no
        // deadline stops, grows much faster than the image.
        platform::Image source = image;
        if (const double reduce = readScale(options, *pixels); reduce < 1)
            source = platform::Image(
                image.qimage().scaled(std::max(1, int(std::lround(image.pixelWidth() * reduce))),
                                      std::max(1, int(std::lround(image.pixelHeight() * reduce))),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        int width = source.pixelWidth(), height = source.pixelHeight();
        auto luminance = flattenedLuminance(source, options.maximumPixels);
        if (!luminance) return failed;
        // Every paper made white with its ink dark (a dark pane's light text too) at the image's
        // own size, where the edges between papers are still sharp and vanish.
        auto rgb = flattenedRGB(source, options.maximumPixels);
        if (!rgb) return failed;
        std::vector<uint8_t> grey = paperNormalised(*luminance, width, height, &*rgb);
        const std::vector<uint8_t> steps = neighbourSteps(*rgb, width, height);
        rgb.reset();
        // Only what reads as text: lines that are neither weak nor drawn without a sharp edge.
        const auto text = [&](Reading reading) {
            return withoutNoise(std::move(reading), steps, width, height, options);
        };

        // Bands cut across blank rows, and where the paper changes, so that a pane's lines are
        // measured apart from the page's; each read without the blank rows around its text, on
        // its paper made white, small text enlarged by its own lines.
        std::vector<TextBand> bands{{0, height}};
        if (impl_->pool->maximumEngines() > 1)
            bands = textBands(*luminance, width, height, int(impl_->pool->maximumEngines() * bandsPerEngine),
                              3, linesPerBand);
        luminance.reset();
        std::vector<BandPlan> plans;
        for (const auto& band : bands) {
            const TextBand rows = inkedRows(grey, width, band);
            plans.push_back({rows, measureBand(grey, width, rows).lineHeight,
                             largestEnlargement(width, height, options.maximumEnlargedPixels)});
        }
        auto job =
            std::make_shared<ReadingJob>(impl_->pool, std::move(grey), width, height, std::move(plans),
                                         options, requestDeadline(options, int64_t(width) * int64_t(height)));
        auto running = std::make_unique<platform::Application::DetachedWork>();
        std::thread([job, options, tesseractCodes, running = std::move(running)]() mutable {
            std::optional<Reading> result;
            try {
                PageReader reader(job);
                const auto keepBest = [&job](const Reading& best) {
                    std::lock_guard lock(job->mutex);
                    job->bestSoFar = best;
                };
                result = tesseractCodes ? reader.read(*tesseractCodes)
                                        : automaticReading(reader, options, keepBest);
            } catch (const std::bad_alloc&) {
            }
            {
                std::lock_guard lock(job->mutex);
                job->result = std::move(result);
                job->done = true;
                job->finished.notify_all();
            }
            // What the reading used goes before the exit may proceed without it.
            job.reset();
            running.reset();
        }).detach();
        std::unique_lock lock(job->mutex);
        while (!job->done) {
            // Past the deadline, or the application quits, while the engine is still at work
            // (inside its page analysis, which looks at neither): the reading stops at its next
            // look at the monitor and gives its engine back then.
            const auto left = job->deadline() - job->clock();
            if (left <= std::chrono::steady_clock::duration::zero() ||
                platform::Application::stopRequested()) {
                job->abandoned.store(true);
                // Out of time in an alternative language set: the best reading so far stands.
                if (job->bestSoFar && !platform::Application::stopRequested())
                    return text(std::move(*job->bestSoFar));
                return failed;
            }
            // Short waits: the deadline moves when the budget starts, and the clock may not be
            // this one.
            job->finished.wait_for(
                lock, std::clamp<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1),
                                                                      std::chrono::milliseconds(100)));
        }
        if (!job->result) return failed;
        return text(std::move(*job->result));
    } catch (const std::bad_alloc&) {
        return failed;
    } catch (const std::system_error&) {
        return failed;  // no thread for the reading
    }
}

}  // namespace tarnix
