/*
 * Checks the way from platform images to stitcher frames and back. Platform images are RGBA with
 * the top row first, while frames are BGRA with the bottom row first. Synthetic documents supply
 * the pixels, so stitched results can be compared byte for byte with the rows they were cut from.
 * A bridge needs one appended image before it accepts a rebase, and the rebase must keep that
 * image's scale.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "stitch/bridge/scroll_capture_image_bridge.h"
#include "stitch/png_test_support.h"
#include "stitch/stitch_test_support.h"

namespace tarnix::stitch {
namespace {

using namespace tarnix::stitch::testing;
using E = ScrollCaptureBridgeError;

// A platform image (RGBA, top row first) of document rows [top, top + height).
platform::Image imageOf(const Document& doc, int32_t top, int32_t height, double scale = 1.0) {
    QImage q(doc.width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = doc.row(top + y);
        uint8_t* d = q.scanLine(y);
        for (int32_t x = 0; x < doc.width; ++x) {
            // Document pixels are BGRA, so bytes 0 and 2 trade places while green and alpha stay
            // put.
            d[x * 4] = s[x * 4 + 2], d[x * 4 + 1] = s[x * 4 + 1], d[x * 4 + 2] = s[x * 4],
                  d[x * 4 + 3] = s[x * 4 + 3];
        }
    }
    // The scale is carried only by the point size: 180 by 240 pixels at scale 2 become 90 by 120
    // points.
    return platform::Image(std::move(q), platform::Size(doc.width / scale, height / scale));
}

// Applies the same channel swap as imageOf while comparing. The loops run over the image's own
// size, so a shorter image can match as well, and the expected height has to be checked
// separately.
bool sameRGBA(const platform::Image& image, const Document& doc, int32_t top) {
    for (int32_t y = 0; y < image.pixelHeight(); ++y) {
        const uint8_t* s = doc.row(top + y);
        const uint8_t* d = image.constRow(y);
        for (int32_t x = 0; x < image.pixelWidth(); ++x) {
            if (d[x * 4] != s[x * 4 + 2] || d[x * 4 + 1] != s[x * 4 + 1] || d[x * 4 + 2] != s[x * 4] ||
                d[x * 4 + 3] != s[x * 4 + 3]) {
                return false;
            }
        }
    }
    return true;
}

TEST(NormalizeImage, ScaleComesFromPixelsPerPoint) {
    QImage q200(200, 100, QImage::Format_RGBA8888_Premultiplied);
    q200.fill(Qt::white);
    // Both axes agree: 200 / 100 and 100 / 50 give 2 pixels per point.
    auto two = normalizeImage(platform::Image(q200, platform::Size(100, 50)));
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->scale, 2.0);
    EXPECT_EQ(two->frame->width, 200);
    QImage q203(203, 100, QImage::Format_RGBA8888_Premultiplied);
    q203.fill(Qt::white);
    // The width now gives 2.03 pixels per point and the height still 2, so no single scale fits.
    EXPECT_EQ(normalizeImage(platform::Image(q203, platform::Size(100, 50))).error(), E::invalidImageScale);
    EXPECT_EQ(normalizeImage(platform::Image(q200, platform::Size(0, 50))).error(), E::invalidImageSize);
    EXPECT_EQ(normalizeImage(platform::Image()).error(), E::invalidImageSize);
    // An empty image fails on its size first. Giving it a valid point size gets it past that
    // check, and only then is the lack of pixels reported.
    EXPECT_EQ(normalizeImage(platform::Image().withPointSize(platform::Size(10, 10))).error(),
              E::noReadablePixels);
}

TEST(NormalizeImage, FlipsRowsAndSwapsChannels) {
    QImage q(2, 2, QImage::Format_RGBA8888_Premultiplied);
    // The colour bytes within each visible pixel differ, so a missed row flip or channel swap
    // changes the result.
    const uint8_t top[8] = {10, 20, 30, 255, 1, 2, 3, 4};
    const uint8_t bottom[8] = {50, 60, 70, 255, 0, 0, 0, 0};
    std::memcpy(q.scanLine(0), top, 8);
    std::memcpy(q.scanLine(1), bottom, 8);
    auto frame = normalizeImage(platform::Image(q));
    ASSERT_TRUE(frame.has_value());
    const uint8_t* row0 = frame->frame->row(0);  // the picture's bottom row
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 4), (std::vector<uint8_t>{70, 60, 50, 255}));
    const uint8_t* row1 = frame->frame->row(1);
    // The second pixel goes from {1, 2, 3, 4} to {3, 2, 1, 4}: its low alpha does not rescale the
    // colours, as they are already premultiplied.
    EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 8), (std::vector<uint8_t>{30, 20, 10, 255, 3, 2, 1, 4}));
}

TEST(ScrollCaptureImageBridge, StitchesPlatformImagesIntoAFileBackedFinalImage) {
    Document doc = makeTextDocument(180, 1000, 27, true);
    auto bridge = ScrollCaptureImageBridge::create(128ull << 20, {testTemporaryDirectory(), {}});
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(ScrollCaptureImageBridge::create(0), nullptr);
    // Steps of 90, 110 and 110 rows are smaller than the 240-row images, so neighbours share 150
    // or 130 rows to match on.
    for (int32_t top : {0, 90, 200, 310}) {
        auto update = bridge->appendImage(imageOf(doc, top, 240, 2.0), 0, 0.0);
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(update->kind, top == 0 ? 0 : 1);
    }
    auto image = bridge->finalImage();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth(), 180);
    // The last image starts at row 310 and is 240 rows tall, so the result ends at row 550.
    EXPECT_EQ(image->pixelHeight(), 550);
    EXPECT_EQ(image->pointSize(), platform::Size(90, 275));
    EXPECT_TRUE(sameRGBA(*image, doc, 0));

    // The limit of 1000 is above the 550 rows available, so the preview is not scaled down and can
    // be compared exactly.
    auto preview = bridge->previewImageWithMaximumHeight(1000);
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(sameRGBA(*preview, doc, 0));
    EXPECT_EQ(preview->pointSize(), platform::Size(90, 275));
    EXPECT_EQ(bridge->previewImageWithMaximumWidth(0).error(), E::invalidPreviewWidth);

    const auto destination = testTemporaryDirectory() / "adapter.png";
    ASSERT_TRUE(bridge->writePNG(destination).has_value());
    auto decoded = decodeWithLibpng(destination);
    ASSERT_TRUE(decoded.has_value());
    // One comparison over the whole buffer needs image rows without padding between them; a row
    // here is 180 * 4 = 720 bytes.
    EXPECT_EQ(0, std::memcmp(decoded->rgba.data(), image->constBits(), decoded->rgba.size()));
}

TEST(ScrollCaptureImageBridge, RebaseNeedsAnImageAndTheSameScale) {
    Document doc = makeTextDocument(180, 600, 27, true);
    auto bridge = ScrollCaptureImageBridge::create(128ull << 20, {testTemporaryDirectory(), {}});
    EXPECT_EQ(bridge->rebaseImage(imageOf(doc, 0, 240)).error(), E::appendBeforeRebase);
    ASSERT_EQ(bridge->appendImage(imageOf(doc, 0, 240, 2.0))->kind, 0);
    // The pixels are the same as those appended, so the different scale alone causes the refusal.
    EXPECT_EQ(bridge->rebaseImage(imageOf(doc, 0, 240, 1.0)).error(), E::rebaseScaleChanged);
    // The refused rebase leaves the bridge usable, and an image 10 rows further down at the
    // original scale is accepted.
    EXPECT_EQ(bridge->rebaseImage(imageOf(doc, 10, 240, 2.0)).value(), true);
}

TEST(SnapshotExportBridge, ReturnsItsArgument) {
    QImage q(3, 3, QImage::Format_RGBA8888_Premultiplied);
    q.fill(Qt::red);
    platform::Image image(q);
    // The export is called on the class itself, so it needs no bridge and no earlier append.
    EXPECT_TRUE(SnapshotExportBridge::exportImage(image).isSameImage(image));
}

}  // namespace
}  // namespace tarnix::stitch
