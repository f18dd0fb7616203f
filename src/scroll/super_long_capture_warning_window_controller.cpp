/*
 * Builds, sizes and places the notice, whose button does no more than take the window off the
 * screen. The constructor looks up the texts once, measures them for the window height and then
 * moves them into the view, which lays them out again for each draw and mouse event with the same
 * function, so the size and contents agree. Showing works in two steps: the window is first
 * centred over the selection, then shifted off it if a free place is found. The controller holds
 * no link back to the capture.
 */
#include "scroll/super_long_capture_warning_window_controller.h"

#include <QFontMetricsF>

#include "platform/core/screen.h"
#include "platform/drawing/font.h"
#include "platform/ui/floating_panel.h"
#include "platform/ui/view.h"
#include "scroll/scroll_capture_presentation_geometry.h"
#include "scroll/scroll_capture_presentation_text.h"
#include "scroll/super_long_capture_panel_style.h"
#include "scroll/super_long_capture_window_placement.h"
#include "settings/l10n.h"

namespace tarnix {

using platform::Rect;

// These are filled by position in warningTexts(), so the field order must match its initializer
// list; all are strings, and a swapped pair would still compile.
struct SuperLongCaptureWarningTexts {
    std::string title, body, note, limit, button;
};

namespace {

constexpr double kWarningIconHeight = 30;
constexpr double kWarningButtonHeight = 36;

SuperLongCaptureWarningTexts warningTexts(AppLanguage language) {
    const L10n l10n{language};
    return {
        l10n.text(L10n::Key::scrollCaptureSuperLongTitle), l10n.text(L10n::Key::scrollCaptureSuperLongBody),
        l10n.text(L10n::Key::scrollCaptureSuperLongNote), l10n.text(L10n::Key::scrollCaptureSuperLongLimit),
        l10n.text(L10n::Key::scrollCaptureSuperLongContinue)};
}

platform::Font titleFont() {
    return platform::Font::system(17, platform::SystemFontWeight::semibold);
}

platform::Font bodyFont() {
    return platform::Font::system(13);
}

double lineHeight(const platform::Font& font) {
    return std::ceil(QFontMetricsF(font.qfont(), platform::layoutDevice()).height());
}

// The stack of the notice from the top down; rectangles y-up in a content of `height`.
struct WarningLayout {
    Rect icon, title, body, note, limit, button;
    double height = 0;
};

// Icon, button, gaps and insets take 170 units (30 + 36 + 60 + 44); the title line and three
// wrapped paragraphs add the rest, so longer translations make the window taller, not wider.
WarningLayout warningLayout(const SuperLongCaptureWarningTexts& texts) {
    const double width = kSuperLongPanelWidth - 2 * kSuperLongPanelHorizontalInset;
    const double x = kSuperLongPanelHorizontalInset;
    const double heights[] = {kWarningIconHeight,
                              lineHeight(titleFont()),
                              wrappedPanelTextHeight(texts.body, bodyFont(), width),
                              wrappedPanelTextHeight(texts.note, bodyFont(), width),
                              wrappedPanelTextHeight(texts.limit, bodyFont(), width),
                              kWarningButtonHeight};
    // The gap at each index follows the height at the same index and the part listed below. The
    // three arrays and both loop bounds must change together.
    const double spacingAfter[] = {8, 12, 12, 12, 16, 0};
    double stack = 0;
    for (int i = 0; i < 6; ++i) stack += heights[i] + spacingAfter[i];
    WarningLayout layout;
    layout.height = stack + 2 * kSuperLongPanelVerticalInset;
    Rect* parts[] = {&layout.icon, &layout.title, &layout.body, &layout.note, &layout.limit, &layout.button};
    // Coordinates are y-up, so the first part sits highest. Each rectangle's origin is its lower
    // edge, hence the subtraction of its height before it is stored.
    double top = layout.height - kSuperLongPanelVerticalInset;
    for (int i = 0; i < 6; ++i) {
        *parts[i] = {x, top - heights[i], width, heights[i]};
        top -= heights[i] + spacingAfter[i];
    }
    return layout;
}

// A filled warning triangle with a white exclamation mark.
void drawWarningTriangle(platform::GraphicsContext& context, const Rect& slot) {
    // The slot spans the full text width, so a square as high as the slot is centred in it: with a
    // slot from 24 to 324 and a height of 30, the box runs from 159 to 189.
    const double size = slot.height();
    const Rect box{slot.midX() - size / 2, slot.minY(), size, size};
    platform::Path triangle;
    // The tip is at the top because y points up.
    triangle.moveTo({box.midX(), box.maxY() - 1});
    triangle.lineTo({box.maxX() - 1, box.minY() + 2});
    triangle.lineTo({box.minX() + 1, box.minY() + 2});
    triangle.closeSubpath();
    context.setFillColor(kSuperLongSystemOrange);
    context.setStrokeColor(kSuperLongSystemOrange);
    // Stroking in the fill colour with round joins softens the corners; the 3-unit line adds 1.5
    // units outside each edge.
    context.setLineWidth(3);
    context.setLineJoin(platform::LineJoin::round);
    context.strokePath(triangle);
    context.fillPath(triangle);
    context.setFillColor(platform::Color::white());
    // The stem covers 11 to 22 units above the box's bottom and the dot 5 to 8.6, leaving a gap of
    // 2.4 between them. Both are centred by subtracting half their width.
    context.fillPath(platform::Path::roundedRect({box.midX() - 1.5, box.minY() + 11, 3, 11}, 1.5, 1.5));
    context.fillEllipse({box.midX() - 1.8, box.minY() + 5, 3.6, 3.6});
}

}  // namespace

class SuperLongCaptureWarningWindowController::ContentView final : public platform::View {
  public:
    ContentView(const Rect& frame, SuperLongCaptureWarningTexts texts,
                SuperLongCaptureWarningWindowController& owner)
        : View(frame), texts_(std::move(texts)), owner_(owner) {
        // Reads the member, since the parameter of almost the same name has already been moved
        // from.
        setAccessibilityLabel(texts_.title);
    }

  protected:
    void draw(platform::GraphicsContext& context, const Rect&) override {
        // Recomputed for each draw from the stored texts, so there is no cached layout to
        // invalidate.
        const WarningLayout layout = warningLayout(texts_);
        drawSuperLongPanelBackground(context, bounds());
        drawWarningTriangle(context, layout.icon);
        const platform::Font title = panelSystemFontFitting(
            texts_.title, 17, platform::SystemFontWeight::semibold, layout.title.width(), 12);
        drawPanelTextLine(context, texts_.title, title, kSuperLongLabel, layout.title,
                          PanelTextAlignment::center);
        drawWrappedPanelText(context, texts_.body, bodyFont(), kSuperLongSecondaryLabel, layout.body,
                             PanelTextAlignment::left);
        drawWrappedPanelText(context, texts_.note, bodyFont(), kSuperLongLabel, layout.note,
                             PanelTextAlignment::left);
        drawWrappedPanelText(context, texts_.limit, bodyFont(), kSuperLongSecondaryLabel, layout.limit,
                             PanelTextAlignment::left);
        drawSuperLongPanelButton(context, layout.button, texts_.button, kSuperLongSystemBlue,
                                 pressed_ ? SuperLongButtonState::pressed : SuperLongButtonState::normal);
    }
    // Window coordinates are compared with view coordinates here, which holds while the view fills
    // the window from its origin. A press elsewhere leaves the flag false, so sliding onto the
    // button and releasing does nothing.
    void mouseDown(const platform::MouseEvent& event) override {
        pressed_ = warningLayout(texts_).button.contains(event.locationInWindow);
        setNeedsDisplay();
    }
    // The press is consumed before the owner is called, so one press can trigger the action at
    // most once.
    void mouseUp(const platform::MouseEvent& event) override {
        const bool click = pressed_ && warningLayout(texts_).button.contains(event.locationInWindow);
        pressed_ = false;
        setNeedsDisplay();
        if (click) owner_.continueCapture();
    }

  private:
    SuperLongCaptureWarningTexts texts_;
    SuperLongCaptureWarningWindowController& owner_;
    bool pressed_ = false;
};

SuperLongCaptureWarningWindowController::SuperLongCaptureWarningWindowController(
    AppLanguage language, std::optional<platform::Rect> selectionFrame) {
    // The standardized rectangle is what selectionFrame() returns and what placement uses later;
    // without a selection the optional stays empty.
    if (selectionFrame) selectionFrame = selectionFrame->standardized();
    selectionFrame_ = selectionFrame;
    SuperLongCaptureWarningTexts texts = warningTexts(language);
    // The height must be measured before the texts are moved into the view below.
    const double height = warningLayout(texts).height;
    const Rect frame{0, 0, kSuperLongPanelWidth, height};
    window_ = std::make_unique<platform::Window>(
        frame, superLongCapturePanelStyle("tarnix-super-long-capture-warning"));
    // The view gets the window's size at a zero origin, which the hit testing depends on.
    window_->setContentView(std::make_unique<ContentView>(Rect{{}, frame.size}, std::move(texts), *this));
    // Without a compositing manager the panel's clear corners would show black: its window shows
    // only the rounded panel, and round it the screen as it is now.
    if (!platform::windowsCanBeTranslucent())
        window_->setOutputRegion(
            platform::roundedRectRows(Rect{{}, frame.size}, kSuperLongPanelCornerRadius));
}

SuperLongCaptureWarningWindowController::~SuperLongCaptureWarningWindowController() = default;

// The capture goes on under the notice and the frame stream reads the screen itself: the notice
// moves beside the selection when there is room, so that it is not stitched into the capture.
void SuperLongCaptureWarningWindowController::showRegardless() {
    // This step comes first because the search below uses the window's new frame to find its
    // screen.
    positionSuperLongCaptureWindow(*window_, selectionFrame_);
    // With no selection, or an empty one, there is nothing to keep clear of and the first position
    // stands.
    if (selectionFrame_ && !selectionFrame_->isEmpty()) {
        for (const auto& screen : platform::Screen::screens()) {
            if (!screen.visibleFrame.intersects(window_->frame())) continue;
            // Only the first screen whose usable area touches the window is tried, and the loop
            // ends there with or without a result. If no clear frame is returned, the notice stays
            // over the selection.
            if (auto clear = frameClearOfSelection(window_->frame(), *selectionFrame_, screen.visibleFrame,
                                                   kScrollCapturePreviewSpacing))
                window_->setFrame(*clear);
            break;
        }
    }
    // Ordered front last, so the window appears at its final place instead of jumping there.
    window_->orderFrontRegardless();
}

// The window is only hidden and still belongs to the controller, so showRegardless() can place and
// show it again.
void SuperLongCaptureWarningWindowController::continueCapture() {
    window_->orderOut();
}

}  // namespace tarnix
