/*
 * Checks that the lazy recognizer and detector wrappers run their factory at the first use that
 * needs an engine, keep what it returns, and run it again after a null result. Each wrapper gets a
 * lambda as its factory, and the lambda's captured counters, flag or promises let the test observe
 * or steer loading. The last test holds a load open on a second thread to show that a release
 * returns meanwhile.
 */
#include "recognition/lazy_recognition_engines.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "recognition/fake_text_recognizer.h"

namespace tarnix {
namespace {

// Gives one fixed observation for any image, so a size of 1 at the caller shows that the call
// reached the made engine. Loads are counted in the factory, not here.
class CountingDetector final : public BarcodeDetector {
  public:
    std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> detect(const platform::Image&,
                                                                                  BarcodeSymbology) override {
        return std::vector<BarcodeObservation>{{BarcodeSymbology::qr, "payload", {}}};
    }
};

platform::Image smallImage() {
    return *platform::Image::create(4, 4);
}

TEST(LazyRecognitionEngines, MakeTheEngineOnFirstUseOnlyAndKeepIt) {
    int loads = 0;
    LazyTextRecognizer recognizer([&]() -> std::unique_ptr<TextRecognizer> {
        ++loads;
        auto fake = std::make_unique<test::FakeTextRecognizer>(
            [](const platform::Image&, const RecognitionLanguages&) {
                return std::vector<TextObservation>{{"text", {}, {}}};
            });
        // Set to true because a wrapper without an engine answers false, so only a forwarded call
        // can pass the check below.
        fake->readsKorean = true;
        return fake;
    });
    // Releasing loads nothing to release.
    recognizer.releaseIdleResources();
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(recognizer.isLoaded());

    // The warm-up makes the engine; the recognition, the Korean query and the release after it
    // must all leave the count at 1.
    recognizer.warmUp();
    ASSERT_TRUE(recognizer.recognize(smallImage(), std::nullopt).has_value());
    EXPECT_TRUE(recognizer.readsKoreanAutomatically());
    recognizer.releaseIdleResources();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(recognizer.isLoaded());

    int detectorLoads = 0;
    LazyBarcodeDetector detector([&]() -> std::unique_ptr<BarcodeDetector> {
        ++detectorLoads;
        return std::make_unique<CountingDetector>();
    });
    EXPECT_FALSE(detector.isLoaded());
    EXPECT_EQ(detector.detect(smallImage(), BarcodeSymbology::qr)->size(), 1u);
    EXPECT_EQ(detector.detect(smallImage(), BarcodeSymbology::qr)->size(), 1u);
    EXPECT_EQ(detectorLoads, 1);
}

// A module that cannot be loaded fails each use with the engine's own error, and is tried
// again at the next use (a module installed meanwhile is found).
TEST(LazyRecognitionEngines, AnEngineThatCannotBeMadeFailsEachUseAndIsTriedAgain) {
    int loads = 0;
    bool available = false;
    LazyTextRecognizer recognizer([&]() -> std::unique_ptr<TextRecognizer> {
        ++loads;
        if (!available) return nullptr;
        return std::make_unique<test::FakeTextRecognizer>(
            [](const platform::Image&, const RecognitionLanguages&) {
                return std::vector<TextObservation>{};
            });
    });
    recognizer.warmUp();
    EXPECT_EQ(recognizer.recognize(smallImage(), std::nullopt).error(),
              OCRTextRecognitionError::requestFailed);
    EXPECT_FALSE(recognizer.readsKoreanAutomatically());
    // The warm-up, the recognition and the Korean query each ran the factory once, since a null
    // result is not kept.
    EXPECT_EQ(loads, 3);
    // The factory captures this flag by reference, so its fourth run sees the change and returns
    // an engine.
    available = true;
    EXPECT_TRUE(recognizer.recognize(smallImage(), std::nullopt).has_value());
    EXPECT_TRUE(recognizer.isLoaded());

    LazyBarcodeDetector detector([]() -> std::unique_ptr<BarcodeDetector> { return nullptr; });
    EXPECT_EQ(detector.detect(smallImage(), BarcodeSymbology::qr).error(),
              QRCodeRecognitionError::requestFailed);
}

// Loading a module takes a while: releasing the idle engines (a timer on the main thread) does
// not wait for a load in progress.
TEST(LazyRecognitionEngines, ReleasingDoesNotWaitForALoadInProgress) {
    std::promise<void> loadStarted;
    std::promise<void> finishLoad;
    auto finish = finishLoad.get_future().share();
    LazyTextRecognizer recognizer([&]() -> std::unique_ptr<TextRecognizer> {
        // A promise can be set only once, so a second run of the factory would throw here.
        loadStarted.set_value();
        finish.wait();
        return std::make_unique<test::FakeTextRecognizer>(
            [](const platform::Image&, const RecognitionLanguages&) {
                return std::vector<TextObservation>{};
            });
    });
    std::thread warmUp([&] { recognizer.warmUp(); });
    loadStarted.get_future().wait();
    // The factory is now blocked until finishLoad is set below, so a release that waited for the
    // load would hang the test here.
    recognizer.releaseIdleResources();
    EXPECT_FALSE(recognizer.isLoaded());
    finishLoad.set_value();
    // Joining first guarantees that the load has ended before the final check.
    warmUp.join();
    EXPECT_TRUE(recognizer.isLoaded());
}

}  // namespace
}  // namespace tarnix
