/*
 * Runs one floating window per pinned image, from creation to deferred close. The content view
 * turns mouse, wheel and key events into calls on the controller, which it holds weakly; the
 * controller asks the placement functions for a new frame and applies it to the window. The window
 * frame is the sole record of the pin's current place and size, and the image frame is derived
 * from it by taking off the margin. A list of weak pointers, shared by all pins, serves closing
 * them together. Hiding leaves a pin in that list, while closing is final.
 */
#include "results/pinned_image_window_controller.h"

#include <algorithm>
#include <cctype>

#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/cursor.h"
#include "platform/ui/floating_panel.h"
#include "platform/x11/key_codes.h"
#include "results/pinned_image_placement.h"
#include "settings/capture_png_save.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Entries are weak, so the list keeps no pin alive, and they stand in creation order. Being a
// local static, it is built on first use. An entry may be expired or closed, so readers go through
// registry().
std::vector<std::weak_ptr<PinnedImageWindowController>>& registryStorage() {
    static std::vector<std::weak_ptr<PinnedImageWindowController>> storage;
    return storage;
}

// The modifiers that count in shortcuts and in the Shift tap. Masking with this set drops every
// other flag bit, which therefore cannot spoil a match.
constexpr uint64_t kCommandKeys = platform::modifier_flag::shift | platform::modifier_flag::control |
                                  platform::modifier_flag::option | platform::modifier_flag::command;

// A toolbar-table shortcut (a letter with Command) against a key event: the same letter
// typed without modifiers, and exactly Command among Shift, Control, Option and Command.
bool matchesCommandLetter(const platform::KeyEvent& event, char letter) {
    // Works on a lowercased copy, so "C" matches 'c' too. The whole string is compared, so empty
    // or longer text does not match.
    std::string typed = event.charactersIgnoringModifiers;
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of non-ASCII text can have as plain char.
    std::ranges::transform(typed, typed.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return typed == std::string(1, letter) &&
           (event.modifierFlags & kCommandKeys) == platform::modifier_flag::command;
}

// The content view: the image inside its margin, the window drag, wheel zoom, the context
// menu, the key commands and the Shift tap.
class PinnedImageContentView final : public platform::View {
  public:
    PinnedImageContentView(const Rect& frame, platform::Image image,
                           std::weak_ptr<PinnedImageWindowController> controller)
        : View(frame), image_(std::move(image)), controller_(std::move(controller)) {
        // The margin round the glow has to stay clear for the desktop to show through it.
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::StrongFocus);
    }

    void setImage(platform::Image image) {
        image_ = std::move(image);
        setNeedsDisplay();
    }

  protected:
    // The image's place in view coordinates, at least one point each way however small the window.
    // currentImageFrame and shapeWindowToImage take off the same inset, so the three must change
    // together.
    Rect imageRect() const {
        const double inset = pinned::kContentInset;
        return {inset, inset, std::max(width() - 2 * inset, 1.0), std::max(height() - 2 * inset, 1.0)};
    }

    void draw(platform::GraphicsContext& context, const Rect&) override {
        const Rect r = imageRect();
        // A soft blue glow in the margin, widest and faintest outside.
        for (int step = 8; step >= 1; --step) {
            const double spread = step * 2.0;
            context.setStrokeColor({0.12 + 0.02 * (8 - step), 0.45 + 0.02 * (8 - step),
                                    0.82 + 0.02 * (8 - step), 0.05 * (9 - step) / 2.0});
            context.setLineWidth(2);
            context.strokeRect(r.insetBy(-spread + 1, -spread + 1));
        }
        context.setStrokeColor({0.36, 0.65, 0.92, 0.28});
        context.setLineWidth(1);
        context.strokeRect(r.insetBy(0.5, 0.5));
        context.drawImage(image_, r);
    }

    void mouseDown(const platform::MouseEvent& event) override {
        shiftCandidate_ = false;
        setFocus();
        // Where the window was gripped, kept for the whole drag.
        dragOffset_ = event.locationInWindow;
        setCurrentCursor(platform::Cursor(platform::StandardCursor::move));
    }
    void mouseDragged(const platform::MouseEvent&) override {
        shiftCandidate_ = false;
        auto controller = controller_.lock();
        if (!dragOffset_ || !controller) return;
        // The screen pointer is read afresh, since window coordinates shift as the window itself
        // moves. Gripped at (40, 30) with the pointer now at (500, 400), the window origin goes to
        // (460, 370).
        const Point pointer = platform::pointerLocation();
        controller->moveWindowTo({pointer.x - dragOffset_->x, pointer.y - dragOffset_->y});
    }
    void mouseUp(const platform::MouseEvent& event) override {
        shiftCandidate_ = false;
        dragOffset_.reset();
        applyCursorRule(event.locationInWindow);
    }
    void mouseMoved(const platform::MouseEvent& event) override { applyCursorRule(event.locationInWindow); }
    void mouseExited() override { setCurrentCursor(platform::Cursor(platform::StandardCursor::arrow)); }
    void rightMouseDown(const platform::MouseEvent& event) override {
        shiftCandidate_ = false;
        if (auto controller = controller_.lock())
            platform::popUpContextMenu(controller->makeContextMenu(), event.locationOnScreen);
    }
    void scrollWheel(const platform::ScrollWheelEvent& event) override {
        shiftCandidate_ = false;
        auto controller = controller_.lock();
        // A purely horizontal scroll has deltaY 0 and would otherwise fall into the zoom-out
        // branch. Beyond that only the sign counts: each event is one step, whatever its delta.
        if (!controller || event.deltaY == 0) return;
        controller->zoom(event.deltaY > 0 ? 1.08 : 0.92, platform::pointerLocation());
    }
    // The gesture's own point is ignored: zoom wants its anchor in screen space, which
    // pointerLocation gives. A magnification of 0.1 becomes a factor of 1.1.
    void magnify(double magnification, Point) override {
        shiftCandidate_ = false;
        if (auto controller = controller_.lock())
            controller->zoom(1 + magnification, platform::pointerLocation());
    }
    // Recognises a lone Shift tap in two events: Shift held by itself arms shiftCandidate_, and
    // the release of all modifiers fires it. A button press, drag, wheel turn or key press in
    // between clears the flag, and Shift pressed during a drag does not arm it.
    void flagsChanged(uint64_t flags) override {
        const uint64_t held = flags & kCommandKeys;
        if (held != 0) {
            shiftCandidate_ = held == platform::modifier_flag::shift && !dragOffset_;
        } else if (shiftCandidate_) {
            // Cleared before the call, so one tap toggles once.
            shiftCandidate_ = false;
            if (auto controller = controller_.lock()) controller->toggleEditing();
        }
    }
    void keyDown(const platform::KeyEvent& event) override {
        shiftCandidate_ = false;
        // The local shared pointer keeps the controller, and so the window and this view, alive
        // until the handler returns.
        auto controller = controller_.lock();
        if (controller && controller->handleKeyCommand(event)) return;
        // Reached only when no shortcut took the event. Escape merely hides the pin, which
        // present() can show again; the two delete keys close it for good.
        if (event.keyCode == platform::vk::Escape) {
            if (controller) controller->hidePinnedWindow();
        } else if (event.keyCode == platform::vk::Delete || event.keyCode == platform::vk::ForwardDelete) {
            if (controller) controller->closePinnedWindow();
        }
    }

  private:
    void applyCursorRule(Point location) {
        setCurrentCursor(platform::Cursor(imageRect().contains(location) ? platform::StandardCursor::move
                                                                         : platform::StandardCursor::arrow));
    }

    platform::Image image_;
    // Weak because the controller owns the window and the window owns this view: a shared pointer
    // here would be a cycle, and no pin would ever be freed.
    std::weak_ptr<PinnedImageWindowController> controller_;
    // Set only between button press and release, so it also tells whether a drag is under way.
    std::optional<Point> dragOffset_;
    bool shiftCandidate_ = false;
};

}  // namespace

// Leaves the window unbuilt, as weak_from_this() yields nothing until a shared pointer owns the
// object; create() does the rest. The aspect ratio is fixed here and zoom keeps to it, with the
// height taken as at least 1 to avoid dividing by zero.
PinnedImageWindowController::PinnedImageWindowController(const platform::Image& image,
                                                         PinnedImageServices services, AppLanguage language)
    : watermarkDocumentCreatedAt_(platform::now()),
      pinnedImage_(image),
      imageAspectRatio_(image.pointSize().width / std::max(1.0, image.pointSize().height)),
      services_(std::move(services)),
      language_(language) {}

std::shared_ptr<PinnedImageWindowController> PinnedImageWindowController::create(const platform::Image& image,
                                                                                 const Rect& screenRect,
                                                                                 PinnedImageServices services,
                                                                                 AppLanguage language) {
    // The constructor is private, out of reach of make_shared, hence the plain new. Ownership must
    // be in place before buildWindow, which hands the view a weak pointer to the controller.
    std::shared_ptr<PinnedImageWindowController> controller(
        new PinnedImageWindowController(image, std::move(services), language));
    // The screens are read through the controller because the services argument has been moved
    // from by now.
    controller->initialImageFrame_ =
        pinned::initialImageFrame(screenRect, image.pointSize(), controller->services_.screens());
    controller->buildWindow(controller->initialImageFrame_);
    registryStorage().push_back(controller);
    return controller;
}

// No owner is left at this point, so this pin's own entry no longer locks and is erased along with
// any other expired ones.
PinnedImageWindowController::~PinnedImageWindowController() {
    std::erase_if(registryStorage(), [this](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == this;
    });
}

// Takes the image frame and makes the window larger by the margin: a 200 by 100 image gets a 236
// by 136 window. The view has the same size but starts at (0, 0).
void PinnedImageWindowController::buildWindow(const Rect& imageFrame) {
    platform::WindowStyle style;
    style.borderless = true;
    style.hasShadow = false;
    style.isOpaque = false;
    style.level = platform::WindowLevel::floating;
    style.onAllDesktops = true;
    style.identifier = "tarnix-pinned-image";
    const double inset = pinned::kContentInset;
    window_ = std::make_unique<platform::Window>(imageFrame.insetBy(-inset, -inset), style);
    window_->setContentView(std::make_unique<PinnedImageContentView>(
        Rect(0, 0, imageFrame.width() + 2 * inset, imageFrame.height() + 2 * inset), pinnedImage_,
        weak_from_this()));
    // Lets the view follow the pointer with no button down, which its cursor rule depends on.
    window_->contentView()->setAcceptsMouseMovedEvents(true);
    shapeWindowToImage();
}

// Without a compositing manager the margin's clear pixels would frame the image in black: the
// window then shows the image alone, and the desktop stays in view where the glow would be.
void PinnedImageWindowController::shapeWindowToImage() {
    if (!window_ || platform::windowsCanBeTranslucent()) return;
    const Rect frame = window_->frame();
    const double inset = pinned::kContentInset;
    // The region is in window coordinates and depends on the size alone. It must therefore be set
    // again after a resize, as setImageFrame does, but not after a move.
    window_->setOutputRegion(std::vector<Rect>{Rect(inset, inset, std::max(frame.width() - 2 * inset, 1.0),
                                                    std::max(frame.height() - 2 * inset, 1.0))});
}

// Works for a new or a hidden pin; a closed one stays closed.
void PinnedImageWindowController::present() {
    if (!window_ || closed_) return;
    window_->orderFrontRegardless();
}

// The inverse of setImageFrame: what that adds round the image is taken off here, with each side
// kept to at least 1 point.
Rect PinnedImageWindowController::currentImageFrame() const {
    if (!window_) return initialImageFrame_;
    const Rect frame = window_->frame();
    const double inset = pinned::kContentInset;
    return {frame.minX() + inset, frame.minY() + inset, std::max(frame.width() - 2 * inset, 1.0),
            std::max(frame.height() - 2 * inset, 1.0)};
}

void PinnedImageWindowController::setImageFrame(const Rect& imageFrame) {
    if (!window_) return;
    const double inset = pinned::kContentInset;
    window_->setFrame(imageFrame.insetBy(-inset, -inset));
    shapeWindowToImage();
    window_->contentView()->setNeedsDisplay();
}

// Gives zoom its size limit. If the window lies on no screen the primary one is used, and failing
// that the window's own frame, so there is always a limit to apply.
Rect PinnedImageWindowController::visibleFrameOfWindow() const {
    const Rect frame = window_ ? window_->frame() : initialImageFrame_;
    if (auto visible = pinned::screenFramesContaining(frame, services_.screens())) return *visible;
    if (auto primary = platform::Screen::primary()) return primary->visibleFrame;
    return frame;
}

void PinnedImageWindowController::zoom(double factor, Point anchor) {
    if (!window_) return;
    // No frame comes back when the size would not change, for instance at the smallest or largest
    // size, and the window is then left untouched.
    if (auto frame = pinned::zoomedImageFrame(currentImageFrame(), factor, anchor, visibleFrameOfWindow(),
                                              imageAspectRatio_))
        setImageFrame(*frame);
}

void PinnedImageWindowController::moveWindowTo(Point origin) {
    if (!window_) return;
    const Rect frame = window_->frame();
    std::optional<Rect> screen;
    for (const auto& s : services_.screens())
        if (s.frame.intersects(frame)) {
            // The limit is the full screen frame, not the visible one, so a pin may lie over areas
            // reserved for panels. A window that overlaps no screen is moved without limit.
            screen = s.frame;
            break;
        }
    window_->setFrame(pinned::constrainFrame(Rect(origin, frame.size), screen));
}

double PinnedImageWindowController::alphaValue() const {
    return window_ ? window_->alphaValue() : 1.0;
}

// Copies the image at its own resolution: zoom and opacity act on the window and never touch
// pinnedImage_.
void PinnedImageWindowController::copyImage() {
    copyImageToPasteboard(pinnedImage_);
}

void PinnedImageWindowController::copyImageToPasteboard(const platform::Image& image) {
    services_.pasteboard.writeImage(image);
}

// The view draws from its own image member, so both must be replaced together. The window frame
// stays as it is, and the new image is drawn into the same rectangle.
void PinnedImageWindowController::setPinnedImage(platform::Image image) {
    pinnedImage_ = std::move(image);
    // The cast relies on buildWindow, which installs a PinnedImageContentView as the content view.
    if (window_ && window_->contentView())
        static_cast<PinnedImageContentView*>(window_->contentView())->setImage(pinnedImage_);
}

void PinnedImageWindowController::saveImage() {
    // The window may close while the panel or an alert is up: the controller stays alive until the
    // save ends, and the picture saved is the one the user asked to save.
    const auto hold = weak_from_this().lock();
    const platform::Image image = pinnedImage_;
    // Logs just the failures named here; any other step passes silently. It captures nothing, so
    // it does not depend on the controller's lifetime.
    const auto report = [](CapturePNGSaveStep step, const std::string& detail) {
        if (step == CapturePNGSaveStep::nameTooLong)
            platform::systemLog("tarnix pinned image save failed: the file name is too long");
        else if (step == CapturePNGSaveStep::destinationUnavailable ||
                 step == CapturePNGSaveStep::encodeFailed)
            platform::systemLog("tarnix pinned image save failed: " + detail);
    };
    CapturePNGSaving saving{services_.savePanel, services_.filenameProvider, language_,
                            services_.saveAlertPresenter, report};
    saveCapturePNG(image, saving);
}

// Restores the place as well as the size, since the stored frame includes the origin the pin
// started at.
void PinnedImageWindowController::resetSize() {
    setImageFrame(initialImageFrame_);
    relayoutEditingOverlay();  // an open editing overlay stays round the pin
}

void PinnedImageWindowController::setOpacity(double alpha) {
    if (window_) window_->setAlphaValue(alpha);
}

void PinnedImageWindowController::toggleAlwaysOnTop() {
    // The level flips even without a window, so level_ is the setting itself and the window merely
    // follows it.
    level_ = level_ == kFloatingLevel ? kNormalLevel : kFloatingLevel;
    if (!window_ || !window_->contentView()) return;
    window_->setStaysOnTop(level_ == kFloatingLevel);
    // The pin came to the front: an open editing overlay goes back above it, with the keyboard.
    if (editingOverlayWindow_) {
        relayoutEditingOverlay();
        editingOverlayWindow_->platformWindow().makeKeyAndOrderFront();
    }
}

// Can be called repeatedly; the first call does the work. closed_ is set before anything else, so
// a nested call returns at once and registry() leaves this pin out immediately, though its entry
// is erased later.
void PinnedImageWindowController::closePinnedWindow() {
    if (closed_) return;
    closed_ = true;
    endEditing();
    if (window_) window_->orderOut();
    // The owner drops the controller (and with it the window and the view that may be
    // handling this very event) on a later turn of the main loop.
    auto onClose = std::move(onClose_);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
    onClose_ = nullptr;
    // This reference keeps the controller alive until the queued block has run, even if the owner
    // lets go earlier.
    auto self = shared_from_this();
    platform::MainQueue::async([self, onClose] {
        // Erased before the callback, so the owner's handler finds the list already without this
        // pin.
        std::erase_if(registryStorage(), [&](const auto& weak) { return weak.lock() == self; });
        if (onClose) onClose();
    });
}

// Does nothing when already hidden, so onHide_ runs once per hiding. The pin stays in the
// registry, and closing all pins therefore includes hidden ones.
void PinnedImageWindowController::hidePinnedWindow() {
    if (!window_ || !window_->isVisible()) return;
    window_->orderOut();
    if (onHide_) onHide_();
}

void PinnedImageWindowController::closeAllPinnedWindows() {
    // Loops over a snapshot of shared pointers, so pins stay alive and the loop stays valid
    // whatever a close does to the stored list.
    for (const auto& controller : registry()) controller->closePinnedWindow();
}

std::vector<std::shared_ptr<PinnedImageWindowController>> PinnedImageWindowController::registry() {
    std::vector<std::shared_ptr<PinnedImageWindowController>> live;
    for (const auto& weak : registryStorage())
        if (auto controller = weak.lock(); controller && !controller->closed_) live.push_back(controller);
    return live;
}

void PinnedImageWindowController::perform(PinnedImageWindowCommand command) {
    switch (command) {
        case PinnedImageWindowCommand::resetSize:
            resetSize();
            break;
        case PinnedImageWindowCommand::toggleAlwaysOnTop:
            toggleAlwaysOnTop();
            break;
        case PinnedImageWindowCommand::closeCurrent:
            closePinnedWindow();
            break;
        case PinnedImageWindowCommand::closeAll:
            closeAllPinnedWindows();
            break;
    }
}

// Returns true when the event was used, which stops the view from going on to Escape and the
// delete keys. Copy and save are tested first, ahead of the command table.
bool PinnedImageWindowController::handleKeyCommand(const platform::KeyEvent& event) {
    if (matchesCommandLetter(event, 'c')) {
        copyImage();
        return true;
    }
    if (matchesCommandLetter(event, 's')) {
        saveImage();
        return true;
    }
    if (auto command = pinnedImageWindowCommand(event)) {
        perform(*command);
        return true;
    }
    return false;
}

namespace {
platform::ContextMenuItem closeAllItem(bool english) {
    platform::ContextMenuItem item;
    item.title = english ? "Close All Pins" : "关闭全部贴图";
    item.keyEquivalent =
        platform::MenuKeyEquivalent{"w", platform::modifier_flag::command | platform::modifier_flag::shift};
    // Bound to no particular pin, so it still works if the one whose menu was opened has gone.
    item.action = [] { PinnedImageWindowController::closeAllPinnedWindows(); };
    return item;
}
}  // namespace

// Built afresh for each opening, so check marks, opacity and language reflect the state at that
// moment.
std::vector<platform::ContextMenuItem> PinnedImageWindowController::makeContextMenu() {
    const bool english = language_ == AppLanguage::english;
    auto weak = weak_from_this();
    auto item = [&](const char* en, const char* zh, void (PinnedImageWindowController::*action)(),
                    std::optional<platform::MenuKeyEquivalent> key = std::nullopt, bool checked = false) {
        platform::ContextMenuItem result;
        result.title = english ? en : zh;
        result.keyEquivalent = std::move(key);
        result.checked = checked;
        // Runs after this function has returned, so it captures by value. The weak pointer turns a
        // choice made after the pin has gone into a no-op.
        result.action = [weak, action] {
            if (auto self = weak.lock()) ((*self).*action)();
        };
        return result;
    };
    using platform::modifier_flag::command;
    std::vector<platform::ContextMenuItem> opacity;
    for (double step : {1.0, 0.8, 0.6, 0.4}) {
        platform::ContextMenuItem entry;
        // Rounded, not truncated: a product a hair under 60 would otherwise read 59%.
        entry.title = std::to_string(int(std::lround(step * 100))) + "%";
        // The tolerance allows for an alpha that does not compare exactly equal. The steps are 0.2
        // apart, so at most one entry is checked, and an alpha of 0.7 checks none.
        entry.checked = std::abs(alphaValue() - step) < 0.01;
        entry.action = [weak, step] {
            if (auto self = weak.lock()) self->setOpacity(step);
        };
        opacity.push_back(std::move(entry));
    }
    platform::ContextMenuItem opacityItem;
    opacityItem.title = english ? "Opacity" : "不透明度";
    opacityItem.submenu = std::move(opacity);
    return {item("Show Toolbar (⇧)", "显示工具条 (⇧)", &PinnedImageWindowController::toggleEditing,
                 std::nullopt, isEditing()),
            item("Copy Image", "复制图片", &PinnedImageWindowController::copyImage,
                 platform::MenuKeyEquivalent{"c", command}),
            item("Save Image", "保存图片", &PinnedImageWindowController::saveImage,
                 platform::MenuKeyEquivalent{"s", command}),
            platform::ContextMenuItem::separator(),
            item("Reset Size", "恢复原始大小", &PinnedImageWindowController::resetSize,
                 platform::MenuKeyEquivalent{"r", command}),
            std::move(opacityItem),
            item("Always on Top", "置顶", &PinnedImageWindowController::toggleAlwaysOnTop,
                 platform::MenuKeyEquivalent{"t", command}, level_ == kFloatingLevel),
            platform::ContextMenuItem::separator(),
            item("Close", "关闭", &PinnedImageWindowController::hidePinnedWindow,
                 platform::MenuKeyEquivalent{"w", command}),
            closeAllItem(english)};
}

}  // namespace tarnix
