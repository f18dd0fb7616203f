/*
 * Builds the two recognition services, each around an engine wrapper that is given a factory. The
 * module is looked up inside those factories, not in the builders themselves, and both go through
 * the same table lookup.
 */
#include "recognition/recognition_services.h"

#include "platform/core/loadable_module.h"
#include "recognition/lazy_recognition_engines.h"
#include "recognition/ocr_text_recognition_service.h"
#include "recognition/qr_code_recognition_service.h"
#include "recognition/recognition_engines_module.h"

namespace tarnix {

namespace {

// The module's table, or nothing when it cannot be loaded (the loader has logged why).
const RecognitionEnginesModule* recognitionEnginesModule() {
    const auto symbol =
        platform::moduleSymbol(kRecognitionEnginesModuleName, kRecognitionEnginesModuleSymbol);
    if (!symbol) return nullptr;
    // `decltype` takes only the type of the declared entry function, so this code needs no link to
    // the module; the final parentheses call it to get the table.
    return reinterpret_cast<decltype(&tarnix_recognition_engines_module)>(*symbol)();
}

}  // namespace

std::unique_ptr<QRCodeRecognizing> makeQRCodeRecognitionService() {
    return std::make_unique<QRCodeRecognitionService>(
        std::make_shared<LazyBarcodeDetector>([]() -> std::unique_ptr<BarcodeDetector> {
            const RecognitionEnginesModule* module = recognitionEnginesModule();
            // Without a table the factory returns a null engine instead of dereferencing a null
            // pointer.
            return module ? module->makeBarcodeDetector() : nullptr;
        }));
}

std::unique_ptr<OCRTextRecognizing> makeOCRTextRecognitionService() {
    return std::make_unique<OCRTextRecognitionService>(
        std::make_shared<LazyTextRecognizer>([]() -> std::unique_ptr<TextRecognizer> {
            const RecognitionEnginesModule* module = recognitionEnginesModule();
            return module ? module->makeTextRecognizer() : nullptr;
        }));
}

}  // namespace tarnix
