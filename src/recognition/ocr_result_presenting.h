#pragma once
// What the capture coordinator calls after a recognition; implemented by
// OCRResultPresentationController, and by fakes in the coordinator's tests.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"
#include "recognition/ocr_result_kind.h"

namespace tarnix {

// A web address found in a QR payload: the address to open and its host as shown on the card
// (internationalised names in their ASCII form, so look-alike letters cannot hide the real host).
struct OCRResultLink {
    std::string address;
    std::string host;
    friend bool operator==(const OCRResultLink&, const OCRResultLink&) = default;
};

class OCRResultPresenting {
  public:
    virtual ~OCRResultPresenting() = default;
    // After recognised text was copied. selectionRect is in global screen coordinates.
    virtual void presentTextSuccess(bool playsSound, bool showsNotification,
                                    const platform::Rect& selectionRect) = 0;
    // After a QR payload was copied; a web address in it gives the card its Open Link button.
    virtual void presentQRCodeSuccess(std::string_view payload, bool playsSound, bool showsNotification,
                                      const platform::Rect& selectionRect) = 0;
    // Shows a card at once; also the entry for failures, which never sound.
    virtual void present(OCRResultKind kind, const std::optional<OCRResultLink>& link,
                         const platform::Rect& selectionRect) = 0;
};

}  // namespace tarnix
