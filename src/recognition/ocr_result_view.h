#pragma once
// The content of the recognition result card: a light rounded card with the result's icon,
// its title, an optional detail line and, for a QR code holding a web address, an "Open Link"
// button. The colours are fixed, the same under light and dark desktop themes.

#include <QImage>
#include <functional>
#include <optional>

#include "platform/ui/view.h"
#include "recognition/ocr_result_kind.h"
#include "recognition/ocr_result_presentation_controller.h"

class QPushButton;

namespace tarnix {

class OCRResultView final : public platform::View {
  public:
    static constexpr double kIconSide = 30;
    static constexpr double kSpacing = 7;
    static constexpr double kSideInset = 20;
    static constexpr double kCornerRadius = 12;

    // A view of the given size at the origin. The button appears only when both the action
    // and the copy's open-link title are present.
    OCRResultView(OCRResultKind kind, const OCRResultPresentationController::Copy& copy,
                  std::function<void()> action, platform::Size size);

    // Runs the action, if any (the button's click).
    void performAction();
    // The button, when the card has one.
    QPushButton* openLinkButton() const { return button_; }

    // The kind's icon from the bundle ("failed" for a failure, "correct" otherwise), drawn at
    // the given pixels per point; a transparent 30 by 30 point image when it is missing or
    // unreadable.
    static QImage resultIcon(OCRResultKind kind, double pixelsPerPoint = 2);

  protected:
    void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  private:
    std::function<void()> action_;
    QPushButton* button_ = nullptr;  // owned by the view
};

}  // namespace tarnix
