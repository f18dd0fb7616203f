/*
 * Maps each recognition error to a fixed English text; the final return covers a value outside the
 * enumeration.
 */
#include "recognition/ocr_text_recognition_error.h"

namespace tarnix {

const char* describe(OCRTextRecognitionError error) {
    switch (error) {
        case OCRTextRecognitionError::imageConversionFailed:
            return "Unable to read image data for text recognition.";
        case OCRTextRecognitionError::requestFailed:
            return "Text recognition failed.";
    }
    return "Text recognition failed.";
}

}  // namespace tarnix
