// The entry of the module tarnix-recognition (built only into the module, see CMakeLists.txt).
#include "recognition/recognition_engines_module.h"

#include "recognition/barcode_detector_zxing.h"
#include "recognition/text_recognizer_tesseract.h"

// Found at run time by its name as a string, so it needs C linkage (no mangling) and default
// visibility.
extern "C" __attribute__((visibility("default"))) const tarnix::RecognitionEnginesModule*
tarnix_recognition_engines_module() {
    // Static, so the returned pointer outlives the call; the lambdas capture nothing and therefore
    // convert to plain function pointers.
    static const tarnix::RecognitionEnginesModule module{
        .makeTextRecognizer = []() -> std::unique_ptr<tarnix::TextRecognizer> {
            return std::make_unique<tarnix::TextRecognizerTesseract>();
        },
        .makeBarcodeDetector = []() -> std::unique_ptr<tarnix::BarcodeDetector> {
            return std::make_unique<tarnix::BarcodeDetectorZXing>();
        },
    };
    return &module;
}
