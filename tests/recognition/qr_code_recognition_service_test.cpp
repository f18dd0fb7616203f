/*
 * Checks the choice of one QR code from a picture on two levels. A fake detector with a fixed
 * answer drives the service through a table of choices: filtering, trimming, area, nearness to the
 * centre, detector order. Then codes drawn with ZXing's writer go through the real detector, which
 * covers box coordinates, binary payloads, size limits and transparency. Results have two layers:
 * an error means detection failed, while a success without a candidate means no usable code was
 * found, so the tests check the outer layer before they look inside.
 */
#include "recognition/qr_code_recognition_service.h"

#include <gtest/gtest.h>

// Has to stand above the ZXing includes, since a macro affects only the headers read after it.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

#include "recognition/barcode_detector_zxing.h"

namespace tarnix {
namespace {

// Gives the same answer to every call and ignores both arguments. The tests can therefore pass an
// empty image, and observations of another symbology reach the service, which has to filter them
// itself.
class FakeBarcodeDetector final : public BarcodeDetector {
  public:
    explicit FakeBarcodeDetector(
        std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> answer)
        : answer_(std::move(answer)) {}
    std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> detect(const platform::Image&,
                                                                                  BarcodeSymbology) override {
        return answer_;
    }

  private:
    std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> answer_;
};

// A payload of nullopt stands for a code that was detected but whose content is not text.
BarcodeObservation qr(std::optional<std::string> payload, platform::Rect box) {
    return {BarcodeSymbology::qr, std::move(payload), box};
}

struct ChoiceCase {
    const char* name;
    std::vector<BarcodeObservation> observations;
    // Empty means that the call succeeds and finds nothing to offer; a failure is tested
    // separately.
    std::optional<QRCodeCandidate> expected;
};

class QRCodeChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(QRCodeChoiceTest, Chooses) {
    QRCodeRecognitionService service(std::make_shared<FakeBarcodeDetector>(GetParam().observations));
    auto result = service.recognizeQRCode(platform::Image());
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, GetParam().expected);
}

// The areas are 0.01 for small and 0.04 for large.
const platform::Rect small(0.0, 0.0, 0.1, 0.1), large(0.8, 0.8, 0.2, 0.2);
// Equal areas of 0.01, so distance decides: the centres are (0.45, 0.5) and (0.05, 0.95), about
// 0.05 and 0.64 from the middle of the picture.
const platform::Rect nearCentre(0.4, 0.45, 0.1, 0.1), farFromCentre(0.0, 0.9, 0.1, 0.1);

// In the rows about size and distance the winner is listed second, so detector order cannot
// explain the result. In the rows about ignored codes the unusable one has the larger box: it must
// be dropped before areas are compared, or it would win and leave nothing. The last argument makes
// the row name part of the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, QRCodeChoiceTest,
    testing::Values(
        ChoiceCase{"NoneGivesNothing", {}, std::nullopt},
        ChoiceCase{"LargerAreaWinsWhereverItLies",
                   {qr("small", small), qr("large", large)},
                   QRCodeCandidate{"large", large}},
        ChoiceCase{"EqualAreaNearerCentreWins",
                   {qr("far", farFromCentre), qr("near", nearCentre)},
                   QRCodeCandidate{"near", nearCentre}},
        ChoiceCase{"FullTieKeepsDetectorOrder",
                   {qr("first", small), qr("second", small)},
                   QRCodeCandidate{"first", small}},
        ChoiceCase{"BlankPayloadIgnored", {qr(" \n\t ", large), qr("x", small)}, QRCodeCandidate{"x", small}},
        ChoiceCase{"OnlyBlankGivesNothing", {qr("  \r\n", large)}, std::nullopt},
        ChoiceCase{"TrimmedKeepingInnerBreaks",
                   {qr("\n  two\nlines  here \r\n", small)},
                   QRCodeCandidate{"two\nlines  here", small}},
        ChoiceCase{"BinaryPayloadIgnored",
                   {qr(std::nullopt, large), qr("text", small)},
                   QRCodeCandidate{"text", small}},
        ChoiceCase{"OtherSymbologyIgnored",
                   {BarcodeObservation{BarcodeSymbology::other, "ean", large}, qr("qr", small)},
                   QRCodeCandidate{"qr", small}}),
    [](const auto& row) { return std::string(row.param.name); });

// The detector's error comes through as an error and is not turned into "no code".
TEST(QRCodeRecognitionService, DetectorFailureIsRequestFailed) {
    QRCodeRecognitionService service(
        std::make_shared<FakeBarcodeDetector>(std::unexpected(QRCodeRecognitionError::requestFailed)));
    auto result = service.recognizeQRCode(platform::Image());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), QRCodeRecognitionError::requestFailed);
    EXPECT_STREQ(describe(result.error()), "QR code recognition failed.");
    EXPECT_STREQ(describe(QRCodeRecognitionError::imageConversionFailed),
                 "Unable to read image data for QR code recognition.");
}

// Real codes, drawn from ZXing's writer onto a white image at a module size of `scale`.
struct DrawnCode {
    std::string payload;
    // The top-left pixel of the code itself, counted from the top-left corner of the image. No
    // quiet zone is included, so the caller leaves white space around it.
    int x = 0;
    int y = 0;
    int scale = 4;
    // BINARY is for payloads whose bytes are not text.
    ZXing::CharacterSet encoding = ZXing::CharacterSet::UTF8;
};

platform::Image drawnCodes(int width, int height, const std::vector<DrawnCode>& codes) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto& code : codes) {
        // With no margin and a requested size of 0 by 0 the matrix has one cell per module, and
        // cell (0, 0) is the corner of the code. At x = 20 and scale 4, the first module fills
        // pixels 20 to 23.
        auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setEncoding(code.encoding)
                          .setMargin(0)
                          .encode(code.payload, 0, 0);
        for (int my = 0; my < matrix.height(); ++my)
            for (int mx = 0; mx < matrix.width(); ++mx)
                if (matrix.get(mx, my))
                    painter.fillRect(code.x + mx * code.scale, code.y + my * code.scale, code.scale,
                                     code.scale, Qt::black);
    }
    painter.end();
    return platform::Image(image);
}

QRCodeRecognitionService zxingService(BarcodeDetectorZXing::Options options = {}) {
    return QRCodeRecognitionService(std::make_shared<BarcodeDetectorZXing>(options));
}

TEST(QRCodeRecognitionZXing, ReadsACodeWithItsBoxInLowerLeftCoordinates) {
    // A code in the top-left quarter of the image.
    auto service = zxingService();
    auto result = service.recognizeQRCode(drawnCodes(400, 400, {{"https://example.com/a?b=c", 20, 20, 4}}));
    ASSERT_TRUE(result);
    // The first check rules out an error, this one an empty result; both are needed before the
    // payload is read.
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->payload, "https://example.com/a?b=c");
    const auto& box = (*result)->boundingBox;
    // The tolerance of 0.02 is 8 pixels of 400, or two modules. The image row 20 from the top
    // becomes 1 - 0.05 = 0.95 because y is measured from the bottom.
    EXPECT_NEAR(box.minX(), 20.0 / 400, 0.02);
    EXPECT_NEAR(box.maxY(), 1.0 - 20.0 / 400, 0.02);
    EXPECT_LT(box.maxX(), 0.5);
    EXPECT_GT(box.minY(), 0.5);
}

// Modules of 6 pixels against 3 give the second code the larger box. Its payload is drawn with
// blanks around it, which the service removes.
TEST(QRCodeRecognitionZXing, LargerOfTwoCodesWinsAndPayloadIsTrimmed) {
    auto service = zxingService();
    auto image = drawnCodes(600, 400, {{"small one", 20, 20, 3}, {"  large one\n", 300, 150, 6}});
    auto result = service.recognizeQRCode(image);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->payload, "large one");
}

TEST(QRCodeRecognitionZXing, NoCodeBlankCodeOrBinaryCodeGiveNothing) {
    auto service = zxingService();
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    const std::string binary("\x00\x01\x02\xff\xfe\x80\x81\x90", 8);
    for (const auto& image : {drawnCodes(200, 200, {}), drawnCodes(300, 300, {{"   \n  ", 20, 20, 5}}),
                              drawnCodes(300, 300, {{binary, 20, 20, 5, ZXing::CharacterSet::BINARY}})}) {
        auto result = service.recognizeQRCode(image);
        ASSERT_TRUE(result);
        // The message is evaluated only if the check fails, that is, when there is a candidate to
        // dereference.
        EXPECT_FALSE(*result) << (*result)->payload;
    }
}

// Asks the detector directly. It reports the binary code with no payload, so the service's empty
// result for such a picture comes from dropping the observation and not from a code that went
// undetected.
TEST(QRCodeRecognitionZXing, BinaryCodeIsSeenWithoutPayload) {
    const std::string binary("\x00\x01\x02\xff\xfe\x80\x81\x90", 8);
    BarcodeDetectorZXing detector;
    auto observations = detector.detect(
        drawnCodes(300, 300, {{binary, 20, 20, 5, ZXing::CharacterSet::BINARY}}), BarcodeSymbology::qr);
    ASSERT_TRUE(observations);
    // Guards the calls to front() below, which are undefined on an empty vector.
    ASSERT_EQ(observations->size(), 1u);
    EXPECT_EQ(observations->front().symbology, BarcodeSymbology::qr);
    EXPECT_FALSE(observations->front().payload);
}

TEST(QRCodeRecognitionZXing, BadImagesEndCleanly) {
    // The low limit lets a small picture exceed it: 101 by 100 is 10,100 pixels.
    auto service = zxingService({.maximumPixels = 10'000});
    // No pixels: the detector cannot run.
    auto null = service.recognizeQRCode(platform::Image());
    ASSERT_FALSE(null);
    EXPECT_EQ(null.error(), QRCodeRecognitionError::requestFailed);
    // Beyond the pixel limit: refused before anything is allocated.
    auto huge = service.recognizeQRCode(drawnCodes(101, 100, {{"x", 0, 0, 2}}));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), QRCodeRecognitionError::requestFailed);
    // 20000 x 20000 under the default limit: refused without reading its (untouched) pixels.
    QImage hugeImage(20000, 20000, QImage::Format_RGBA8888_Premultiplied);
    // QImage is null when its memory cannot be allocated, here 1.6 GB at four bytes a pixel. A
    // null image fails with the same error, so without this check the test could pass without
    // reaching the limit.
    ASSERT_FALSE(hugeImage.isNull());
    auto refused = zxingService().recognizeQRCode(platform::Image(hugeImage));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QRCodeRecognitionError::requestFailed);
    // One pixel, and fully transparent (read as white paper): simply no code.
    QImage transparent(80, 80, QImage::Format_RGBA8888_Premultiplied);
    // 80 by 80 is 6,400 pixels, under this service's limit, so the picture is examined and not
    // refused.
    transparent.fill(Qt::transparent);
    QImage onePixel(1, 1, QImage::Format_RGBA8888_Premultiplied);
    onePixel.fill(Qt::black);
    for (const auto& image : {platform::Image(transparent), platform::Image(onePixel)}) {
        auto result = service.recognizeQRCode(image);
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
    }
}

TEST(QRCodeRecognitionZXing, CodeOnATransparentBackgroundIsRead) {
    // Black modules on transparent pixels: composited over white, the code is still there.
    auto drawn = drawnCodes(200, 200, {{"over glass", 20, 20, 4}}).qimage();
    QImage glass(200, 200, QImage::Format_RGBA8888_Premultiplied);
    // Transparent pixels have zero in their colour channels too. If alpha were ignored, the
    // background would be as black as the modules and no code could be seen.
    glass.fill(Qt::transparent);
    // Copies just the dark pixels, so the white between the modules stays transparent as well.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qRed(drawn.pixel(x, y)) < 128) glass.setPixelColor(x, y, Qt::black);
    auto service = zxingService();
    auto result = service.recognizeQRCode(platform::Image(glass));
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->payload, "over glass");
}

}  // namespace
}  // namespace tarnix
