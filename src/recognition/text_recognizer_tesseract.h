#pragma once
// The text recognizer on Tesseract 5 (LSTM engine, spaces kept as laid out so that Chinese
// and Japanese come back without a space between characters).
//
// Automatic language detection chooses one language set for the image instead of reading
// with every model at once (which mixes scripts: Simplified text came back in Traditional
// characters, Chinese runs as Hangul, and it was several times slower). The image is read
// with the primary set (Simplified Chinese and English, the interface languages); only when
// that reading is not confident do the alternative sets (Traditional Chinese, Japanese,
// Korean, each with English) read it, and a set that reads it clearly more confidently
// wins. A language list is mapped to Tesseract's language codes ("ko-KR" to kor).
//
// Initialising an engine costs far more than a recognition, so initialised engines are kept
// in a pool per language set, shared by concurrent calls and cleared after each use, so that
// nothing of one call is seen by the next. The pool holds at most one engine per processor
// in all, and no more than a sixteenth of the memory holds (each costs 55 to 65 MiB); a call
// that finds them all busy waits for one until its deadline and then fails. OpenMP inside
// the engines runs single-threaded: an image is read on several engines at once instead. It
// is cut into horizontal bands across blank rows between whole lines of text (a few bands
// per engine, at least four lines each, each with about the same amount of ink), each read
// without the blank rows around its text, the engines take the bands one after another until
// none is left, and their lines are joined top to bottom, their boxes in the whole image.
// Warming up makes as many engines as a recognition uses.
//
// Before it is cut, every paper of the image is made white and the text on it dark, pixel by
// pixel (paperNormalised()): light text on a dark terminal or editor reads as dark text on
// white, so that Tesseract does not read its lines a second time, inverted, after a first
// reading of little confidence; and the edge between two papers (a dark pane and the light
// desktop around it, a light page on a dark one) vanishes, where a band read in the colours
// of one paper took the other as bars of ink ("|" at the ends of its lines) and misread its
// text. A band, a pane beside another and a button's fill are each read on their own paper.
//
// A request ends by its deadline whatever the image: the engine is told to stop through its
// monitor (the deadline, and a cancel callback that also stops it when the application
// quits), and the page is read on a thread of its own that the request stops waiting for at
// the deadline, since the engine's page analysis never looks at either. An abandoned reading
// finishes on its own and gives its engines back (they still count against the pool's limit
// meanwhile); the application's exit does not wait for it. The time a reading gets for its
// image starts once its first engine is ready (loading the models on a busy machine does
// not use it up); the request as a whole never waits longer than the maximum.
//
// Small text is enlarged before recognition (up to three times, within a pixel budget):
// Tesseract reads lines of 12 to 14 pixels far better at about 32; Simplified Chinese and
// English lines of 15 pixels and more it reads best as they are, Japanese, Korean and
// Traditional Chinese lines below 24 pixels enlarged three times. A band's factor follows
// the languages each reading uses. Each band is enlarged by its own lines, measured on their
// paper, so a pane reads the same with or without the desktop around it. Latin letters fill
// less of a line than Chinese characters: a band read as Latin script alone is read again at
// the smaller factor its text needs.
//
// Tesseract finds lines in any picture; the reading keeps only those that are text (see
// `weakLineConfidence` and `sharpEdgeStep`), so a picture without text reads as no text. The budget keeps a
// large image from costing several times a plain reading: a full screen of small text is enlarged a little, a
// selection of a few lines fully.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/text_recognizer.h"

namespace tarnix {

class TextRecognizerTesseract final : public TextRecognizer {
  public:
    struct Options {
        // Folder of the .traineddata files; empty for Tesseract's own default.
        std::string dataPath;
        // Automatic detection reads with the primary set first, then tries the alternatives
        // when the primary reading is not confident.
        std::string primaryLanguages = "chi_sim+eng";
        std::vector<std::string> alternativeLanguages{"chi_tra+eng", "jpn+eng", "kor+eng"};
        // A primary reading is kept as it is when its mean word confidence (0 to 100) reaches
        // `confidentReading` and, given at least `minimumHanWords` words with Han
        // ideographs, their mean reaches `confidentHanReading` and fewer than
        // `weakHanWordShare` of them are weak (confidence under 50).
        double confidentReading = 80;
        double confidentHanReading = 86;
        double weakHanWordShare = 0.08;
        int minimumHanWords = 5;
        // An alternative set must read the image this much more confidently to win.
        double alternativeMargin = 6;
        // Lines that are no text are left out of the reading: those whose words' mean
        // confidence is below `weakLineConfidence`, those without a step of `sharpEdgeStep`
        // (0 to 255, in the colour channel where it is largest) between two neighbouring
        // pixels (gradients and blurred pictures: drawn text always has sharp edges), and
        // those less than `calmShare` of whose box is calm (grain and photographs: drawn text
        // lies on paper).
        double weakLineConfidence = 25;
        int sharpEdgeStep = 32;
        double calmShare = 0.12;
        // Larger images are refused before any allocation.
        int64_t maximumPixels = 100'000'000;
        // Enlarging small text stops at this many pixels: a selection of a few lines is
        // enlarged as far as its text needs, a 1920x1080 screen only 1.2 times (enlarged twice
        // it read about as well for 1.3 times the work).
        int64_t maximumEnlargedPixels = 3'000'000;
        // A larger image is scaled down to this many pixels before it is read: the engine's
        // page analysis, which no deadline stops, grows much faster than the image.
        int64_t maximumReadPixels = 12'000'000;
        // Engines kept in all, busy and idle, and so the most that read one image side by
        // side; 0 for engineLimit() of this process's processors and the machine's memory.
        size_t maximumEngines = 0;
        // A recognition still running after its deadline is abandoned and fails, so that a
        // pathological image cannot keep a user waiting: a base time plus a time per
        // megapixel read, from the moment the first engine is ready, and never more than the
        // maximum from the request's start.
        std::chrono::milliseconds requestTimeout{8'000};
        std::chrono::milliseconds timeoutPerMegapixel{3'000};
        std::chrono::milliseconds maximumRequestTimeout{20'000};
        // Runs on the reading's thread before each reading of the page; tests hold it to
        // stand in for a page analysis that does not look at the deadline.
        std::function<void()> beforeReading;
        // The clock the deadlines are measured by; the steady clock when empty. Tests stop it
        // or move it by hand, so that what they check does not depend on the machine's load.
        std::function<std::chrono::steady_clock::time_point()> clock;
    };

    TextRecognizerTesseract();
    explicit TextRecognizerTesseract(Options options);
    ~TextRecognizerTesseract() override;
    TextRecognizerTesseract(const TextRecognizerTesseract&) = delete;
    TextRecognizerTesseract& operator=(const TextRecognizerTesseract&) = delete;

    std::expected<std::vector<TextObservation>, OCRTextRecognitionError> recognize(
        const platform::Image& image, const RecognitionLanguages& languages) override;
    // Korean is one of the alternative sets, tried whenever the primary reading is unsure.
    bool readsKoreanAutomatically() const override { return true; }
    // Initialises an engine of the primary languages and keeps it in the pool.
    void warmUp() override;
    // Drops the idle engines and gives the freed heap back to the system.
    void releaseIdleResources() override;

    // Tesseract's language codes for a list of recognition-language identifiers, joined by
    // "+"; nothing when the list is empty or names a language without data here.
    static std::optional<std::string> tesseractLanguages(const std::vector<std::string>& identifiers);

    // The enlargement factor (1 to 3) for text whose typical line is this many pixels high,
    // read with these Tesseract languages ("chi_sim+eng"); `latinOnly` for lines found to hold
    // Latin script alone.
    static int enlargementFactor(int lineHeight, const std::string& languages, bool latinOnly = false);

    // The engines a pool holds by default: one per processor, within a sixteenth of the
    // physical memory (at least one, at most sixteen).
    static size_t engineLimit(size_t processors, uint64_t physicalMemory);

    // The factor (at most 1) by which an image is scaled down before it is read.
    static double readScale(const Options& options, int64_t pixels);

    // The deadline of one request over an image of this many pixels.
    static std::chrono::milliseconds requestDeadline(const Options& options, int64_t pixels);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix
