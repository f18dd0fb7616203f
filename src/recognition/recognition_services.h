#pragma once
// The production recognition services, built once at start-up and handed to the capture
// flow as their interfaces.

#include <memory>

#include "recognition/ocr_text_recognizing.h"
#include "recognition/qr_code_recognizing.h"

namespace tarnix {

std::unique_ptr<QRCodeRecognizing> makeQRCodeRecognitionService();
std::unique_ptr<OCRTextRecognizing> makeOCRTextRecognitionService();

}  // namespace tarnix
