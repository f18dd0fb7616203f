#pragma once
// The recognition engines (Tesseract with Leptonica and OpenMP, ZXing) live in the module
// tarnix-recognition (platform/core/loadable_module.h), loaded when a recognition first needs them:
// their forty-odd libraries would otherwise be loaded at every launch. The module exports one
// C function that gives this table.

#include <memory>

#include "recognition/barcode_detector.h"
#include "recognition/text_recognizer.h"

namespace tarnix {

struct RecognitionEnginesModule {
    std::unique_ptr<TextRecognizer> (*makeTextRecognizer)();
    std::unique_ptr<BarcodeDetector> (*makeBarcodeDetector)();
};

inline constexpr const char* kRecognitionEnginesModuleName = "tarnix-recognition";
inline constexpr const char* kRecognitionEnginesModuleSymbol = "tarnix_recognition_engines_module";

}  // namespace tarnix

extern "C" const tarnix::RecognitionEnginesModule* tarnix_recognition_engines_module();
