#pragma once

namespace tarnix {

// The one error type of QR-code recognition. The recognition itself only ever fails with
// `requestFailed`; `imageConversionFailed` belongs to the caller that could not obtain a
// bitmap image of what was captured. The cases carry no values: the cause is not kept.
enum class QRCodeRecognitionError { imageConversionFailed, requestFailed };

// The error's description (English only).
const char* describe(QRCodeRecognitionError error);

}  // namespace tarnix
