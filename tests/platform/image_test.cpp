#include "platform/drawing/image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QColor>
#include <QPainter>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/drawing/large_mapping.h"
#include "platform/drawing/pixel_rows.h"

namespace tarnix::platform {
namespace {

// A small image whose every pixel is distinct: r = x * 16, g = y * 16, b = 7, opaque.
Image gradient(int width, int height) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.insert(bytes.end(), {uint8_t(x * 16), uint8_t(y * 16), 7, 255});
        }
    }
    return Image::fromRGBA(bytes, width, height, width * 4).value();
}

TEST(Image, CreateGivesATransparentBitmapAndRejectsBadSizes) {
    auto image = Image::create(3, 2, Size(1.5, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->pointSize(), Size(1.5, 1));
    EXPECT_DOUBLE_EQ(image->scaleX(), 2);
    EXPECT_DOUBLE_EQ(image->scaleY(), 2);
    EXPECT_EQ(image->pixel(2, 1), RGBA8{});
    EXPECT_EQ(image->qimage().format(), QImage::Format_RGBA8888_Premultiplied);

    EXPECT_EQ(Image::create(0, 5).error(), ImageError::invalidSize);
    EXPECT_EQ(Image::create(5, -1).error(), ImageError::invalidSize);
    EXPECT_EQ(Image::create(1 << 30, 1 << 30).error(), ImageError::tooLarge);
    EXPECT_STRNE(describe(ImageError::tooLarge), "");
}

TEST(Image, FromRGBAKeepsRowZeroAtTheTopAndHonoursRowPadding) {
    // Two rows of two pixels, each row padded to 12 bytes.
    const std::vector<uint8_t> bytes = {1,    2,    3, 255, 4, 5,   6,  255, 0xEE, 0xEE,
                                        0xEE, 0xEE, 7, 8,   9, 255, 10, 11,  12,   128};
    auto image = Image::fromRGBA(bytes, 2, 2, 12);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), (RGBA8{1, 2, 3, 255}));
    EXPECT_EQ(image->pixel(1, 0), (RGBA8{4, 5, 6, 255}));
    EXPECT_EQ(image->pixel(0, 1), (RGBA8{7, 8, 9, 255}));
    EXPECT_EQ(image->pixel(1, 1), (RGBA8{10, 11, 12, 128}));
    EXPECT_EQ(image->constRow(1)[0], 7);
    EXPECT_EQ(image->pixel(2, 0), RGBA8{});  // outside

    EXPECT_EQ(Image::fromRGBA(bytes, 2, 2, 7).error(), ImageError::invalidSize);  // row too short
    EXPECT_EQ(Image::fromRGBA({bytes.data(), 19}, 2, 2, 12).error(),
              ImageError::invalidSize);  // data too short
    EXPECT_EQ(Image::fromRGBA(bytes, 1 << 30, 1 << 30, 1 << 30).error(), ImageError::tooLarge);
}

TEST(Image, CropCopiesTheRightPixelsAndScalesThePointSize) {
    const Image source = gradient(6, 5).withPointSize(Size(3, 2.5));
    auto crop = source.cropped({2, 1, 3, 2});
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 3);
    EXPECT_EQ(crop->pixelHeight(), 2);
    EXPECT_EQ(crop->pointSize(), Size(1.5, 1));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(crop->pixel(x, y), source.pixel(x + 2, y + 1)) << x << "," << y;
        }
    }
    EXPECT_EQ(crop->pixel(0, 0), (RGBA8{32, 16, 7, 255}));
    EXPECT_FALSE(crop->isSameImage(source));
}

TEST(Image, CropRejectsRectanglesOutsideTheImage) {
    const Image source = gradient(4, 4);
    using Crop = std::expected<Image, ImageError> (Image::*)(PixelRect) const;
    for (const Crop crop : {&Image::cropped, &Image::croppedView}) {
        const PixelRect outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {3, 0, 2, 2}, {0, 3, 1, 2}, {0, 0, 5, 1}};
        for (const auto& r : outside)
            EXPECT_EQ((source.*crop)(r).error(), ImageError::outOfBounds) << r.x << "," << r.y;
        EXPECT_EQ((source.*crop)({0, 0, 0, 2}).error(), ImageError::invalidSize);
        EXPECT_EQ((source.*crop)({2147483647, 0, 1, 1}).error(), ImageError::outOfBounds);  // no overflow
        EXPECT_TRUE((source.*crop)({0, 0, 4, 4}));
        EXPECT_EQ((Image().*crop)({0, 0, 1, 1}).error(), ImageError::outOfBounds);
    }
}

// A view holds the crop's pixels without copying them, and neither side's writes reach the
// other; it outlives the image it was cut from.
TEST(Image, CroppedViewSharesPixelsUntilEitherSideWrites) {
    std::optional<Image> source = gradient(6, 5).withPointSize(Size(3, 2.5));
    const Image copy = source->cropped({2, 1, 3, 2}).value();
    auto view = source->croppedView({2, 1, 3, 2});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pointSize(), Size(1.5, 1));
    EXPECT_EQ(view->constRow(0), source->constRow(1) + 2 * 4);  // the source's own storage
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(view->pixel(x, y), copy.pixel(x, y)) << x << "," << y;

    source->mutableQImage().setPixelColor(2, 1, Qt::red);
    EXPECT_EQ(view->pixel(0, 0), copy.pixel(0, 0));
    Image written = *view;
    written.mutableQImage().setPixelColor(1, 1, Qt::blue);
    EXPECT_EQ(view->pixel(1, 1), copy.pixel(1, 1));
    EXPECT_EQ(source->pixel(3, 2), gradient(6, 5).pixel(3, 2));

    source.reset();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(view->pixel(x, y), copy.pixel(x, y)) << x << "," << y;
}

TEST(Image, CopiesShareStorageUntilWritten) {
    Image a = gradient(2, 2);
    Image b = a;
    EXPECT_TRUE(a.isSameImage(b));
    b.mutableQImage().setPixelColor(0, 0, Qt::red);
    EXPECT_FALSE(a.isSameImage(b));
    EXPECT_EQ(a.pixel(0, 0), (RGBA8{0, 0, 7, 255}));
}

TEST(Image, PngRoundTripIsExact) {
    // Opaque, fully transparent and translucent premultiplied pixels.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        const uint8_t alpha = uint8_t(i);
        const auto premultiply = [&](int v) { return uint8_t((v * alpha + 127) / 255); };
        bytes.insert(bytes.end(), {premultiply(255 - i), premultiply(i), premultiply(i / 2), alpha});
    }
    const Image source = Image::fromRGBA(bytes, 16, 16, 64).value();
    auto png = source.pngData();
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 4),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));

    auto decoded = Image::fromPngData(*png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixelWidth(), 16);
    ASSERT_EQ(decoded->pixelHeight(), 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) EXPECT_EQ(decoded->pixel(x, y), source.pixel(x, y)) << x << "," << y;
    }
}

TEST(Image, DecodingRejectsGarbageAndConvertsOtherFormats) {
    const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_EQ(Image::fromPngData(garbage).error(), ImageError::decodeFailed);
    EXPECT_EQ(Image::fromPngData({}).error(), ImageError::decodeFailed);
    EXPECT_EQ(Image().pngData().error(), ImageError::encodeFailed);

    QImage rgb(2, 1, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(10, 20, 30));
    rgb.setPixel(1, 0, qRgb(40, 50, 60));
    const Image wrapped(rgb);
    EXPECT_EQ(wrapped.qimage().format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(wrapped.pixel(1, 0), (RGBA8{40, 50, 60, 255}));
    EXPECT_EQ(wrapped.pointSize(), Size(2, 1));
}

// The overlay's own conversion and dimming veil give what the painter gives, pixel for pixel
// within one step of rounding, for opaque and translucent pixels, on a picture large enough
// to be split among threads.
TEST(DisplayImage, ConversionAndVeilMatchThePainter) {
    const int width = 700, height = 600;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t a = uint8_t((x + y) % 3 == 0 ? 255 : (x * 7 + y) % 256);
            bytes.insert(bytes.end(), {uint8_t(x % 256 * a / 255), uint8_t(y % 256 * a / 255),
                                       uint8_t((x ^ y) % 256 * a / 255), a});
        }
    const Image image = Image::fromRGBA(bytes, width, height, width * 4).value();
    const DisplayImage display(image);
    const QImage expected = image.qimage().convertToFormat(DisplayImage::displayFormat());
    ASSERT_EQ(display.qimage().format(), DisplayImage::displayFormat());
    ASSERT_EQ(display.qimage(), expected);

    QImage painted = expected.copy();
    QPainter painter(&painted);
    painter.fillRect(painted.rect(), QColor(0, 0, 0, 102));
    painter.end();
    const QImage veiled = display.veiled(0.4).qimage();
    ASSERT_EQ(veiled.size(), painted.size());
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(veiled.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(painted.constScanLine(y));
        for (int x = 0; x < width; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF)));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(display.veiled(0.4).pointSize(), image.pointSize());

    // The one-pass veil and the worker thread's conversion are exactly the separate steps.
    const Image scaled = image.withPointSize(Size(350, 300));
    const DisplayImage dimmed = DisplayImage::veiled(scaled, 0.4);
    EXPECT_EQ(dimmed.qimage(), veiled);
    EXPECT_EQ(dimmed.pointSize(), Size(350, 300));
    const DisplayImage background = DisplayImage::convertingInBackground(scaled);
    const DisplayImage sharing = background;  // copies made before the pixels arrive share them
    EXPECT_EQ(background.pointSize(), Size(350, 300));
    EXPECT_EQ(sharing.qimage(), display.qimage());
    EXPECT_EQ(background.pixelSize(), Size(700, 600));
    EXPECT_EQ(background.qimage().cacheKey(), sharing.qimage().cacheKey());
    auto [veiledLater, plainLater] = DisplayImage::veiledAndPlainInBackground(scaled, 0.4);
    EXPECT_EQ(veiledLater.pointSize(), Size(350, 300));
    EXPECT_EQ(plainLater.pointSize(), Size(350, 300));
    EXPECT_EQ(veiledLater.qimage(), veiled);
    EXPECT_EQ(plainLater.qimage(), display.qimage());
}

// A part converted again gives, inside it, what a whole conversion of the new image gives,
// keeps the old pixels outside it, and never changes a copy that shares the old pixels.
TEST(DisplayImage, ConvertAgainChangesOnlyThePartAndNoSharedCopy) {
    const auto make = [](uint8_t shade) {
        QImage q(40, 30, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) q.setPixel(x, y, qRgba(shade, uint8_t(x * 6), uint8_t(y * 8), 255));
        return Image(q);
    };
    const Image before = make(10), after = make(200);
    DisplayImage display(before);
    const DisplayImage held = display;  // a view still showing the old picture
    const PixelRect part{5, 7, 20, 10};
    ASSERT_TRUE(display.convertAgain(after, part));
    const QImage whole = DisplayImage(after).qimage(), old = DisplayImage(before).qimage();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 7 && y < 17;
            ASSERT_EQ(display.qimage().pixel(x, y), (inside ? whole : old).pixel(x, y)) << x << "," << y;
        }
    EXPECT_EQ(held.qimage(), old);
    EXPECT_TRUE(display.convertAgain(after, PixelRect{-10, -10, 100, 100}));  // clipped to the picture
    EXPECT_EQ(display.qimage(), whole);
    EXPECT_FALSE(
        display.convertAgain(make(1).withPointSize(Size(20, 15)).cropped({0, 0, 20, 15}).value(), part));
}

// Desktop-sized buffers come from their own mapping: writable, row by row where expected,
// shared and detached like any QImage, and of the ordinary allocator below the threshold.
TEST(DisplayImage, LargeImageBuffers) {
    QImage large = newLargeImage(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.bytesPerLine(), 2560 * 4);
    large.fill(0xFF102030u);
    reinterpret_cast<uint32_t*>(large.scanLine(1439))[2559] = 0xFF405060u;
    QImage copy = large;
    reinterpret_cast<uint32_t*>(copy.scanLine(0))[0] = 0xFF000000u;  // detaches the copy
    EXPECT_EQ(large.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(copy.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(copy.pixel(2559, 1439), 0xFF405060u);

    EXPECT_FALSE(newLargeImage(16, 16, QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(newLargeImage(0, 16, QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(newLargeImage(1 << 20, 1 << 20, QImage::Format_ARGB32).isNull());
}

// The row forms of the pixel conversions give exactly their one-pixel forms, for runs of every
// length round the vector step, any veil alpha, opaque and translucent premultiplied pixels.
TEST(PixelRows, RowsMatchTheOnePixelForms) {
    namespace pr = pixel_rows;
    static_assert(pr::swapRedBlue(0x11223344u) == 0x11443322u);
    static_assert(pr::veil(0xFFFFFFFFu, 255) == 0xFF000000u);
    static_assert(pr::veil(0x80402010u, 0) == 0x80402010u);
    static_assert(pr::veil(0x00000000u, 102) == 0x66000000u);
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 4099; ++i) {
        const uint32_t a = i % 5 == 0 ? 255 : (i * 37) % 256;
        pixels.push_back(a << 24 | (i * 13) % (a + 1) << 16 | (i * 7) % (a + 1) << 8 | (i * 3) % (a + 1));
    }
    for (int count : {0, 1, 3, 4, 5, 7, 8, 9, 4099}) {
        for (uint32_t alpha : {0u, 1u, 102u, 128u, 254u, 255u}) {
            for (bool swap : {false, true}) {
                std::vector<uint32_t> out(size_t(count) + 1, 0xDEADBEEFu);
                pr::veil(pixels.data(), out.data(), count, alpha, swap);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], pr::veil(swap ? pr::swapRedBlue(pixels[i]) : pixels[i], alpha))
                        << "count " << count << " alpha " << alpha << " pixel " << i;
                EXPECT_EQ(out[size_t(count)], 0xDEADBEEFu) << "written past the run";
            }
        }
        std::vector<uint32_t> out(size_t(count) + 1, 0xDEADBEEFu);
        pr::swapRedBlue(pixels.data(), out.data(), count, 0xFF000000u);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[i], pr::swapRedBlue(pixels[i] | 0xFF000000u));
        EXPECT_EQ(out[size_t(count)], 0xDEADBEEFu);
    }
}

// Whether every page of an image's pixels is in memory (a fresh mapping has none).
bool pagesPresent(const QImage& image) {
    const long page = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<uintptr_t>(image.constBits()) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(image.constBits()) + size_t(image.sizeInBytes());
    std::vector<unsigned char> present((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, present.data()) != 0) return false;
    return std::ranges::all_of(present, [](unsigned char p) { return (p & 1) != 0; });
}

// The reserve's buffers are made on a worker thread: the first picture with present pages.
QImage reservedPicture(int width, int height) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        QImage image = newLargeImage(width, height, DisplayImage::displayFormat());
        if (pagesPresent(image)) return image;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return QImage();
}

// Pictures of the reserved size come with their pages present, the reserve's buffers going
// round as their pictures are freed; beyond the reserve, for other sizes and once the reserve
// is dropped, pictures get fresh memory, and one beyond the reserve of its size is not kept.
TEST(DisplayImage, ReservedLargeImageBuffers) {
    LargeMappings::shared().releaseKept();  // the earlier tests' pictures
    reserveLargeImages(2560, 1440, 2);
    QImage first = reservedPicture(2560, 1440);
    ASSERT_FALSE(first.isNull());
    first.fill(0xFF102030u);
    QImage second = reservedPicture(2560, 1440);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.constBits(), first.constBits());
    QImage third = newLargeImage(2560, 1440, DisplayImage::displayFormat());
    third.fill(0u);
    const uchar* bits = first.constBits();
    first = QImage();  // goes back to the reserve
    QImage again = newLargeImage(2560, 1440, DisplayImage::displayFormat());
    EXPECT_EQ(again.constBits(), bits);
    EXPECT_TRUE(pagesPresent(again));
    third = QImage();  // not one of the reserve's
    EXPECT_FALSE(pagesPresent(newLargeImage(2560, 1440, DisplayImage::displayFormat())));
    EXPECT_FALSE(pagesPresent(newLargeImage(1920, 1080, DisplayImage::displayFormat())));

    reserveLargeImages(2560, 1440, 0);
    again = QImage();
    second = QImage();
    EXPECT_FALSE(pagesPresent(newLargeImage(2560, 1440, DisplayImage::displayFormat())));
}

}  // namespace
}  // namespace tarnix::platform
