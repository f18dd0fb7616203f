// Real scrolled pages: frames cut from screenshots of a browser window scrolled with the wheel
// and Page_Down (tests/stitch/realpage/make_fixtures.sh), stitched with and without a
// direction hint, compared row by row with the browser's own full-page screenshot. Every
// stitched row must be the page's row at that height; frames that cannot be placed may leave
// the picture short, never wrong. TARNIX_REALPAGE_DIR points the test at another recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "png_test_support.h"
#include "stitch/scroll_capture_bridge.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;
namespace fs = std::filesystem;

// Recordings in an 800x600 window (wheel3) and in a 1280x900 window (wheel5, shorter pages;
// the sticky header also with Page Down, flat colour bands without text also with wheel3 and
// Page Down; lines under a full-width fixed footer with every click of ten four-click turns
// recorded (the first three turns kept); a zebra table taken 150 ms after each five-click
// step, also five steps down, three up and down to the end; a zebra table with cell borders
// whose rows' padding lies at the window's lower edge after every five-click step).
std::vector<fs::path> recordingDirectories() {
    if (const char* dir = std::getenv("TARNIX_REALPAGE_DIR")) return {dir};
    const char* source = std::getenv("TARNIX_SOURCE_DIR");
    const fs::path fixtures = fs::path(source ? source : ".") / "tests/stitch/fixtures";
    return {fixtures / "realpage", fixtures / "realpage900"};
}

// Straight RGBA from libpng to the engine's frame: BGRA, bottom row first, opaque.
SharedFrame loadFrame(const fs::path& path) {
    auto png = decodeWithLibpng(path);
    if (!png) return nullptr;
    auto frame = ScrollFrame::make(int32_t(png->width), int32_t(png->height));
    for (uint32_t y = 0; y < png->height; ++y) {
        const uint8_t* in = png->rgba.data() + size_t(png->height - 1 - y) * png->width * 4;
        uint8_t* out = frame->mutableRow(int32_t(y));
        for (uint32_t x = 0; x < png->width; ++x) {
            out[x * 4] = in[x * 4 + 2], out[x * 4 + 1] = in[x * 4 + 1], out[x * 4 + 2] = in[x * 4];
            out[x * 4 + 3] = 255;
        }
    }
    return std::make_shared<const ScrollFrame>(std::move(*frame));
}

// Where the page's rows start that a frame shows, found by its rows 100 to 400 from the top
// (below any sticky header, above any fixed footer); -1 when nowhere.
int64_t pageOffsetOf(const fs::path& framePath, const DecodedPNG& truth) {
    auto frame = decodeWithLibpng(framePath);
    constexpr uint32_t kFrom = 100, kTo = 400;
    if (!frame || frame->height < kTo || frame->width < truth.width) return -1;
    const size_t rowBytes = size_t(truth.width) * 4;
    auto same = [&](uint32_t frameRow, uint32_t truthRow) {
        return std::memcmp(frame->rgba.data() + size_t(frameRow) * frame->width * 4,
                           truth.rgba.data() + size_t(truthRow) * rowBytes, rowBytes) == 0;
    };
    for (uint32_t t = 0; t + kTo <= truth.height; ++t) {
        uint32_t y = kFrom;
        while (y < kTo && same(y, t + y)) ++y;
        if (y == kTo) return int64_t(t);
    }
    return -1;
}

struct Outcome {
    int32_t width = 0, height = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t wrongRows = 0;  // rows that differ from the page at their height
    int32_t truthHeight = 0;
    int64_t lastFrameEnd = -1;   // the page row below the last frame's view
    int32_t tailRows = 0;        // rows at the picture's end compared with the last placed frame's
    int32_t wrongTailRows = -1;  // of those, rows that differ from that frame's rows
    std::vector<int64_t> kinds;
};

// The stitched picture, top row first, against the page from its top: the recordings start
// at the top of the page.
Outcome stitchScenario(const fs::path& scenario, const DecodedPNG& truth, int64_t hint) {
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(scenario)) frames.push_back(entry.path());
    std::sort(frames.begin(), frames.end());
    auto bridge = ScrollCaptureBridge::create(512ull << 20, {testTemporaryDirectory(), {}});
    Outcome out;
    out.truthHeight = int32_t(truth.height);
    fs::path lastPlaced;  // the newest frame whose rows went into the picture
    for (const fs::path& path : frames) {
        SharedFrame frame = loadFrame(path);
        if (!frame) continue;
        out.frameWidth = frame->width;
        out.frameHeight = frame->height;
        auto update = bridge->appendFrame({frame, 1.0}, hint);
        out.kinds.push_back(update ? update->kind : -1);
        if (update && (update->kind == int32_t(ScrollCaptureAppendKind::initial) ||
                       update->kind == int32_t(ScrollCaptureAppendKind::appended) ||
                       update->kind == int32_t(ScrollCaptureAppendKind::marginsAdjusted)))
            lastPlaced = path;
    }
    if (!frames.empty()) {
        const int64_t offset = pageOffsetOf(frames.back(), truth);
        if (offset >= 0) out.lastFrameEnd = offset + out.frameHeight;
    }
    auto image = bridge->finalImage(StitchedPixelOrder::rgba);
    if (!image) return out;
    out.width = image->width, out.height = image->height;
    // The picture ends as the last placed frame ends: its lower half (below a sticky header) is
    // the picture's last rows, a fixed footer included. The page's columns are compared, not the
    // scroll bar's, whose thumb differs in every frame.
    if (auto last = lastPlaced.empty() ? std::nullopt : decodeWithLibpng(lastPlaced)) {
        out.tailRows = std::min<int32_t>(int32_t(last->height) / 2, image->height);
        out.wrongTailRows = 0;
        const size_t bytes = size_t(std::min({image->width, int32_t(last->width), int32_t(truth.width)})) * 4;
        for (int32_t i = 1; i <= out.tailRows; ++i) {
            const uint8_t* mine =
                image->storage.data() + size_t(image->height - i) * size_t(image->bytesPerRow);
            const uint8_t* theirs = last->rgba.data() + size_t(last->height - uint32_t(i)) * last->width * 4;
            if (std::memcmp(mine, theirs, bytes) != 0) ++out.wrongTailRows;
        }
    }
    const int32_t columns = std::min<int32_t>(image->width, int32_t(truth.width));
    auto sameAs = [&](int32_t y, int64_t truthRow) {
        const uint8_t* mine = image->storage.data() + size_t(y) * size_t(image->bytesPerRow);
        return truthRow >= 0 && truthRow < int64_t(truth.height) &&
               std::memcmp(mine, truth.rgba.data() + size_t(truthRow) * truth.width * 4,
                           size_t(columns) * 4) == 0;
    };
    // A fixed footer stays at the bottom of a picture that ends before the page does: the rows
    // at its end are the page's last rows.
    int32_t footer = 0;
    const int64_t endOffset = int64_t(truth.height) - image->height;
    if (endOffset > 0) {
        while (footer < image->height &&
               sameAs(image->height - 1 - footer, endOffset + image->height - 1 - footer))
            ++footer;
    }
    for (int32_t y = 0; y < image->height; ++y) {
        const bool same = y >= image->height - footer ? sameAs(y, endOffset + y) : sameAs(y, y);
        if (!same) ++out.wrongRows;
    }
    return out;
}

std::string kindsText(const std::vector<int64_t>& kinds) {
    std::string s;
    for (int64_t k : kinds) s += std::to_string(k);
    return s;
}

TEST(RealPages, EveryStitchedRowIsThePageRowAtItsHeight) {
    int32_t recordings = 0;
    for (const fs::path& root : recordingDirectories()) {
        if (!fs::is_directory(root)) continue;
        ++recordings;
        for (const auto& page : fs::directory_iterator(root)) {
            auto truth = decodeWithLibpng(page.path() / "truth.png");
            ASSERT_TRUE(truth) << page.path();
            for (const auto& scenario : fs::directory_iterator(page.path())) {
                if (!scenario.is_directory()) continue;
                for (int64_t hint : {0, 2}) {
                    Outcome o = stitchScenario(scenario.path(), *truth, hint);
                    const std::string name = page.path().filename().string() + "/" +
                                             scenario.path().filename().string() + " hint " +
                                             std::to_string(hint);
                    std::printf(
                        "%-28s %4dx%-5d of %5d rows, %d wrong, %d wrong at the end, crop %d, kinds %s\n",
                        name.c_str(), o.width, o.height, o.truthHeight, o.wrongRows, o.wrongTailRows,
                        int32_t(truth->width) - o.width, kindsText(o.kinds).c_str());
                    EXPECT_EQ(o.wrongRows, 0) << name;
                    EXPECT_EQ(o.wrongTailRows, 0)
                        << name << ": the last " << o.tailRows << " rows against the last placed frame's";
                    // Wheel steps of three to five clicks leave a third of the window or more
                    // shared: everything down to the last frame's view is stitched (the whole page
                    // when the recording reaches its end). Page Down may be refused. The scroll bar
                    // is cropped whole once it has been seen moving often enough, or not at all.
                    const std::string kind = scenario.path().filename().string();
                    if (kind.starts_with("wheel") || kind.starts_with("reverse")) {
                        EXPECT_GT(o.lastFrameEnd, 0) << name << ": the last frame is not on the page";
                        EXPECT_EQ(o.height, o.lastFrameEnd) << name;
                    }
                    EXPECT_TRUE(o.width == int32_t(truth->width) || o.width == o.frameWidth)
                        << name << ": crop";
                }
            }
        }
    }
    if (recordings == 0) GTEST_SKIP() << "no recordings";
}

}  // namespace
}  // namespace tarnix::stitch
