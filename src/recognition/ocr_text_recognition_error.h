#pragma once

namespace tarnix {

// The one error type of text recognition. The recognition itself only ever fails with
// `requestFailed`; `imageConversionFailed` belongs to the caller that could not obtain a
// bitmap image of what was captured. The cases carry no values: the cause is not kept.
enum class OCRTextRecognitionError { imageConversionFailed, requestFailed };

// The error's description (English only).
const char* describe(OCRTextRecognitionError error);

}  // namespace tarnix
