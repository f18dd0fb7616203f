/*
 * Exports stitched pictures to PNG files and checks them by decoding them and comparing the pixels
 * with the bridge's own final image. Frames cut from a synthetic document go through appendFrame
 * into a bridge, writePNG encodes the picture into a folder owned by the test, and several tests
 * then list what was left there. Tests that need a worker count or the errno call
 * encodeStreamingPNG on the bridge's engine instead. Progress and cancellation are exercised
 * through the callback while an export runs; the rest covers failure paths, part file names and
 * error codes.
 */
#include "stitch/streaming_png_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "png/png_bands.h"
#include "stitch/png_test_support.h"
#include "stitch/scroll_capture_bridge.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;
namespace fs = std::filesystem;

// The bridge is given testTemporaryDirectory() for its own files and only exports are aimed at
// folder_, so whatever filesInFolder lists was left by an export or put there by the test itself.
class StreamingPNGWriter : public ::testing::Test {
  protected:
    // A folder of this test's own in this process: runs of the same test side by side (a
    // repeated run, another build sharing the folder) never see each other's files.
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized tests have a slash in their name, as in LeavesNoPartFile/missingFolder,
        // which would otherwise split the folder name into two levels.
        std::replace(name.begin(), name.end(), '/', '_');
        folder_ = testTemporaryDirectory() / ("png-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::unique_ptr<ScrollCaptureBridge> stitchedBridge(const Document& doc, std::vector<int32_t> tops,
                                                        int32_t h) {
        auto bridge = ScrollCaptureBridge::create(256ull << 20, {testTemporaryDirectory(), {}});
        // EXPECT is used because an ASSERT returns without a value and cannot appear in a function
        // that has a result. It only shows that the append gave no error, not that the frame added
        // rows.
        for (int32_t top : tops) EXPECT_TRUE(bridge->appendFrame({cutFrame(doc, top, h), 1.0}).has_value());
        return bridge;
    }
    std::vector<fs::path> filesInFolder() const {
        std::vector<fs::path> out;
        // Only the bare name is kept, and directory order is unspecified, so a test that expects
        // several files has to sort the list first.
        for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename());
        return out;
    }
    fs::path folder_;
};

// Straight RGBA, top row first, from the bridge's composed BGRA premultiplied picture.
std::vector<uint8_t> expectedStraightRGBA(ScrollCaptureBridge& bridge) {
    auto mapping = bridge.finalImage();
    EXPECT_TRUE(mapping.has_value());
    std::vector<uint8_t> out(mapping->storage.length());
    const uint8_t* p = mapping->storage.data();
    for (size_t i = 0; i < out.size(); i += 4) {
        unsigned a = p[i + 3];
        // Rounds to nearest when dividing by alpha: 64 at alpha 128 gives (16320 + 64) / 128 =
        // 128. Alpha 0 gives 0, since there is no colour to recover, and the cap at 255 covers a
        // colour larger than its alpha, such as 200 at 100, which would give 510.
        auto un = [a](unsigned c) {
            return a == 0 ? 0u : a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a);
        };
        out[i] = uint8_t(un(p[i + 2])), out[i + 1] = uint8_t(un(p[i + 1])), out[i + 2] = uint8_t(un(p[i]));
        out[i + 3] = uint8_t(a);
    }
    return out;
}

TEST_F(StreamingPNGWriter, DecodesToTheFinalImage) {
    Document doc = makeTextDocument(300, 1200, 17);
    auto bridge = stitchedBridge(doc, {0, 120, 260, 400}, 300);
    const fs::path destination = folder_ / "long.png";
    ASSERT_TRUE(bridge->writePNG(destination).has_value());
    auto decoded = decodeWithLibpng(destination);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 300u);
    EXPECT_EQ(decoded->height, 700u);
    EXPECT_TRUE(decoded->rgba == expectedStraightRGBA(*bridge));
    EXPECT_EQ(std::system(("pngcheck -q '" + destination.string() + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(filesInFolder(), std::vector<fs::path>{"long.png"});
}

// Bands of rows deflated on several threads join into one zlib stream that decodes to exactly
// the picture, and the file does not depend on the number of workers.
TEST_F(StreamingPNGWriter, SeveralWorkersWriteTheSameValidFile) {
    const int32_t width = 512, height = 3600;
    // More than three bands' worth of rows means at least four bands, so the runs with three and
    // eight workers have several to share out. Should the band size grow, this fails rather than
    // letting the test pass on a single band.
    ASSERT_GT(height, 3 * png::rowsPerBand(width));
    Document doc = makeTextDocument(width, height, 11);
    auto bridge = stitchedBridge(doc, {0}, height);
    std::vector<std::string> files;
    for (unsigned workers : {1u, 3u, 8u}) {
        const fs::path destination = folder_ / ("w" + std::to_string(workers) + ".png");
        StreamingPNGRequest request{destination, testTemporaryDirectory(), {}, {}, nullptr};
        ASSERT_TRUE(encodeStreamingPNG(*bridge->engine(), request, workers).has_value());
        auto decoded = decodeWithLibpng(destination);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->height, uint32_t(height));
        EXPECT_TRUE(decoded->rgba == expectedStraightRGBA(*bridge)) << workers << " workers";
        if (std::system("command -v pngcheck > /dev/null") == 0) {
            EXPECT_EQ(std::system(("pngcheck -q '" + destination.string() + "' > /dev/null").c_str()), 0);
        }
        std::ifstream in(destination, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0], files[2]);
}

TEST_F(StreamingPNGWriter, WritesStraightAlphaAndValidChunks) {
    // One frame of premultiplied pixels with every kind of alpha.
    auto frame = std::make_shared<ScrollFrame>(*ScrollFrame::make(64, 700));
    std::mt19937 rng(5);
    for (size_t i = 0; i < frame->bytes.size(); i += 4) {
        uint8_t a = uint8_t(rng());
        // i counts bytes, so every 7th pixel becomes transparent and every 6th opaque. Where both
        // hit, as at byte 168, the later line wins and the pixel is opaque.
        if (i % 28 == 0) a = 0;
        if (i % 24 == 0) a = 255;
        // The modulus keeps a colour at or below its alpha, as premultiplied pixels require: alpha
        // 0 gives 0 and alpha 255 allows the full 0 to 255.
        for (int c = 0; c < 3; ++c) frame->bytes[i + size_t(c)] = uint8_t(rng() % (a + 1u));
        frame->bytes[i + 3] = a;
    }
    // Known pixels: fully transparent, and alpha 128 with premultiplied red 64.
    uint8_t* top = frame->mutableRow(699);
    std::copy_n((const uint8_t[]){9, 9, 9, 0}, 4, top);
    std::copy_n((const uint8_t[]){0, 0, 64, 128}, 4, top + 4);
    auto bridge = ScrollCaptureBridge::create(64ull << 20, {testTemporaryDirectory(), {}});
    ASSERT_EQ(bridge->appendFrame({frame, 1.0})->kind, 0);
    const fs::path destination = folder_ / "alpha.png";
    ASSERT_TRUE(bridge->writePNG(destination).has_value());
    auto decoded = decodeWithLibpng(destination);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->rgba == expectedStraightRGBA(*bridge));
    // These literals do not depend on expectedStraightRGBA, so an error shared by that helper and
    // the writer would still show. The colour 9 under alpha 0 becomes 0, and red 64 at alpha 128
    // becomes 128.
    EXPECT_EQ(std::vector<uint8_t>(decoded->rgba.begin(), decoded->rgba.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 128, 0, 0, 128}));

    auto chunks = readChunks(destination);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    // Width 64, height 2 * 256 + 188 = 700, then bit depth 8 and colour type 6, which is RGB with
    // alpha; the three zeros are the compression, filter and interlace methods.
    EXPECT_EQ(chunks.front().data, (std::vector<uint8_t>{0, 0, 0, 64, 0, 0, 2, 188, 8, 6, 0, 0, 0}));
    EXPECT_EQ(chunks.back().type, "IEND");
    for (const Chunk& c : chunks) EXPECT_LE(c.data.size(), 262144u);
}

TEST_F(StreamingPNGWriter, FirstScanlineNeverPrefersUpOverNone) {
    // On the first row Up scores exactly like None, which wins the tie; on an all-zero
    // picture every filter ties and None is kept throughout.
    for (bool zero : {true, false}) {
        Document doc = zero ? Document{80, 300, std::vector<uint8_t>(80 * 300 * 4, 0)}
                            : makeTextDocument(80, 300, 4, true);
        auto bridge = stitchedBridge(doc, {0}, 300);
        const fs::path destination = folder_ / (zero ? "zero.png" : "paper.png");
        ASSERT_TRUE(bridge->writePNG(destination).has_value());
        // A row is one filter byte plus 80 * 4 pixel bytes, so raw[0] is the first row's filter
        // and raw[321] the second's. Filter 0 is None and 2 is Up.
        std::vector<uint8_t> raw = inflateImageData(readChunks(destination), 300 * (80 * 4 + 1));
        ASSERT_FALSE(raw.empty());
        EXPECT_NE(raw[0], 2);
        if (zero) {
            EXPECT_EQ(raw[0], 0);
            EXPECT_EQ(raw[80 * 4 + 1], 0);
        }
    }
}

TEST_F(StreamingPNGWriter, ReportsProgressThatNeverDecreases) {
    Document doc = makeTextDocument(120, 900, 3);
    auto bridge = stitchedBridge(doc, {0, 100, 200}, 400);
    std::vector<double> seen;
    ASSERT_TRUE(bridge->writePNG(folder_ / "p.png", [&](double v) { seen.push_back(v); }).has_value());
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_EQ(seen[seen.size() - 2], 0.99);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen[1], 0.15);
}

TEST_F(StreamingPNGWriter, CancelFromAnotherThreadLeavesNoFileAndKeepsTheOldOne) {
    Document doc = makeTextDocument(200, 3000, 8);
    auto bridge = stitchedBridge(doc, {0, 300, 600, 900}, 500);
    const fs::path destination = folder_ / "keep.png";
    { std::ofstream(destination) << "old"; }
    // Half-way through, the export waits until the other thread has cancelled it, so the cancel
    // lands while the export runs however the threads are scheduled.
    std::atomic<bool> halfway{false}, cancelled{false};
    // atomic::wait returns at once if the value has already changed, so neither thread can miss
    // the other's signal, whichever runs first.
    std::thread canceller([&] {
        halfway.wait(false);
        bridge->cancelPNGWrite();
        cancelled.store(true);
        cancelled.notify_one();
    });
    auto result = bridge->writePNG(destination, [&](double v) {
        if (v >= 0.5 && !halfway.load()) {
            halfway.store(true);
            halfway.notify_one();
            cancelled.wait(false);
        }
    });
    halfway.store(true);  // an export that never got half-way still lets the other thread end
    halfway.notify_one();
    // The join comes before the assertion because a failed ASSERT returns from the test, and
    // destroying a joinable thread ends the process.
    canceller.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ScrollCaptureBridgeError::pngExportCancelled);
    EXPECT_EQ(errorCode(result.error()), 3072);
    EXPECT_STREQ(describe(result.error()), "PNG export was cancelled.");
    std::ifstream in(destination);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
    EXPECT_EQ(filesInFolder(), std::vector<fs::path>{"keep.png"});
}

// A cancel applies to the export it was meant for: with no export running it does nothing,
// and a ticket cancelled before its export starts stops that export and no other.
TEST_F(StreamingPNGWriter, EachExportHasItsOwnCancellation) {
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    bridge->cancelPNGWrite();
    EXPECT_TRUE(bridge->writePNG(folder_ / "a.png").has_value());
    // The ticket stands for an export that has not started, so its cancellation must be remembered
    // until writePNG is called with it; the plain writePNG after that is unaffected.
    const uint64_t ticket = bridge->reservePNGExport();
    bridge->cancelPNGWrite(ticket);
    auto cancelled = bridge->writePNG(folder_ / "b.png", {}, ticket);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), ScrollCaptureBridgeError::pngExportCancelled);
    EXPECT_TRUE(bridge->writePNG(folder_ / "c.png").has_value());
    std::vector<fs::path> files = filesInFolder();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{"a.png", "c.png"}));
}

TEST_F(StreamingPNGWriter, CancelAfterPublishingStillReportsSuccess) {
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    auto result = bridge->writePNG(folder_ / "done.png", [&](double v) {
        // By the 1.0 report the export counts as done, so the cancel comes too late to undo
        // anything, and an error would contradict the complete file on disk.
        if (v == 1.0) bridge->cancelPNGWrite();
    });
    EXPECT_TRUE(result.has_value());
    EXPECT_TRUE(decodeWithLibpng(folder_ / "done.png").has_value());
}

TEST_F(StreamingPNGWriter, SecondExportWhileOneRunsFailsAtOnce) {
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    std::optional<ScrollCaptureBridgeError> nested;
    auto result = bridge->writePNG(folder_ / "one.png", [&](double v) {
        // The call is made from inside the first export's callback, so a second export that waited
        // for the first would never return. The check of nested makes it run only once.
        if (v > 0.5 && !nested) nested = bridge->writePNG(folder_ / "two.png").error();
    });
    EXPECT_TRUE(result.has_value());
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(*nested, ScrollCaptureBridgeError::exportAlreadyRunning);
    EXPECT_EQ(errorCode(*nested), 1);
    EXPECT_EQ(filesInFolder(), std::vector<fs::path>{"one.png"});
}

TEST_F(StreamingPNGWriter, ReplacesAnExistingDestination) {
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    { std::ofstream(folder_ / "x.png") << "old"; }
    ASSERT_TRUE(bridge->writePNG(folder_ / "x.png").has_value());
    EXPECT_TRUE(decodeWithLibpng(folder_ / "x.png").has_value());
}

TEST_F(StreamingPNGWriter, LongDestinationNameStillExports) {
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    const std::string name = std::string(246, 'n') + ".png";  // 250 bytes, the most many systems allow
    // A part file's name adds 43 bytes, so 250 would become 293, past the 255 that partFileName
    // keeps to. The name has to be shortened for the part file while the destination keeps it in
    // full.
    ASSERT_TRUE(bridge->writePNG(folder_ / name).has_value());
    EXPECT_TRUE(decodeWithLibpng(folder_ / name).has_value());
}

enum class Fault { missingFolder, scratchFolderMissing, destinationIsAFolder, progressThrows };

struct FailurePath {
    const char* name;
    Fault fault;
    ScrollCaptureBridgeError error;
    // Expected errno, or -1 when the row makes no claim about it.
    int systemError;
};

class PNGWriterFailure : public StreamingPNGWriter, public ::testing::WithParamInterface<FailurePath> {};

// Every way out but success leaves no part file behind, and file errors keep their errno.
TEST_P(PNGWriterFailure, LeavesNoPartFile) {
    const FailurePath& c = GetParam();
    Document doc = makeTextDocument(120, 600, 3);
    auto bridge = stitchedBridge(doc, {0, 100}, 300);
    StreamingPNGRequest request{folder_ / "out.png", testTemporaryDirectory(), {}, {}, nullptr};
    // Starts at a value that is not an errno, so the comparison with ENOENT or EISDIR passes only
    // if the encoder wrote through the pointer.
    int systemError = -1;
    request.systemError = &systemError;
    switch (c.fault) {
        case Fault::missingFolder:
            request.destination = folder_ / "missing" / "out.png";
            break;
        case Fault::scratchFolderMissing:
            request.temporaryDirectory = folder_ / "no-scratch-here";
            break;
        case Fault::destinationIsAFolder:
            // The child folder makes the destination a folder with content, and it must survive
            // the failed export: out.png is the one entry expected at the end.
            fs::create_directories(folder_ / "out.png" / "inside");
            break;
        case Fault::progressThrows:
            request.progress = [](double v) {
                if (v > 0.5) throw std::runtime_error("progress failed");
            };
            break;
    }
    if (c.fault == Fault::progressThrows) {
        // encodeStreamingPNG lets an exception from the callback pass through, while writePNG
        // turns it into engineExportFailed. Both calls must leave the folder empty.
        EXPECT_THROW((void)encodeStreamingPNG(*bridge->engine(), request), std::runtime_error);
        EXPECT_EQ(bridge->writePNG(folder_ / "out.png", request.progress).error(),
                  ScrollCaptureBridgeError::engineExportFailed);
    } else {
        auto result = encodeStreamingPNG(*bridge->engine(), request);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        if (c.systemError >= 0) {
            EXPECT_EQ(systemError, c.systemError);
        }
    }
    std::vector<fs::path> files = filesInFolder();
    const std::vector<fs::path> expected =
        c.fault == Fault::destinationIsAFolder ? std::vector<fs::path>{"out.png"} : std::vector<fs::path>{};
    EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PNGWriterFailure,
    ::testing::Values(FailurePath{"missingFolder", Fault::missingFolder,
                                  ScrollCaptureBridgeError::temporaryPNGStorageCreation, ENOENT},
                      FailurePath{"scratchFolderMissing", Fault::scratchFolderMissing,
                                  ScrollCaptureBridgeError::temporaryStorageCreation, -1},
                      FailurePath{"destinationIsAFolder", Fault::destinationIsAFolder,
                                  ScrollCaptureBridgeError::pngPublish, EISDIR},
                      FailurePath{"progressThrows", Fault::progressThrows,
                                  ScrollCaptureBridgeError::engineExportFailed, -1}),
    [](const auto& row) { return std::string(row.param.name); });

// A full file system under the scratch storage is reported as an error instead of killing the
// process with SIGBUS when the mapping is written. A file-size limit stands in for the full disk,
// in a child process so the limit touches nothing else.
TEST_F(StreamingPNGWriter, FullScratchFileSystemIsAnError) {
    Document doc = makeTextDocument(400, 1600, 3);
    // Stitching is done before the fork, so the size limit set in the child bears only on
    // finalImage and writePNG. The picture is 400 * 1500 * 4 = 2400000 bytes, far above the 65536
    // allowed.
    auto bridge = stitchedBridge(doc, {0, 300, 600}, 900);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default; with the
        // signal ignored, the call fails with EFBIG instead and the code can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        auto image = bridge->finalImage();
        auto png = bridge->writePNG(folder_ / "full.png");
        bool ok = !image && image.error() == ScrollCaptureBridgeError::temporaryStorageFull && !png &&
                  png.error() == ScrollCaptureBridgeError::temporaryStorageFull;
        // _exit ends the child here; returning would run TearDown in it and remove the folder that
        // the parent still has to inspect.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
    // 1 means a wrong outcome in the child and 3 that the limit could not be set.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(filesInFolder().empty());
    EXPECT_STREQ(describe(ScrollCaptureBridgeError::temporaryStorageFull),
                 "Not enough disk space for temporary image storage.");
    EXPECT_EQ(errorCode(ScrollCaptureBridgeError::temporaryStorageFull), 6);
}

TEST(PartFileName, KeepsPrefixUUIDAndExtensionWithin255Bytes) {
    const std::string uuid = makeUUIDString();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(partFileName("shot.png", uuid), ".shot.png." + uuid + ".part");
    std::string wide;
    for (int i = 0; i < 80; ++i) wide += "\xe6\x88\xaa";
    // A name too long for the limit keeps ".png" before the UUID, so that the clean-up of a
    // killed write still knows its part file; three-byte characters are never cut in half.
    struct Case {
        std::string name;
        size_t length;  // of the part file's name
        std::string kept;
    };
    // Two dots, a 36-byte UUID and .part take 43 bytes, leaving 255 - 43 = 212 for the name. With
    // .png kept, 208 bytes remain for the stem. The three-byte characters fit 69 times, 207 bytes,
    // so that part name is 43 + 207 + 4 = 254 long.
    const Case cases[] = {
        {std::string(212 - 4, 'a') + ".png", 255, std::string(208, 'a') + ".png"},  // fits as it is
        {std::string(213 - 4, 'a') + ".png", 255, std::string(208, 'a') + ".png"},
        {std::string(240, 'a') + ".png", 255, std::string(208, 'a') + ".png"},
        {wide + ".png", 254, wide.substr(0, 69 * 3) + ".png"},
        {std::string(300, 'b'), 255, std::string(212, 'b')},  // no extension to keep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string part = partFileName(c.name, uuid);
        EXPECT_EQ(part.size(), c.length);
        EXPECT_EQ(part, "." + c.kept + "." + uuid + ".part");
    }
}

TEST(BridgeErrors, CodesAndDomains) {
    using BridgeError = ScrollCaptureBridgeError;
    struct ErrorCase {
        BridgeError error;
        int code;
    };
    // Codes are not unique: 1 is also the code of exportAlreadyRunning and 6 that of
    // temporaryStorageFull in the tests above, so a code alone does not identify an error.
    for (ErrorCase c :
         {ErrorCase{BridgeError::destinationNotFile, 1}, ErrorCase{BridgeError::invalidImageScale, 2},
          ErrorCase{BridgeError::invalidPreviewHeight, 3}, ErrorCase{BridgeError::invalidPreviewWidth, 4},
          ErrorCase{BridgeError::noStitchedImage, 5}, ErrorCase{BridgeError::pngPublish, 6},
          ErrorCase{BridgeError::engineExportFailed, 7}}) {
        EXPECT_EQ(errorCode(c.error), c.code);
        EXPECT_STREQ(errorDomain(c.error), "com.tarnix.scroll-capture-bridge");
    }
    EXPECT_STREQ(describe(BridgeError::temporaryPNGStorageCreation),
                 "Unable to create temporary PNG storage.");
}

}  // namespace
}  // namespace tarnix::stitch
