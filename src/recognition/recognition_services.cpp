#include "recognition/recognition_services.h"

#include "recognition/barcode_detector_zxing.h"
#include "recognition/ocr_text_recognition_service.h"
#include "recognition/qr_code_recognition_service.h"
#include "recognition/text_recognizer_tesseract.h"

namespace tarnix {

std::unique_ptr<QRCodeRecognizing> makeQRCodeRecognitionService() {
    return std::make_unique<QRCodeRecognitionService>(std::make_shared<BarcodeDetectorZXing>());
}

std::unique_ptr<OCRTextRecognizing> makeOCRTextRecognitionService() {
    return std::make_unique<OCRTextRecognitionService>(std::make_shared<TextRecognizerTesseract>());
}

}  // namespace tarnix
