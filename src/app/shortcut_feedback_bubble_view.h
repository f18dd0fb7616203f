#pragma once
// The dark rounded bubble that shows a pressed key combination, with a small pointer on its
// right edge. Drawn in y-up view coordinates.

#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/text_layout.h"
#include "platform/ui/view.h"

namespace tarnix {

class ShortcutFeedbackBubbleView final : public platform::View {
  public:
    static constexpr double kPointerWidth = 14;
    static constexpr double kHeight = 58;
    static constexpr double kKern = 0.8;
    static constexpr double kCornerRadius = 17;
    static constexpr double kPointerHalfHeight = 10;

    ShortcutFeedbackBubbleView(const platform::Rect& frame, std::string shortcutText);

    const std::string& shortcutText() const { return shortcutText_; }

    void setShortcutText(std::string text);
    // Called after every frame the bubble draws.
    void setDrawHandler(std::function<void()> handler) { drawHandler_ = std::move(handler); }

    // The whole points that the bubble's body and pointer cover, as rows (view coordinates): what
    // its window shows where clear pixels would show black (no compositing manager).
    static std::vector<platform::Rect> outlineRows(const platform::Size& size);

    // Semibold system font of 26 points, white.
    static platform::TextAttributes textAttributes();
    // The advance of the text with the bubble's attributes, letter spacing included.
    static double textWidth(const std::string& text);

  protected:
    void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  private:
    std::string shortcutText_;
    std::function<void()> drawHandler_;
};

}  // namespace tarnix
