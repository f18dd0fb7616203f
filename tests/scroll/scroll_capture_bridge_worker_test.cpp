// The stitching worker over the real engine: a PNG write that fails keeps the file error that
// made it fail, so that a full disk can be told apart from other failures.

#include "scroll/scroll_capture_bridge_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "scroll/scroll_test_support.h"
#include "support/event_loop.h"

namespace tarnix {
namespace {

namespace fs = std::filesystem;

class ScrollCaptureBridgeWorkerTest : public ::testing::Test {
  protected:
    int argc_ = 1;
    char arg0_[32] = "scroll_capture_bridge_worker";
    char* argv_[2] = {arg0_, nullptr};
    QCoreApplication app_{argc_, argv_};

    template <typename T>
    T awaitWorker(platform::Task<T> task) {
        EXPECT_TRUE(testing::runUntil([&] { return task.isDone(); }, std::chrono::seconds(20)));
        return *task.result();
    }
};

TEST_F(ScrollCaptureBridgeWorkerTest, AFailedPNGWriteKeepsItsFileError) {
    auto bridge = stitch::ScrollCaptureImageBridge::create(uint64_t(256) << 20);
    ASSERT_TRUE(bridge);
    ScrollCaptureBridgeWorker worker(std::move(bridge));
    auto first = awaitWorker(worker.appendImage(testing::solidImage(64, 48)));
    ASSERT_TRUE(first) << first.error().description();

    const fs::path folder = fs::temp_directory_path() / ("tarnix-worker-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A folder that is not there: the part file cannot be made.
    auto missing = awaitWorker(worker.writePNG(folder / "missing" / "long.png", {}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().systemError, ENOENT);
    EXPECT_FALSE(missing.error().isOutOfSpace());
    EXPECT_FALSE(missing.error().isCancellation());

    auto written = awaitWorker(worker.writePNG(folder / "long.png", {}));
    EXPECT_TRUE(written) << written.error().description();
    EXPECT_TRUE(fs::exists(folder / "long.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarnix
