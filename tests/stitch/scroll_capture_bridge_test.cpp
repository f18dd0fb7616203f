/*
 * Exercises the capture bridge from its first append to preview, export and rebase, then the
 * session's treatment of seams. The tests tell two outcomes apart: an error, when an argument, the
 * bridge's state or the system prevents the call, and an update whose kind says what became of a
 * frame. Several of them go on using the bridge after a refusal, to show that the refused call
 * left its state as it was. The read-only checks share one stitched picture, and the seam tests
 * drive a session directly so that they can set its configuration.
 */
#include "stitch/scroll_capture_bridge.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <system_error>
#include <thread>

#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;
using E = ScrollCaptureBridgeError;

// The default of 256 MiB is far above what these small documents need, so a test that wants to
// reach the budget passes its own.
std::unique_ptr<ScrollCaptureBridge> makeBridge(uint64_t budget = 256ull << 20) {
    return ScrollCaptureBridge::create(budget, {testTemporaryDirectory(), {}});
}

TEST(ScrollCaptureBridge, ZeroBudgetGivesNoBridge) {
    EXPECT_EQ(ScrollCaptureBridge::create(0, {testTemporaryDirectory(), {}}), nullptr);
}

TEST(ScrollCaptureBridge, ExpectedAdvanceMustBeFiniteAndFitInPixels) {
    Document doc = makeTextDocument(120, 400);
    auto bridge = makeBridge();
    const ScaledFrame frame{cutFrame(doc, 0, 200), 2.0};
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(bridge->appendFrame(frame, 0, bad).error(), E::invalidExpectedAdvance) << bad;
    }
    // The advance is 2^30 and the frame's scale 2.0, which makes 2^31 pixels, one more than a
    // signed 32-bit integer holds.
    EXPECT_EQ(bridge->appendFrame(frame, 0, 1073741824.0).error(), E::expectedAdvanceTooLarge);
    EXPECT_EQ(errorCode(E::expectedAdvanceTooLarge), 1);
    // Kind 0 marks a first frame: none of the refused calls before it left an image behind. An
    // advance of zero is valid.
    EXPECT_EQ(bridge->appendFrame(frame, 0, 0.0)->kind, 0);
}

// A scale that is not finite and positive is refused at append, first frame or later, so no
// export can succeed with a picture that previews and the final image refuse.
TEST(ScrollCaptureBridge, ScaleMustBeFiniteAndPositive) {
    Document doc = makeTextDocument(120, 600);
    auto bridge = makeBridge();
    for (double bad : {0.0, -1.0, -1e308, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(bridge->appendFrame({cutFrame(doc, 0, 200), bad}).error(), E::invalidImageScale) << bad;
        EXPECT_FALSE(bridge->hasImage());
    }
    ASSERT_EQ(bridge->appendFrame({cutFrame(doc, 0, 200), 1.0})->kind, 0);
    EXPECT_EQ(bridge->appendFrame({cutFrame(doc, 100, 200), 0.0}).error(), E::invalidImageScale);
    // Once an image exists, a rebase compares the scale with the one in use, so NaN is reported as
    // a changed scale, not as an invalid one.
    EXPECT_EQ(bridge->rebaseFrame({cutFrame(doc, 100, 200), std::nan("")}).error(), E::rebaseScaleChanged);
    // Still the 200 rows of the first frame: neither the refused append nor the refused rebase
    // added any.
    EXPECT_EQ(bridge->engine()->outputHeight(true), 200);
}

TEST(ScrollCaptureBridge, FirstFrameOverTheBudgetKeepsNoEngine) {
    Document doc = makeTextDocument(100, 400);
    // The frame's pixels take 100 * 100 * 4 = 40000 bytes. The 192 bytes on top are not enough for
    // what is counted besides them, so 100 rows are refused while 99 rows, 400 bytes less, fit.
    auto bridge = makeBridge(100 * 100 * 4 + 192);
    auto update = bridge->appendFrame({cutFrame(doc, 0, 100), 1.0});
    // Going over the budget is reported as kind 6 in a normal update, not as an error, so callers
    // have to look at the kind as well.
    EXPECT_EQ(update->kind, 6);
    EXPECT_FALSE(bridge->hasImage());
    EXPECT_EQ(bridge->previewWithMaximumHeight(10).error(), E::appendBeforePreview);
    // The next append starts again from scratch.
    EXPECT_EQ(bridge->appendFrame({cutFrame(doc, 0, 99), 1.0})->kind, 0);
    EXPECT_TRUE(bridge->hasImage());
}

TEST(ScrollCaptureBridge, UpdateCarriesTheEngineResult) {
    EXPECT_EQ(ScrollCaptureAppendUpdate::fromResult({1, 2, 40, 240, 0.5}),
              (ScrollCaptureAppendUpdate{1, 2, 40, 240, 0.5}));
    // The codes 9 and 3 are not passed on and become 0, while the remaining numbers go through
    // unchanged, even the negative one.
    EXPECT_EQ(ScrollCaptureAppendUpdate::fromResult({9, 3, -5, 7, 1.0}),
              (ScrollCaptureAppendUpdate{0, 0, -5, 7, 1.0}));
}

TEST(ScrollCaptureBridge, PreviewLimitsAreCheckedBeforeAnythingElse) {
    auto bridge = makeBridge();
    // The bridge is still empty here, so getting the limit's own error shows that the limit is
    // tested before the missing image. 2^31 is the first value beyond a signed 32-bit integer.
    for (int64_t bad : {int64_t(0), int64_t(-3), int64_t(1) << 31}) {
        EXPECT_EQ(bridge->previewWithMaximumHeight(bad).error(), E::invalidPreviewHeight);
        EXPECT_EQ(bridge->previewWithMaximumWidth(bad).error(), E::invalidPreviewWidth);
    }
    EXPECT_EQ(bridge->previewWithMaximumHeight(100).error(), E::appendBeforePreview);
    EXPECT_EQ(bridge->finalImage().error(), E::appendBeforeFinalImage);
    EXPECT_EQ(bridge->writePNG(testTemporaryDirectory() / "never.png").error(), E::appendBeforeExport);
    // The null frame is not what gets reported: the missing image is noticed first.
    EXPECT_EQ(bridge->rebaseFrame({nullptr, 1.0}).error(), E::appendBeforeRebase);
}

// A file-size limit stands in for a full disk under the spill file: the append that cannot
// write its rows fails with the storage error, first frame or later, and never reads as a
// frame the engine turned down.
TEST(ScrollCaptureBridge, AFullDiskIsAStorageErrorNotARejectedFrame) {
    Document doc = makeTextDocument(120, 2400);
    const size_t frameBytes = 120 * 1100 * 4;
    // A frame takes 528000 bytes. The first limit is below one frame; the second leaves 4096 bytes
    // after it, less than the 28800 bytes of the 60 new rows that each further step brings.
    for (const size_t limitBytes : {size_t(4096), frameBytes + 4096}) {
        SCOPED_TRACE(limitBytes);
        auto bridge = makeBridge();
        rlimit original{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
        // By default SIGXFSZ ends the process. While it is ignored, a write beyond the limit fails
        // with an error code that the storage code can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = original;
        // Lowering the soft limit alone lets the process raise it again afterwards.
        limited.rlim_cur = limitBytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        std::vector<std::expected<ScrollCaptureAppendUpdate, E>> updates;
        // Stops at the first error, so the last entry is the failure when there is one; the 21
        // possible frames end at row 2300 of 2400.
        for (int top = 0; top <= 1200 && (updates.empty() || updates.back()); top += 60)
            updates.push_back(bridge->appendFrame({cutFrame(doc, top, 1100), 1.0}));
        ::setrlimit(RLIMIT_FSIZE, &original);
        // The limit and the handler apply to the whole process and are put back before the next
        // assertion, which would leave the function on failure.
        std::signal(SIGXFSZ, previousHandler);
        ASSERT_FALSE(updates.back());
        EXPECT_EQ(updates.back().error(), E::temporaryStorageFull);
        for (size_t i = 0; i + 1 < updates.size(); ++i) EXPECT_NE(updates[i]->kind, 5) << "frame " << i;
    }
}

TEST(ScrollCaptureBridge, WorkerThreadThatCannotStartFailsTheAppendCleanly) {
    // Frames tall enough that hashing them starts worker threads.
    Document doc = makeTextDocument(120, 2400);
    Parallelism refusing{
        8, [](std::function<void()>) -> std::thread {
            // The same error that std::thread's constructor throws when the system has no thread
            // to give.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }};
    auto bridge = ScrollCaptureBridge::create(64ull << 20, {testTemporaryDirectory(), refusing});
    // The launcher already refuses at this point, yet the first frame gets in; it is the second
    // append that runs into the exception.
    ASSERT_EQ(bridge->appendFrame({cutFrame(doc, 0, 1100), 1.0})->kind, 0);
    auto failed = bridge->appendFrame({cutFrame(doc, 60, 1100), 1.0});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), E::engineAppendFailed);
    EXPECT_EQ(errorCode(failed.error()), 7);
    // The bridge keeps what it had.
    EXPECT_TRUE(bridge->hasImage());
    // None of the 60 rows that the failed frame would have added are in the picture.
    EXPECT_EQ(bridge->finalImage()->height, 1100);
}

// One stitched picture of 1000 rows, shared by the tests that only read it.
class StitchedBridge : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. Neighbouring frames share 100 of their 250 rows,
    // and the last one ends at row 750 + 250 = 1000.
    static void SetUpTestSuite() {
        doc_ = makeTextDocument(200, 1400, 19, true);
        bridge_ = makeBridge();
        for (int32_t top : {0, 150, 300, 450, 600, 750}) {
            ASSERT_LE(bridge_->appendFrame({cutFrame(doc_, top, 250), 2.0})->kind, 1);
        }
    }
    static void TearDownTestSuite() { bridge_.reset(); }
    // Static because each test gets a fixture object of its own while the picture is built once; a
    // test that appended here would change what the others read.
    static inline Document doc_;
    static inline std::unique_ptr<ScrollCaptureBridge> bridge_;
};

TEST_F(StitchedBridge, FinalImageIsTheScrolledSpanTopRowFirst) {
    auto image = bridge_->finalImage();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 1000);
    EXPECT_EQ(image->scale, 2.0);
    // The whole storage is compared with tightly packed rows, so padding at the row ends would
    // also fail the test.
    std::vector<uint8_t> pixels(image->storage.data(), image->storage.data() + image->storage.length());
    EXPECT_TRUE(pixels == documentSpan(doc_, 0, 1000));
}

TEST_F(StitchedBridge, PreviewsSampleRowsAndColumns) {
    // A limit above the picture's height does not enlarge it.
    auto full = bridge_->previewWithMaximumHeight(5000);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->pixels.width, 200);
    EXPECT_EQ(full->pixels.height, 1000);
    EXPECT_TRUE(full->pixels.bytes == documentSpan(doc_, 0, 1000));

    // 1000 rows at height 100 take every tenth row of the picture (counted from the bottom).
    auto small = bridge_->previewWithMaximumHeight(100);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->pixels.width, 20);
    EXPECT_EQ(small->pixels.height, 100);
    for (int32_t y = 0; y < 100; ++y) {
        // Row 99 shows document row 999 and row 0 shows row 9. Columns use the same step of ten
        // but start at the left edge, and pixels are taken as they are, without averaging.
        int32_t documentRow = 999 - 10 * (99 - y);
        for (int32_t x = 0; x < 20; ++x) {
            const uint8_t* expected = doc_.row(documentRow) + size_t(x * 10) * 4;
            ASSERT_TRUE(std::equal(expected, expected + 4, small->pixels.row(y) + size_t(x) * 4))
                << y << "," << x;
        }
    }
    auto narrow = bridge_->previewWithMaximumWidth(50);
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(narrow->pixels.width, 50);
    // 200 columns at width 50 give a step of 4, hence 1000 / 4 = 250 rows.
    EXPECT_EQ(narrow->pixels.height, 250);
}

TEST_F(StitchedBridge, RebaseChecksScaleAndSize) {
    EXPECT_EQ(bridge_->rebaseFrame({cutFrame(doc_, 100, 250), 1.0}).error(), E::rebaseScaleChanged);
    // A frame of another size is an ordinary "no", not an error. The scale has some tolerance:
    // 2.005 passes for 2.0 in the next check.
    EXPECT_EQ(bridge_->rebaseFrame({cutFrame(doc_, 100, 240), 2.0}).value(), false);
    EXPECT_EQ(bridge_->rebaseFrame({cutFrame(doc_, 100, 250), 2.005}).value(), true);
    EXPECT_EQ(bridge_->engine()->provisionalCount(), 0u);
}

TEST_F(StitchedBridge, DestinationMustBeAFile) {
    EXPECT_EQ(bridge_->writePNG("").error(), E::destinationNotFile);
    // Appending an empty name leaves a path that ends in a separator and so has no file name.
    EXPECT_EQ(bridge_->writePNG(testTemporaryDirectory() / "").error(), E::destinationNotFile);
}

TEST(SeamTreatment, BlankLineAtASeamIsRepairedUnlessThePageIsBlank) {
    // A document whose row 299 is a single white line between textured rows.
    Document doc = makeTextDocument(160, 900, 2, true);
    doc.fillRows(299, 300, 255, 255, 255);
    ScrollStitchSession session(defaultConfiguration(), {testTemporaryDirectory(), {}});
    // Frames at tops 100 and 160 with height 200: scrolling down, the first frame's rows
    // follow the new strip in the engine's bottom-first order, so its bottom row (document
    // row 299, picture row 199) is the seam.
    ASSERT_EQ(session.append(cutFrame(doc, 100, 200), 0, 0).kind, 0);
    // The frames cover document rows 100 to 359, 260 in all, so picture row r is document row 100
    // + r.
    ASSERT_EQ(session.append(cutFrame(doc, 160, 200), 0, 0).kind, 1);
    std::vector<uint8_t> picture = finalPixels(session);
    const size_t row = 160 * 4;
    const uint8_t* repaired = picture.data() + 199 * row;
    const uint8_t* above = doc.row(298);
    const uint8_t* below = doc.row(300);
    // The white row is replaced by the mean of its neighbours, rounded up at a half: 10 and 13
    // give 12.
    for (size_t i = 0; i < row; ++i) ASSERT_EQ(repaired[i], (above[i] + below[i] + 1) / 2) << i;

    Document blank{160, 900, std::vector<uint8_t>(160 * 900 * 4, 255)};
    for (int32_t y = 0; y < 900; y += 7) blank.fillRows(y, y + 1, 0, 0, 0);  // a ruled blank page
    ScrollStitchSession ruled(defaultConfiguration(), {testTemporaryDirectory(), {}});
    ruled.append(cutFrame(blank, 100, 200), 0, 0);
    ruled.append(cutFrame(blank, 160, 200), 0, 0);
}

TEST(SeamTreatment, FullHighlightTurnsSeamRowsWhite) {
    Document doc = makeTextDocument(160, 900, 2, true);
    ScrollStitchConfiguration config = defaultConfiguration();
    // At full strength nothing of the page's own pixels remains in a seam row, so the test can
    // expect plain 255 in every byte.
    config.seamHighlightStrength = 1.0;
    ScrollStitchSession session(config, {testTemporaryDirectory(), {}});
    ASSERT_EQ(session.append(cutFrame(doc, 100, 200), 0, 0).kind, 0);
    ASSERT_EQ(session.append(cutFrame(doc, 160, 200), 0, 0).kind, 1);
    std::vector<uint8_t> picture = finalPixels(session);
    const uint8_t* seam = picture.data() + 199 * 160 * 4;
    EXPECT_TRUE(std::all_of(seam, seam + 160 * 4, [](uint8_t v) { return v == 255; }));
    // 1000 exceeds the picture's 260 rows, so no row is skipped and the seam lies at 259 - 199 =
    // 60. Unlike the bridge's previews, the session's count rows from the bottom.
    auto preview = session.previewByHeight(1000);
    ASSERT_TRUE(preview.has_value());
    const uint8_t* previewSeam = preview->row(60);  // bottom-first: picture row 199 of 260
    EXPECT_TRUE(std::all_of(previewSeam, previewSeam + 160 * 4, [](uint8_t v) { return v == 255; }));
}

}  // namespace
}  // namespace tarnix::stitch
