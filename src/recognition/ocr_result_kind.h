#pragma once
// What the result card reports after a recognition.

namespace tarnix {

enum class OCRResultKind {
    text = 0,     // recognised text was copied
    qrCode = 1,   // a QR-code payload was copied
    failure = 2,  // nothing was recognised, or copying failed
};

}  // namespace tarnix
