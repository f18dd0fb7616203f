/*
 * Shows the three panels of a running scrolling capture: an invisible hit area over the toolbar's
 * finish button, a live preview and a warning notice. The constructor builds them hidden, show()
 * brings up the first two, and showWarning() the third. Placement flows from the selection and
 * visible frames through growthFrameFor() and preview_ to the panels; both frames are stored so
 * that later changes can lay everything out again. The panels own their views, and the controller
 * keeps plain pointers that are valid until tearDownPanels(). A finish press is delivered once
 * until rearmTerminalAction(), and after stop() the calls that show or change panels do nothing.
 */
#include "scroll/scroll_capture_presentation_controller.h"

#include <QObject>
#include <cmath>
#include <vector>

#include "platform/core/system_log.h"
#include "platform/drawing/font.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/floating_panel.h"
#include "platform/ui/view.h"
#include "scroll/scroll_capture_hit_panel.h"
#include "scroll/scroll_capture_presentation_geometry.h"
#include "scroll/scroll_capture_presentation_text.h"
#include "scroll/scroll_capture_preview_placement.h"
#include "settings/l10n.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Rect;
using platform::Size;

namespace {

constexpr Color kNoticeAccent = Color::rgba(1.0, 176.0 / 255, 32.0 / 255, 1);
constexpr Color kSystemBlue = Color::rgba(0, 122.0 / 255, 1, 1);
constexpr Color kPreviewBackground = Color::rgba(236.0 / 255, 236.0 / 255, 236.0 / 255, 0.96);

// Shared by sizeWarningPanel(), which measures the message, and WarningView, which draws it; with
// two different fonts the panel's width would not fit its text.
platform::Font warningLabelFont() {
    return platform::Font::system(13, platform::SystemFontWeight::semibold);
}

std::string noticeDescription(AppLanguage language) {
    return std::string(pick(language, "Notice", "提示"));
}

std::string dismissTitle(AppLanguage language) {
    return std::string(pick(language, "Dismiss", "关闭提示"));
}

// Set while a panel's button runs its action: a teardown from inside the action (the finish
// callback may stop or even destroy the controller) must not destroy the view that is running.
int gScrollPanelActionDepth = 0;

// The destructor lowers the count even if the action throws. The count is global because the
// controller itself may be gone by then, and a counter rather than a flag so that nested actions
// work.
struct ScrollPanelActionScope {
    ScrollPanelActionScope() { ++gScrollPanelActionDepth; }
    ~ScrollPanelActionScope() { --gScrollPanelActionDepth; }
    ScrollPanelActionScope(const ScrollPanelActionScope&) = delete;
    ScrollPanelActionScope& operator=(const ScrollPanelActionScope&) = delete;
};

// Holds closed panels until the main loop's next turn. Unlike a queued call, a deferred delete
// that never runs (the application is quitting) destroys nothing while Qt shuts down.
class ScrollPanelGraveyard final : public QObject {
  public:
    // Destroyed with this object, which is when Qt carries out the deferred delete.
    std::vector<std::unique_ptr<platform::Window>> panels;
};

// Flipped document coordinates (y down from the top) to the view's y-up coordinates.
Rect fromDocument(const Rect& rect, double viewHeight) {
    // In a view 200 high, a document rectangle with y = 30 and height 50 ends at 80 and gets y =
    // 200 - 80 = 120.
    return {rect.minX(), viewHeight - rect.maxY(), rect.width(), rect.height()};
}

}  // namespace

// An invisible view over the toolbar; its only control is the finish button's rectangle.
class ScrollCapturePresentationController::ControlView final : public platform::View {
  public:
    ControlView(const Rect& frame, ScrollCapturePresentationController& owner) : View(frame), owner_(owner) {}
    // In the control panel's own coordinates, not the screen's, so that it can be compared with an
    // event's locationInWindow.
    Rect finishFrame;
    // Without a compositing manager a transparent window shows black: the panel then paints
    // what it covers, the overlay's toolbar, as it was when the panel came up.
    platform::Image snapshot;

  protected:
    void draw(GraphicsContext& context, const Rect&) override {
        if (!snapshot.isNull()) context.drawImage(snapshot, bounds());
    }
    void mouseDown(const platform::MouseEvent& event) override {
        pressedInside_ = finishFrame.contains(event.locationInWindow);
    }
    void mouseUp(const platform::MouseEvent& event) override {
        // A click needs both press and release inside the button; dragging off it before the
        // release calls the action off.
        const bool click = pressedInside_ && finishFrame.contains(event.locationInWindow);
        pressedInside_ = false;
        if (!click) return;
        // Must be in place before the action and outlast it: it makes tearDownPanels() defer the
        // deletion of this view. owner_ may be destroyed when the call returns, so nothing may use
        // it afterwards.
        ScrollPanelActionScope scope;
        owner_.finishPressed();
    }

  private:
    ScrollCapturePresentationController& owner_;
    bool pressedInside_ = false;
};

class ScrollCapturePresentationController::PreviewView final : public platform::View {
  public:
    explicit PreviewView(const Rect& frame) : View(frame) {}
    platform::Image image;
    Rect imageFrame;  // document coordinates
    Rect boxFrame;    // document coordinates

  protected:
    void draw(GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        context.setFillColor(kPreviewBackground);
        context.fillRect(b);
        // Until the first preview arrives the panel shows its background alone.
        if (image.isNull()) return;
        context.setInterpolation(true);
        context.drawImage(image, fromDocument(imageFrame, b.height()));
        // An empty box means that there is no viewport to mark, and the image stands without an
        // indicator.
        if (boxFrame.isEmpty()) return;
        const Rect box = fromDocument(boxFrame, b.height());
        context.setFillColor(Color::rgba(kSystemBlue.red, kSystemBlue.green, kSystemBlue.blue, 0.1));
        context.fillPath(platform::Path::roundedRect(box, 2, 2));
        context.setStrokeColor(kSystemBlue);
        context.setLineWidth(2);
        // A stroke is centred on its path, so insetting by half of the line width of 2 keeps the
        // outline inside the box.
        context.strokePath(platform::Path::roundedRect(box.insetBy(1, 1), 2, 2));
    }
};

// The dark notice: accent bar, icon, one clipped line of text, close button.
class ScrollCapturePresentationController::WarningView final : public platform::View {
  public:
    WarningView(const Rect& frame, ScrollCapturePresentationController& owner) : View(frame), owner_(owner) {}
    std::string message;

  protected:
    void draw(GraphicsContext& context, const Rect&) override {
        // Drawing and both mouse handlers derive the layout from the current bounds, so the close
        // button's hit area follows the drawn cross when the panel changes size.
        const WarningNoticeLayout layout = warningNoticeLayout(bounds().size);
        context.setFillColor(Color::black());
        context.fillPath(platform::Path::roundedRect(layout.background, 11, 11));
        context.saveGState();
        // The clip cuts the accent bar to the notice's rounded corners; restoring the state
        // afterwards keeps it from applying to the icon and the text.
        context.clipToPath(platform::Path::roundedRect(layout.background, 11, 11));
        context.setFillColor(kNoticeAccent);
        context.fillPath(platform::Path::roundedRect(layout.accentBar, 2.5, 2.5));
        context.restoreGState();
        drawIcon(context, layout.icon);
        drawCloseMark(context, layout.closeButton);
        drawPanelTextLine(context, message, warningLabelFont(), Color::white(), layout.label,
                          PanelTextAlignment::left);
    }
    void mouseDown(const platform::MouseEvent& event) override {
        pressedClose_ = warningNoticeLayout(bounds().size).closeButton.contains(event.locationInWindow);
    }
    void mouseUp(const platform::MouseEvent& event) override {
        const bool click =
            pressedClose_ && warningNoticeLayout(bounds().size).closeButton.contains(event.locationInWindow);
        pressedClose_ = false;
        if (!click) return;
        ScrollPanelActionScope scope;
        owner_.dismissWarningPressed();
    }

  private:
    // A circled exclamation mark in the accent colour, 18 points inside its 22-point frame.
    static void drawIcon(GraphicsContext& context, const Rect& frame) {
        // A 22-point frame leaves a circle of 22 - 5.5 = 16.5 points; half of the 1.6 stroke on
        // either side brings it to about 18.
        const Rect circle = frame.insetBy(2.75, 2.75);
        context.setStrokeColor(kNoticeAccent);
        context.setFillColor(kNoticeAccent);
        context.setLineWidth(1.6);
        context.strokeEllipse(circle);
        // With y pointing up, the stem runs from 1.2 below the middle to 5 above it. The dot lies
        // from 4.9 to 2.7 below, which leaves a gap of 1.5 points.
        context.fillPath(
            platform::Path::roundedRect({frame.midX() - 0.9, frame.midY() - 1.2, 1.8, 6.2}, 0.9, 0.9));
        context.fillEllipse({frame.midX() - 1.1, frame.midY() - 4.9, 2.2, 2.2});
    }
    // An 11-point cross in white at 72 % alpha, centred in the button.
    static void drawCloseMark(GraphicsContext& context, const Rect& frame) {
        const double half = 4;
        platform::Path cross;
        cross.moveTo({frame.midX() - half, frame.midY() - half});
        cross.lineTo({frame.midX() + half, frame.midY() + half});
        cross.moveTo({frame.midX() - half, frame.midY() + half});
        cross.lineTo({frame.midX() + half, frame.midY() - half});
        context.setStrokeColor(Color::rgba(1, 1, 1, 0.72));
        context.setLineWidth(1.8);
        context.setLineCap(platform::LineCap::round);
        context.strokePath(cross);
    }
    ScrollCapturePresentationController& owner_;
    bool pressedClose_ = false;
};

std::unique_ptr<ScrollCapturePresenting> makeScrollCapturePresentationController(
    const ScrollCapturePresentationContext& context) {
    return std::make_unique<ScrollCapturePresentationController>(context);
}

// Members are initialised in the order of their declaration, so maximumPreviewContentSize_ has to
// be declared before preview_, which reads it. A selection of height 0 is passed to preview_ as 1.
ScrollCapturePresentationController::ScrollCapturePresentationController(
    const ScrollCapturePresentationContext& context)
    : geometry_(context.geometry),
      onFinish_(context.onFinish),
      language_(context.language),
      controlFrame_(context.geometry.toolbarFrame.standardized()),
      maximumPreviewContentSize_(maximumPreviewContentSize(context.visibleFrame)),
      placementSelectionFrame_(context.selectionFrame),
      placementVisibleFrame_(context.visibleFrame),
      preview_(maximumPreviewContentSize_, std::max(context.selectionFrame.height(), 1.0)) {
    controlPanel_ = makeScrollCapturePanel(controlFrame_, ScrollCapturePanelKind::hit, false,
                                           "tarnix-scroll-capture-control");
    auto control = std::make_unique<ControlView>(Rect{{}, controlFrame_.size}, *this);
    // The plain pointer is taken before the panel receives the view, since the unique_ptr is empty
    // after the move.
    controlView_ = control.get();
    controlView_->finishFrame = finishButtonFrameInControlPanel(geometry_);
    controlPanel_->setContentView(std::move(control));

    // Uses controlFrame_ and maximumPreviewContentSize_, both set by the initialisers above.
    // preview_ must have its placement before its panel frame is read for the new window.
    previewGrowthFrame_ = growthFrameFor(context.selectionFrame, context.visibleFrame);
    preview_.updatePlacement({previewGrowthFrame_, context.selectionFrame, context.visibleFrame});
    previewPanel_ = makeScrollCapturePanel(preview_.panelFrame(), ScrollCapturePanelKind::plain, true,
                                           "tarnix-scroll-capture-preview");
    auto previewView = std::make_unique<PreviewView>(Rect{{}, preview_.panelFrame().size});
    previewView_ = previewView.get();
    previewPanel_->setContentView(std::move(previewView));

    const Rect visible = context.visibleFrame.standardized();
    // A provisional size, no larger than the screen area; sizeWarningPanel() replaces it when a
    // message comes.
    warningSize_ = {std::min(kScrollCaptureWarningDefaultSize.width, visible.width()),
                    std::min(kScrollCaptureWarningDefaultSize.height, visible.height())};
    warningPanel_ =
        makeScrollCapturePanel(warningPanelFrame(warningSize_, context.selectionFrame, visible),
                               ScrollCapturePanelKind::hit, false, "tarnix-scroll-capture-warning");
    auto warning = std::make_unique<WarningView>(Rect{{}, warningSize_}, *this);
    warningView_ = warning.get();
    warningPanel_->setContentView(std::move(warning));
    // The panel was created at its preferred frame; this moves it clear of the selection and
    // toolbar and sets warningHasPlace_.
    positionWarningPanel();
    applyTexts();
}

ScrollCapturePresentationController::~ScrollCapturePresentationController() {
    stop();
}

// The preview's usual place beside the controls, kept off the captured region: a growth frame
// that would overlap the selection is replaced by the largest free piece outside it, or by
// nothing (the preview must never show up in the frames it is made of).
Rect ScrollCapturePresentationController::growthFrameFor(const Rect& selectionFrame,
                                                         const Rect& visibleFrame) const {
    const Rect frame = previewPlacementFrame({controlFrame_}, selectionFrame, maximumPreviewContentSize_,
                                             visibleFrame, kScrollCapturePreviewSpacing);
    const Rect selection = selectionFrame.standardized();
    if (!frame.intersects(selection)) return frame;
    const Rect v = visibleFrame.standardized();
    // This empty rectangle is returned when no piece qualifies and means that there is no room.
    Rect best{v.minX(), v.minY(), 0, 0};
    double bestArea = 0;
    for (const Rect& piece : freeRegions(v, {controlFrame_, selection}, kScrollCapturePreviewSpacing)) {
        // Pieces are compared by the part the preview could fill. With a maximum of 240 by 600, a
        // piece of 300 by 400 counts as 240 * 400 = 96000.
        const Size capped{std::min(piece.width(), maximumPreviewContentSize_.width),
                          std::min(piece.height(), maximumPreviewContentSize_.height)};
        // Pieces lower than 120 points are passed over, however wide they are; if the maximum
        // itself is lower than 120, that maximum is the limit.
        if (capped.height < std::min(120.0, maximumPreviewContentSize_.height)) continue;
        // On equal areas the piece that comes first in the list is kept.
        if (capped.width * capped.height > bestArea) {
            bestArea = capped.width * capped.height;
            best = {piece.minX(), piece.minY(), capped.width, capped.height};
        }
    }
    return best;
}

// Empty after stop(), when the view pointer has been cleared.
Rect ScrollCapturePresentationController::finishButtonFrame() const {
    return controlView_ ? controlView_->finishFrame : Rect{};
}

void ScrollCapturePresentationController::applyTexts() {
    finishTitle_ = L10n{language_}.text(L10n::Key::finishScrollCapture);
    if (controlView_) {
        controlView_->setToolTip(QString::fromStdString(finishTitle_));
        controlView_->setAccessibilityLabel(finishTitle_);
    }
    if (warningView_) {
        // With no message the tooltip names what the close button does; otherwise it carries the
        // whole message, which the panel may show clipped.
        warningView_->setToolTip(
            QString::fromStdString(warningMessage_.empty() ? dismissTitle(language_) : warningMessage_));
        warningView_->setAccessibilityLabel(noticeDescription(language_) + ": " + warningMessage_);
    }
}

void ScrollCapturePresentationController::applyLanguage(AppLanguage language) {
    // After stop() the language is not even stored, as there are no views left to take the texts.
    if (language == language_ || stopped_) return;
    language_ = language;
    applyTexts();
    updatePlacement(placementSelectionFrame_, placementVisibleFrame_);
}

void ScrollCapturePresentationController::updatePlacement(const Rect& selectionFrame,
                                                          const Rect& visibleFrame) {
    // Stored first: positionWarningPanel() below reads these members, as do applyLanguage() and
    // sizeWarningPanel() later.
    placementSelectionFrame_ = selectionFrame;
    placementVisibleFrame_ = visibleFrame;
    previewGrowthFrame_ = growthFrameFor(selectionFrame, visibleFrame);
    preview_.updatePlacement({previewGrowthFrame_, selectionFrame, visibleFrame});
    applyPreviewFrames();
    positionWarningPanel();
}

void ScrollCapturePresentationController::applyPreviewFrames() {
    // The panel pointer is empty after teardown, and previewView_ is then null too, so this check
    // protects the uses of both.
    if (!previewPanel_) return;
    previewPanel_->setFrame(preview_.panelFrame());
    previewView_->imageFrame = preview_.imageFrame();
    previewView_->boxFrame = preview_.boxFrame();
    previewView_->setNeedsDisplay();
    // A panel without room stays off screen rather than over the captured region, and comes up
    // when a new placement gives it room.
    if (preview_.panelFrame().isEmpty()) {
        if (previewPanel_->isVisible()) previewPanel_->orderOut();
    } else if (hasStarted_ && !stopped_ && !savingVisibility_ && !previewPanel_->isVisible()) {
        previewPanel_->orderFrontRegardless();
    }
}

void ScrollCapturePresentationController::orderPreviewFront() {
    if (!preview_.panelFrame().isEmpty()) previewPanel_->orderFrontRegardless();
}

void ScrollCapturePresentationController::show(const Rect& selectionFrame, const Rect& visibleFrame) {
    if (stopped_) return;
    // A repeated show() updates the placement of the preview and the notice and leaves the order
    // of the windows alone. The control panel stays at the frame it was built with.
    updatePlacement(selectionFrame, visibleFrame);
    if (hasStarted_) return;
    hasStarted_ = true;
    // Taken before the control panel is ordered front; afterwards the snapshot would contain the
    // panel itself instead of the toolbar beneath it.
    if (!platform::windowsCanBeTranslucent())
        controlView_->snapshot = platform::snapshotOfScreenArea(controlFrame_);
    controlPanel_->orderFrontRegardless();
    orderPreviewFront();
}

void ScrollCapturePresentationController::applyPreview(const platform::Image& image,
                                                       ScrollCapturePreviewEdge edge,
                                                       const ScrollCapturePreviewViewport& viewport) {
    if (stopped_) return;
    // The view gets the image before applyPreviewFrames() hands it the matching frames and asks
    // for a redraw, so the two are drawn together.
    previewView_->image = image;
    preview_.applyPreview(image.pointSize(), edge, viewport);
    applyPreviewFrames();
    positionWarningPanel();
    const Rect box = preview_.boxFrame();
    platform::systemLogf(
        "tarnix scroll-capture preview applied edge=%s documentHeight=%.2f indicator={{%g, %g}, {%g, %g}}",
        toString(edge), preview_.imageFrame().height(), box.minX(), box.minY(), box.width(), box.height());
}

void ScrollCapturePresentationController::applyViewportScroll(const ScrollCaptureScrollActivity& activity) {
    if (stopped_) return;
    // Moves the indicator between previews without a new image; a scroll for which preview_
    // returns false costs no redraw.
    if (preview_.applyViewportScroll(activity)) applyPreviewFrames();
}

void ScrollCapturePresentationController::sizeWarningPanel(const std::string& message) {
    // Rounded up so that a fraction of a point does not clip the last letter. The new size reaches
    // the window through positionWarningPanel(), which has to follow.
    const double measured = std::ceil(warningLabelFont().width(message));
    warningSize_ = warningPanelSize(measured, placementVisibleFrame_);
    warningView_->message = message;
}

void ScrollCapturePresentationController::positionWarningPanel() {
    if (!warningPanel_) return;
    const Rect preferred = warningPanelFrame(warningSize_, placementSelectionFrame_, placementVisibleFrame_);
    // Clear of the toolbar too: the notice must not hide the buttons the user finishes with.
    const auto frame = frameClearOfSelection(preferred, placementSelectionFrame_, placementVisibleFrame_,
                                             kScrollCapturePreviewSpacing, geometry_.toolbarFrame);
    warningHasPlace_ = frame.has_value();
    // Without a free place the panel still gets its preferred frame, but it is kept hidden so that
    // it does not cover the selection or the toolbar.
    warningPanel_->setFrame(frame.value_or(preferred));
    // This method can hide the notice but does not show it; showWarning() and
    // restorePanelsAfterSaving() do that, and both consult warningHasPlace_.
    if (!warningHasPlace_ && warningPanel_->isVisible()) warningPanel_->orderOut();
    warningView_->setNeedsDisplay();
}

void ScrollCapturePresentationController::showWarning(const std::string& message) {
    if (stopped_) return;
    // The size comes first because the position is computed from it, and both before the test of
    // warningHasPlace_ below.
    sizeWarningPanel(message);
    positionWarningPanel();
    warningMessage_ = message;
    applyTexts();
    // Before show(), or without a free place, the message is stored and the panel stays off
    // screen.
    if (!hasStarted_ || !warningHasPlace_) return;
    // Made transparent before it is ordered front, or the notice would flash at full strength
    // before the fade.
    warningPanel_->setAlphaValue(0);
    warningPanel_->orderFrontRegardless();
    warningPanel_->animateAlpha(1, 0.16, [] {});
}

void ScrollCapturePresentationController::clearWarning() {
    if (!warningPanel_) return;
    warningMessage_.clear();
    warningView_->message.clear();
    applyTexts();
    // A fade may have left the panel partly transparent, so full opacity is set again.
    warningPanel_->setAlphaValue(1);
    warningPanel_->orderOut();
}

void ScrollCapturePresentationController::dismissWarningPressed() {
    clearWarning();
}

void ScrollCapturePresentationController::finishPressed() {
    platform::systemLog("tarnix scroll-capture finish button pressed");
    if (terminalActionTriggered_ || stopped_) {
        platform::systemLog("tarnix scroll-capture terminal action ignored: already triggered");
        return;
    }
    terminalActionTriggered_ = true;
    // Presses now pass through to the window below, until rearmTerminalAction() lets the panel
    // take them again.
    if (controlPanel_) controlPanel_->setIgnoresMouseEvents(true);
    // The callback may stop this controller; nothing of it is touched afterwards but the log.
    if (auto onFinish = onFinish_) onFinish();
    platform::systemLog("tarnix scroll-capture terminal action delivered");
}

// Undoes both steps of finishPressed(), the flag and the ignored mouse events; undoing one alone
// would leave the button dead.
void ScrollCapturePresentationController::rearmTerminalAction() {
    if (stopped_) return;
    terminalActionTriggered_ = false;
    controlPanel_->setIgnoresMouseEvents(false);
}

void ScrollCapturePresentationController::hidePanelsForSaving() {
    if (!hasStarted_ || stopped_) return;
    // Recorded once: a second call finds the notice already hidden and would otherwise overwrite
    // "was visible" with false.
    if (!savingVisibility_) savingVisibility_ = ScrollCaptureSavingVisibility{warningPanel_->isVisible()};
    controlPanel_->orderOut();
    previewPanel_->orderOut();
    warningPanel_->orderOut();
}

void ScrollCapturePresentationController::restorePanelsAfterSaving() {
    if (!hasStarted_ || stopped_) return;
    const auto record = savingVisibility_;
    // Cleared so that applyPreviewFrames() may show the preview again when a later placement gives
    // it room.
    savingVisibility_.reset();
    controlPanel_->orderFrontRegardless();
    orderPreviewFront();
    // The notice returns if it was up before saving, has not been cleared since and still has a
    // place.
    if (record && record->warningWasVisible && !isWarningLabelHidden() && warningHasPlace_) {
        warningPanel_->setAlphaValue(1);
        warningPanel_->orderFrontRegardless();
    }
}

void ScrollCapturePresentationController::stop() {
    if (stopped_) return;
    // Set before the teardown, so a stop() that comes in while the panels close returns at once.
    stopped_ = true;
    tearDownPanels();
}

void ScrollCapturePresentationController::tearDownPanels() {
    savingVisibility_.reset();
    for (auto* panel : {controlPanel_.get(), previewPanel_.get(), warningPanel_.get()})
        if (panel) panel->orderOut();
    warningMessage_.clear();
    // The views belong to the panels, so their pointers are cleared before the panels are
    // destroyed or handed over; the null checks elsewhere rely on this.
    controlView_ = nullptr;
    previewView_ = nullptr;
    warningView_ = nullptr;
    // Zero means that no button action is on the stack, and the panels can be destroyed right
    // here.
    if (gScrollPanelActionDepth == 0) {
        controlPanel_.reset();
        previewPanel_.reset();
        warningPanel_.reset();
        return;
    }
    // A view's mouseUp() is still running, so its panel must outlive this call. The panels,
    // already off screen, move to an object that Qt deletes from the event loop, after the action
    // has returned. The controller may be gone by then, so the views must not use owner_ while
    // they are destroyed.
    auto* graveyard = new ScrollPanelGraveyard;
    graveyard->panels.push_back(std::move(controlPanel_));
    graveyard->panels.push_back(std::move(previewPanel_));
    graveyard->panels.push_back(std::move(warningPanel_));
    graveyard->deleteLater();
}

}  // namespace tarnix
