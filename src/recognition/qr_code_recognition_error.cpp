/*
 * Maps each QR-code error to a fixed English string literal, so callers may keep the returned
 * pointer and must not free it.
 */
#include "recognition/qr_code_recognition_error.h"

namespace tarnix {

const char* describe(QRCodeRecognitionError error) {
    switch (error) {
        case QRCodeRecognitionError::imageConversionFailed:
            return "Unable to read image data for QR code recognition.";
        case QRCodeRecognitionError::requestFailed:
            return "QR code recognition failed.";
    }
    return "QR code recognition failed.";
}

}  // namespace tarnix
