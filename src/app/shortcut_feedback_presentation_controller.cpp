/*
 * Puts a key combination on screen in a borderless overlay panel and takes it away again by a
 * delayed fade. show() works out the frame, creates or reuses the panel and its view, and notes
 * which generation it waits for. The view's draw handler then reaches bubbleDrawn(), which has
 * scheduleFade() queue a work item; that item calls fade(), whose animation ends by destroying the
 * panel. These deferred callbacks hold a weak pointer to self_, and generation checks turn
 * outdated ones into no-ops.
 */
#include "app/shortcut_feedback_presentation_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/shortcut_feedback_bubble_view.h"
#include "platform/core/screen.h"
#include "platform/ui/floating_panel.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

// self_ points back at this object and the controller is its only lasting owner, so a callback
// that runs after destruction fails to lock its weak copy instead of reaching a dead controller.
ShortcutFeedbackPresentationController::ShortcutFeedbackPresentationController(
    PreferencesSettingsStoring& settingsStore, VisibleFrameProvider visibleFrameProvider,
    DelayedScheduler scheduler, ControlFramesProvider controlFramesProvider)
    : settingsStore_(settingsStore),
      visibleFrameProvider_(std::move(visibleFrameProvider)),
      scheduler_(std::move(scheduler)),
      controlFramesProvider_(std::move(controlFramesProvider)),
      self_(std::make_shared<ShortcutFeedbackPresentationController*>(this)) {}

ShortcutFeedbackPresentationController::~ShortcutFeedbackPresentationController() {
    if (fadeWorkItem_) fadeWorkItem_->cancel();
}

Rect ShortcutFeedbackPresentationController::defaultVisibleFrame() {
    const platform::Point pointer = platform::pointerLocation();
    for (const platform::Screen& screen : platform::Screen::screens()) {
        const Rect& f = screen.frame;
        // Both edges count as inside, so a pointer at x = 1920 between screens spanning 0 to 1920
        // and 1920 to 3840 picks the one listed first.
        if (pointer.x >= f.origin.x && pointer.x <= f.origin.x + f.size.width && pointer.y >= f.origin.y &&
            pointer.y <= f.origin.y + f.size.height) {
            return screen.visibleFrame;
        }
    }
    if (auto main = platform::Screen::main()) return main->visibleFrame;
    return Rect(0, 0, 1280, 720);
}

Rect ShortcutFeedbackPresentationController::panelFrame(double textWidth, const Rect& visible,
                                                        const std::vector<Rect>& avoid) {
    // A text width of 70.3 gives 71 + 44 + 14 = 129; a width of 30 gives 74, raised to the minimum
    // of 88, so 102 with the pointer.
    const double width =
        std::max(std::ceil(textWidth) + 44, 88.0) + ShortcutFeedbackBubbleView::kPointerWidth;
    const double height = ShortcutFeedbackBubbleView::kHeight;
    const Rect corner(visible.maxX() - kMargin - width, visible.minY() + kMargin, width, height);
    const auto covers = [&avoid](const Rect& frame) {
        return std::any_of(avoid.begin(), avoid.end(), [&frame](const Rect& r) {
            // Controls are standardized in case of a negative size, and an overlap needs area: a
            // bubble that merely touches a control's edge does not cover it.
            const Rect overlap = frame.intersection(r.standardized());
            return !overlap.isNull() && overlap.width() > 0 && overlap.height() > 0;
        });
    };
    if (!covers(corner)) return corner;
    // Beside (left of) and above each control, at the corner's height and column, and the other
    // three corners; the one nearest the usual corner that lies in the visible frame and covers
    // nothing.
    std::vector<Point> origins{{visible.minX() + kMargin, corner.minY()},
                               {corner.minX(), visible.maxY() - kMargin - height},
                               {visible.minX() + kMargin, visible.maxY() - kMargin - height}};
    for (const Rect& r : avoid) {
        // For a control at (1000, 20) sized 200 by 50 and a bubble 129 wide, the places to its
        // left start at x = 1000 - 28 - 129 = 843 and those above it at y = 70 + 28 = 98.
        const Rect s = r.standardized();
        origins.emplace_back(s.minX() - kMargin - width, corner.minY());
        origins.emplace_back(corner.minX(), s.maxY() + kMargin);
        origins.emplace_back(s.minX() - kMargin - width, s.minY());
        origins.emplace_back(s.maxX() - width, s.maxY() + kMargin);
    }
    std::optional<Rect> best;
    double bestDistance = 0;
    for (const Point& origin : origins) {
        const Rect frame(origin.x, origin.y, width, height);
        if (frame.minX() < visible.minX() || frame.maxX() > visible.maxX() || frame.minY() < visible.minY() ||
            frame.maxY() > visible.maxY() || covers(frame))
            continue;
        const double distance = std::hypot(frame.minX() - corner.minX(), frame.minY() - corner.minY());
        // The strict comparison keeps the earlier candidate on equal distances, so the order of
        // origins decides ties.
        if (!best || distance < bestDistance) {
            best = frame;
            bestDistance = distance;
        }
    }
    return best.value_or(corner);
}

std::unique_ptr<platform::Window> ShortcutFeedbackPresentationController::makePanel(const Rect& frame) const {
    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    style.ignoresMouseEvents = true;
    style.hasShadow = true;
    style.isOpaque = false;
    style.excludedFromCapture = true;
    style.level = platform::WindowLevel::overlay;
    style.identifier = "tarnix.shortcut-feedback";
    return std::make_unique<platform::Window>(frame, style);
}

void ShortcutFeedbackPresentationController::show(const HotKeySettings& shortcut, bool isEnabled) {
    if (!isEnabled) {
        hide();
        return;
    }
    const uint64_t generation = ++presentationGeneration_;
    // Cancelling stops a fade still waiting; one already animating is disarmed by the new
    // generation, so its completion leaves the reused panel alone.
    if (fadeWorkItem_) fadeWorkItem_->cancel();

    const std::string text = shortcut.displayText();
    const std::vector<Rect> controls = controlFramesProvider_
                                           ? controlFramesProvider_()
                                           : platform::Window::applicationControlFrames(panel_.get());
    const Rect frame =
        panelFrame(ShortcutFeedbackBubbleView::textWidth(text), visibleFrameProvider_(), controls);
    if (!panel_) panel_ = makePanel(frame);
    // The view and its draw handler are set up once per panel; a reused panel only gets new text
    // and a new frame.
    auto* view = dynamic_cast<ShortcutFeedbackBubbleView*>(panel_->contentView());
    if (!view) {
        auto bubble = std::make_unique<ShortcutFeedbackBubbleView>(
            Rect(0, 0, frame.size.width, frame.size.height), text);
        bubble->setDrawHandler([weak = std::weak_ptr(self_)] {
            if (auto self = weak.lock()) (*self)->bubbleDrawn();
        });
        view = bubble.get();
        panel_->setContentView(std::move(bubble));
    }
    view->setShortcutText(text);
    view->setAccessibilityLabel(text);
    view->setNeedsDisplay();
    panel_->setFrame(frame);
    // Without a compositing manager the bubble's clear corners would show black: its window
    // shows only the bubble, and round it the screen as it is now (an overlay opened by the
    // same key included, which a picture taken beforehand would not show).
    if (!platform::windowsCanBeTranslucent())
        panel_->setOutputRegion(ShortcutFeedbackBubbleView::outlineRows(frame.size));
    // An interrupted fade may have left the panel partly transparent.
    panel_->setAlphaValue(1);
    panel_->orderFrontRegardless();
    awaitingFirstFrame_ = generation;
}

// Any frame drawn after a show shows its combination: the first one starts the countdown.
void ShortcutFeedbackPresentationController::bubbleDrawn() {
    if (!awaitingFirstFrame_ || *awaitingFirstFrame_ != presentationGeneration_) return;
    // Emptying the value makes later redraws of the same show return above, so they cannot restart
    // the countdown.
    const uint64_t generation = *std::exchange(awaitingFirstFrame_, std::nullopt);
    scheduleFade(generation);
}

void ShortcutFeedbackPresentationController::scheduleFade(uint64_t generation) {
    platform::WorkItem item([weak = std::weak_ptr(self_), generation] {
        if (auto self = weak.lock()) (*self)->fade(generation);
    });
    fadeWorkItem_ = item;
    scheduler_(kFadeDelay, item);
}

void ShortcutFeedbackPresentationController::fade(uint64_t generation) {
    if (!panel_ || presentationGeneration_ != generation) return;
    panel_->animateAlpha(0, kFadeDuration, [weak = std::weak_ptr(self_), generation] {
        auto self = weak.lock();
        if (!self) return;
        ShortcutFeedbackPresentationController& controller = **self;
        // Checked again because a second passes during the animation: if a fade for generation 4
        // is running and show() moves on to 5, the panel now belongs to 5 and must stay.
        if (!controller.panel_ || controller.presentationGeneration_ != generation) return;
        controller.panel_->orderOut();
        controller.panel_.reset();
    });
}

// Removes the panel without a fade. With no panel it only clears the pending state, and the next
// enabled show() builds a fresh one.
void ShortcutFeedbackPresentationController::hide() {
    ++presentationGeneration_;
    awaitingFirstFrame_.reset();
    if (fadeWorkItem_) fadeWorkItem_->cancel();
    fadeWorkItem_.reset();
    if (panel_) {
        panel_->orderOut();
        panel_.reset();
    }
}

}  // namespace tarnix
