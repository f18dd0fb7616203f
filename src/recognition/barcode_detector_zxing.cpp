/*
 * Turns an image into normalised QR observations: detect flattens it to a luminance buffer, gives
 * ZXing a view of that buffer, then converts each valid result through payloadText and
 * normalisedBox. Other symbologies, images that cannot be flattened and exceptions during the
 * reading end in `requestFailed`, whereas an image without codes gives an empty list. The buffer
 * has to outlive the view, since the view does not own the pixels.
 */
#include "recognition/barcode_detector_zxing.h"

#include <algorithm>
#include <exception>

// Text as UTF-8 rather than std::wstring.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "recognition/flattened_image.h"

namespace tarnix {

namespace {

// Codes whose content ZXing could not identify as text have no payload string.
std::optional<std::string> payloadText(const ZXing::Result& result) {
    switch (result.contentType()) {
        case ZXing::ContentType::Text:
        case ZXing::ContentType::GS1:
        case ZXing::ContentType::ISO15434:
            return result.text();
        case ZXing::ContentType::Binary:
        case ZXing::ContentType::Mixed:
        case ZXing::ContentType::UnknownECI:
            return std::nullopt;
    }
    // A content type outside the listed cases also counts as unreadable.
    return std::nullopt;
}

// ZXing reports the code's corners in pixels from the top left; the box is their extent,
// normalised, with the origin moved to the lower left.
platform::Rect normalisedBox(const ZXing::Position& position, int width, int height) {
    int minX = position[0].x, maxX = position[0].x, minY = position[0].y, maxY = position[0].y;
    for (const auto& p : position) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double w = width, h = height;
    // Corners are whole pixels and the last one belongs to the code, hence the + 1. In a 100 by 50
    // image, corners spanning x 10 to 29 and y 5 to 24 give x 0.1, y 1 - 25/50 = 0.5, width 0.2
    // and height 0.4.
    return {minX / w, 1.0 - (maxY + 1) / h, (maxX + 1 - minX) / w, (maxY + 1 - minY) / h};
}

}  // namespace

std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> BarcodeDetectorZXing::detect(
    const platform::Image& image, BarcodeSymbology symbology) {
    if (symbology != BarcodeSymbology::qr) return std::unexpected(QRCodeRecognitionError::requestFailed);
    auto luminance = flattenedLuminance(image, options_.maximumPixels);
    if (!luminance) return std::unexpected(QRCodeRecognitionError::requestFailed);
    const int width = image.pixelWidth(), height = image.pixelHeight();
    try {
        ZXing::ImageView view(luminance->data(), width, height, ZXing::ImageFormat::Lum);
        auto hints = ZXing::DecodeHints()
                         .setFormats(ZXing::BarcodeFormat::QRCode)
                         .setTryHarder(true)
                         .setTryRotate(true)
                         .setTryDownscale(true);
        std::vector<BarcodeObservation> observations;
        for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid()) continue;
            observations.push_back({result.format() == ZXing::BarcodeFormat::QRCode ? BarcodeSymbology::qr
                                                                                    : BarcodeSymbology::other,
                                    payloadText(result), normalisedBox(result.position(), width, height)});
        }
        return observations;
    } catch (const std::exception&) {
        // Observations gathered before the exception are dropped: the caller gets the full list or
        // an error.
        return std::unexpected(QRCodeRecognitionError::requestFailed);
    }
}

}  // namespace tarnix
