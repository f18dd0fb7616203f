#pragma once
// The barcode detector on ZXing-cpp. Only QR codes are looked for.

#include <cstdint>

#include "recognition/barcode_detector.h"

namespace tarnix {

class BarcodeDetectorZXing final : public BarcodeDetector {
  public:
    struct Options {
        // Larger images are refused before any allocation.
        int64_t maximumPixels = 100'000'000;
    };

    BarcodeDetectorZXing() = default;
    explicit BarcodeDetectorZXing(Options options) : options_(options) {}

    std::expected<std::vector<BarcodeObservation>, QRCodeRecognitionError> detect(
        const platform::Image& image, BarcodeSymbology symbology) override;

  private:
    Options options_;
};

}  // namespace tarnix
