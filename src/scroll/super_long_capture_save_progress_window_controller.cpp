/*
 * Shows how far a save has got and passes the first press of the cancel button to the handler from
 * the context. The controller holds the displayed values and its view reads them through a back
 * reference while drawing, so every later change to them must be followed by a redraw request. The
 * same layout function serves window sizing, drawing and hit testing, which keeps the painted
 * button and its clickable area together. The constructor prepares the window without showing it;
 * presenting places it and brings it forward.
 */
#include "scroll/super_long_capture_save_progress_window_controller.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "platform/drawing/font.h"
#include "platform/ui/view.h"
#include "scroll/scroll_capture_presentation_text.h"
#include "scroll/super_long_capture_panel_style.h"
#include "scroll/super_long_capture_window_placement.h"
#include "settings/l10n.h"

namespace tarnix {

using platform::Font;
using platform::Rect;
using platform::SystemFontWeight;

namespace {

constexpr double kProgressBarHeight = 12;
constexpr double kProgressButtonHeight = 34;

Font progressTitleFont() {
    return Font::system(17, SystemFontWeight::semibold);
}
Font stageFont() {
    return Font::system(13, SystemFontWeight::medium);
}
// Digits of equal width keep the right-aligned percentage from jittering as it counts up; its
// width changes only when a digit is added.
Font percentageFont() {
    return Font::monospacedDigitSystem(13, SystemFontWeight::medium);
}
Font smallFont() {
    return Font::system(11);
}

// Rounding up gives a row at least the full font height, so a height of 15.2 reserves 16.
double lineHeightOf(const Font& font) {
    return std::ceil(QFontMetricsF(font.qfont(), platform::layoutDevice()).height());
}

struct ProgressLayout {
    Rect title, row, bar, path, note, separator, button;
    double height = 0;
};

// The height is 157 units of fixed parts, gaps and insets plus the measured text rows. Apart from
// font metrics, only the wrapped escape note makes it vary, which is why that note is the sole
// argument.
ProgressLayout progressLayout(const std::string& escapeNote) {
    const double width = kSuperLongPanelWidth - 2 * kSuperLongPanelHorizontalInset;
    const double heights[] = {lineHeightOf(progressTitleFont()),
                              lineHeightOf(stageFont()),
                              kProgressBarHeight,
                              lineHeightOf(smallFont()),
                              wrappedPanelTextHeight(escapeNote, smallFont(), width),
                              1,
                              kProgressButtonHeight};
    // Entries pair by index with the heights above and the parts below, so a new row needs all
    // three arrays and both loop bounds changed. The last gap is 0 because the bottom inset
    // follows the button.
    const double spacingAfter[] = {10, 10, 10, 10, 16, 10, 0};
    double stack = 0;
    for (int i = 0; i < 7; ++i) stack += heights[i] + spacingAfter[i];
    ProgressLayout layout;
    layout.height = stack + 2 * kSuperLongPanelVerticalInset;
    Rect* parts[] = {&layout.title, &layout.row,       &layout.bar,   &layout.path,
                     &layout.note,  &layout.separator, &layout.button};
    // With y pointing up, the stack starts one inset below the top edge and moves down. After the
    // last row, top equals the vertical inset of 22, which is the margin left under the button.
    double top = layout.height - kSuperLongPanelVerticalInset;
    for (int i = 0; i < 7; ++i) {
        *parts[i] = {kSuperLongPanelHorizontalInset, top - heights[i], width, heights[i]};
        top -= heights[i] + spacingAfter[i];
    }
    return layout;
}

}  // namespace

class SuperLongCaptureSaveProgressWindowController::ContentView final : public platform::View {
  public:
    ContentView(const Rect& frame, SuperLongCaptureSaveProgressWindowController& owner, AppLanguage language)
        : View(frame), owner_(owner) {
        const L10n l10n{language};
        title_ = l10n.text(L10n::Key::scrollCaptureSaveTitle);
        stage_ = l10n.text(L10n::Key::scrollCaptureSaveStage);
        escapeNote_ = l10n.text(L10n::Key::scrollCaptureSaveEscapeNote);
        setAccessibilityLabel(title_);
    }
    double contentHeight() const { return progressLayout(escapeNote_).height; }

  protected:
    void draw(platform::GraphicsContext& context, const Rect&) override {
        const ProgressLayout layout = progressLayout(escapeNote_);
        drawSuperLongPanelBackground(context, bounds());
        const Font title =
            panelSystemFontFitting(title_, 17, SystemFontWeight::semibold, layout.title.width(), 12);
        drawPanelTextLine(context, title_, title, kSuperLongLabel, layout.title, PanelTextAlignment::center);
        drawPanelTextLine(context, stage_, stageFont(), kSuperLongLabel, layout.row,
                          PanelTextAlignment::left);
        // The percentage shares the stage's row: the same rectangle is used twice, once aligned
        // left and once right.
        drawPanelTextLine(context, owner_.percentageText_, percentageFont(), kSuperLongLabel, layout.row,
                          PanelTextAlignment::right);
        drawBar(context, layout.bar);
        drawPanelTextLine(context, owner_.pathText_, smallFont(), kSuperLongSecondaryLabel, layout.path,
                          PanelTextAlignment::left);
        drawWrappedPanelText(context, escapeNote_, smallFont(), kSuperLongTertiaryLabel, layout.note,
                             PanelTextAlignment::left);
        context.setFillColor(platform::Color::rgba(0, 0, 0, 0.1));
        context.fillRect(layout.separator);
        SuperLongButtonState state = SuperLongButtonState::normal;
        // A requested cancel takes precedence over a held mouse button, so the button looks
        // disabled from the first request on.
        if (owner_.didRequestCancel_)
            state = SuperLongButtonState::disabled;
        else if (pressed_)
            state = SuperLongButtonState::pressed;
        drawSuperLongPanelButton(context, layout.button, owner_.cancelTitle_, kSuperLongSystemRed, state);
    }
    // The event position is in window coordinates and the layout in view coordinates. Comparing
    // them directly relies on the view starting at the window's origin.
    void mouseDown(const platform::MouseEvent& event) override {
        pressed_ =
            !owner_.didRequestCancel_ && progressLayout(escapeNote_).button.contains(event.locationInWindow);
        setNeedsDisplay();
    }
    // A click needs both press and release inside the button; dragging out before releasing
    // abandons it. The pressed state is cleared before the owner is called, and the view touches
    // nothing of its own afterwards, because the cancel handler runs inside that call.
    void mouseUp(const platform::MouseEvent& event) override {
        const bool click = pressed_ && progressLayout(escapeNote_).button.contains(event.locationInWindow);
        pressed_ = false;
        setNeedsDisplay();
        if (click) owner_.cancelSaving();
    }

  private:
    void drawBar(platform::GraphicsContext& context, const Rect& slot) const {
        // The visible track is 6 units high and centred in the 12-unit slot, leaving 3 units free
        // above and below.
        const Rect track{slot.minX(), slot.midY() - 3, slot.width(), 6};
        context.setFillColor(platform::Color::rgba(0, 0, 0, 0.1));
        context.fillPath(platform::Path::roundedRect(track, 3, 3));
        // The track is 348 - 2 * 24 = 300 units wide, so a progress of 0.4 fills 120. At zero only
        // the grey track is drawn.
        const double filled = track.width() * owner_.displayedProgress_;
        if (filled <= 0) return;
        context.setFillColor(kSuperLongSystemBlue);
        context.fillPath(
            platform::Path::roundedRect({track.minX(), track.minY(), filled, track.height()}, 3, 3));
    }
    SuperLongCaptureSaveProgressWindowController& owner_;
    std::string title_, stage_, escapeNote_;
    bool pressed_ = false;
};

std::unique_ptr<SuperLongSaveProgressPresenting> makeSuperLongCaptureSaveProgressWindowController(
    const SuperLongSaveProgressContext& context) {
    return std::make_unique<SuperLongCaptureSaveProgressWindowController>(context);
}

// The handler is copied from the stored context, not from the moved parameter. This works because
// context_ is declared before onCancel_ and is therefore initialized first.
SuperLongCaptureSaveProgressWindowController::SuperLongCaptureSaveProgressWindowController(
    SuperLongSaveProgressContext context)
    : context_(std::move(context)), onCancel_(context_.onCancel) {
    selectionFrame_ = context_.selectionFrame.standardized();
    cancelTitle_ = L10n{context_.language}.text(L10n::Key::scrollCaptureSaveCancel);
    pathText_ = middleTruncatedPanelText(context_.destination.string(), smallFont(),
                                         kSuperLongPanelWidth - 2 * kSuperLongPanelHorizontalInset);
    // The height of 260 is provisional: the real one is known only once the view has looked up its
    // escape note.
    window_ = std::make_unique<platform::Window>(
        Rect{0, 0, kSuperLongPanelWidth, 260}, superLongCapturePanelStyle("tarnix-super-long-save-progress"));
    auto view =
        std::make_unique<ContentView>(Rect{0, 0, kSuperLongPanelWidth, 260}, *this, context_.language);
    // The window takes ownership of the view, so this plain pointer is valid only while the window
    // keeps it. The pointer and the height are both read before the move, which leaves the local
    // empty.
    view_ = view.get();
    const double height = view->contentHeight();
    window_->setContentView(std::move(view));
    window_->setFrame({0, 0, kSuperLongPanelWidth, height});
}

SuperLongCaptureSaveProgressWindowController::~SuperLongCaptureSaveProgressWindowController() = default;

void SuperLongCaptureSaveProgressWindowController::present() {
    positionSuperLongCaptureWindow(*window_, selectionFrame_);
    window_->orderFrontRegardless();
}

void SuperLongCaptureSaveProgressWindowController::updateProgress(double fraction) {
    // Without this check, positive infinity would be clamped to 1 and leave the bar full for good,
    // since progress never goes back.
    if (!std::isfinite(fraction)) return;
    // Late or out-of-range reports cannot move the bar backwards: after 0.4, a report of 0.3 still
    // shows 40%, and 1.7 counts as 1.
    displayedProgress_ = std::max(displayedProgress_, std::clamp(fraction, 0.0, 1.0));
    // Rounding to the nearest whole number means 0.996 already reads 100%.
    percentageText_ = std::to_string(std::lround(displayedProgress_ * 100)) + "%";
    view_->setNeedsDisplay();
}

void SuperLongCaptureSaveProgressWindowController::close() {
    window_->orderOut();
}

void SuperLongCaptureSaveProgressWindowController::cancelSaving() {
    if (didRequestCancel_) return;
    // The flag is set before the handler runs, so a nested call from the handler returns at once.
    didRequestCancel_ = true;
    cancelTitle_ = L10n{context_.language}.text(L10n::Key::scrollCaptureSaveCancelling);
    view_->setNeedsDisplay();
    // The handler runs from a local copy after all state is updated, and the member is emptied
    // explicitly because a moved-from function has no specified content. With no handler the
    // button is still disabled and retitled.
    if (auto onCancel = std::move(onCancel_)) {
        onCancel_ = nullptr;
        onCancel();
    }
}

}  // namespace tarnix
