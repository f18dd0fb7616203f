/*
 * Shows a captured image as a small floating thumbnail near the right edge of the visible screen
 * area, with a click to open it and a menu of further actions. The controller owns the panel,
 * whose view holds the image and calls back through a weak pointer to the controller's lifetime_.
 * Clicks and menu entries go through that pointer, so they do nothing once the controller is gone.
 * Closing is final: it sets stopped_, hides the panel, drops the image and then runs onClose_,
 * after which present, openFromMenu and close return at once.
 */
#include "capture/full_screen_capture_preview.h"

#include <algorithm>
#include <cmath>

#include "platform/drawing/graphics_context.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/floating_panel.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Rect;

// The scale is the smallest of the height fit, the width fit and 1, so a small image is not
// enlarged. A 1920 by 1080 image on a visible area of that size at the origin gets min(220/1080,
// 320/1920, 1) = 1/6, hence 320 by 180 at x 1580, y 20. The lower bounds of 1 prevent division by
// zero and negative sizes.
Rect fullScreenPreviewFrame(platform::Size imageSize, const Rect& visible) {
    const double w = std::max(imageSize.width, 1.0), h = std::max(imageSize.height, 1.0);
    const double availableHeight = std::clamp(visible.height() - 40, 1.0, 220.0);
    const double availableWidth = std::clamp(visible.width() - 40, 1.0, 320.0);
    const double s = std::min({availableHeight / h, availableWidth / w, 1.0});
    return {visible.maxX() - 20 - w * s, visible.minY() + 20, w * s, h * s};
}

namespace {

// The thumbnail: the image scaled to fit with a thin white border; a click opens it and a
// right click shows the context menu.
class PreviewImageView final : public platform::View {
  public:
    PreviewImageView(const Rect& frame, platform::Image image,
                     std::weak_ptr<FullScreenCapturePreviewController*> owner)
        : View(frame), image_(std::move(image)), owner_(std::move(owner)) {}

    void clearImage() {
        image_ = {};
        thumbnail_ = {};
        setNeedsDisplay();
    }

    // What the screen shows under the preview, painted first where a window's clear pixels
    // would show black (no compositing manager): its corners then show the desktop.
    platform::Image backdrop;

  protected:
    void draw(platform::GraphicsContext& context, const Rect&) override {
        const Rect b = bounds();
        if (!backdrop.isNull()) context.drawImage(backdrop, b);
        // Everything is masked to the rounded rectangle; the corners outside it stay clear.
        platform::Path shape;
        shape.addRoundedRect(b, kFullScreenPreviewCornerRadius, kFullScreenPreviewCornerRadius);
        context.saveGState();
        context.clipToPath(shape);
        context.setFillColor(platform::Color::rgba(0.93, 0.93, 0.93, 1));
        context.fillRect(b);
        if (!image_.isNull()) {
            const double ratio = devicePixelRatioF();
            const int w = std::max(1, int(std::lround(b.width() * ratio)));
            const int h = std::max(1, int(std::lround(b.height() * ratio)));
            // The scaled copy is kept between draws and rebuilt only when the pixel size changes,
            // as with a new pixel ratio: a 320 by 180 view needs 480 by 270 pixels at ratio 1.5.
            if (thumbnail_.isNull() || thumbnail_.pixelWidth() != w || thumbnail_.pixelHeight() != h)
                thumbnail_ = fullScreenPreviewThumbnail(image_, w, h);
            context.drawImage(thumbnail_, b);
        }
        // The border follows the rounded edge, inside it.
        platform::Path border;
        border.addRoundedRect(b.insetBy(0.5, 0.5), kFullScreenPreviewCornerRadius - 0.5,
                              kFullScreenPreviewCornerRadius - 0.5);
        context.setStrokeColor(platform::Color::rgba(1, 1, 1, 0.9));
        context.setLineWidth(1);
        context.strokePath(border);
        context.restoreGState();
    }
    void mouseDown(const platform::MouseEvent&) override {
        if (auto owner = owner_.lock()) (*owner)->openFromMenu();
    }
    void rightMouseDown(const platform::MouseEvent& event) override {
        auto owner = owner_.lock();
        if (!owner) return;
        std::vector<platform::ContextMenuItem> items;
        for (auto& entry : (*owner)->menuEntries()) {
            if (!entry.action) {
                items.push_back(platform::ContextMenuItem::separator());
                continue;
            }
            platform::ContextMenuItem item;
            item.title = entry.title;
            item.action = entry.action;
            item.keyEquivalent = entry.keyEquivalent;
            items.push_back(std::move(item));
        }
        platform::popUpContextMenu(items, event.locationOnScreen);
    }

  private:
    platform::Image image_;
    platform::Image thumbnail_;  // image_ at the view's pixel size
    std::weak_ptr<FullScreenCapturePreviewController*> owner_;
};

}  // namespace

platform::Image fullScreenPreviewThumbnail(const platform::Image& image, int pixelWidth, int pixelHeight) {
    if (image.isNull() || (image.pixelWidth() == pixelWidth && image.pixelHeight() == pixelHeight))
        return image;
    // The aspect ratio can be ignored because draw asks for the view's own pixel size, and the
    // view was already shaped to the image. The point size stays that of the full image.
    const QImage scaled =
        image.qimage().scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return platform::Image(scaled, image.pointSize());
}

FullScreenCapturePreviewController::FullScreenCapturePreviewController(
    FullScreenCapturePreviewContext context)
    : actions_(std::move(context.actions)),
      language_(context.language),
      lifetime_(std::make_shared<FullScreenCapturePreviewController*>(this)) {
    // The image's size must be read before the image is moved into the view below.
    const Rect frame = fullScreenPreviewFrame(context.image.pointSize(), context.visibleFrame);
    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    style.isOpaque = false;
    style.level = platform::WindowLevel::floating;
    style.identifier = "tarnix-full-screen-preview";
    panel_ = std::make_unique<platform::Window>(frame, style);
    panel_->setContentView(std::make_unique<PreviewImageView>(Rect(0, 0, frame.width(), frame.height()),
                                                              std::move(context.image), lifetime_));
}

FullScreenCapturePreviewController::~FullScreenCapturePreviewController() = default;

void FullScreenCapturePreviewController::present() {
    if (stopped_) return;
    auto* view = static_cast<PreviewImageView*>(panel_->contentView());
    // The snapshot has to be taken before the panel is shown, or it would contain the panel
    // itself; calling present again while it is visible keeps the first one.
    if (view && !panel_->isVisible() && !platform::windowsCanBeTranslucent())
        view->backdrop = platform::snapshotOfScreenArea(panel_->frame());
    panel_->orderFrontRegardless();
}

void FullScreenCapturePreviewController::close() {
    if (stopped_) return;
    // Set before the callback runs, so that a call to close from within it returns at once.
    stopped_ = true;
    panel_->orderOut();
    if (auto* view = static_cast<PreviewImageView*>(panel_->contentView())) view->clearImage();
    // Moved to a local because the callback may destroy this controller; no member is touched
    // after it starts.
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    if (onClose) onClose();
}

void FullScreenCapturePreviewController::applyLanguage(AppLanguage language) {
    if (stopped_ || language == language_) return;
    // Nothing needs rebuilding: menuEntries reads the language each time the menu is opened.
    language_ = language;
}

void FullScreenCapturePreviewController::openFromMenu() {
    if (stopped_) return;
    // Copied before close, whose callback may destroy the controller and actions_ with it.
    auto open = actions_.open;
    close();
    if (open) open();
}

std::vector<FullScreenCapturePreviewController::MenuEntry> FullScreenCapturePreviewController::menuEntries() {
    const bool english = language_ == AppLanguage::english;
    std::weak_ptr<FullScreenCapturePreviewController*> weak = lifetime_;
    auto call = [weak](void (FullScreenCapturePreviewController::*method)()) {
        return [weak, method] {
            if (auto owner = weak.lock()) ((**owner).*method)();
        };
    };
    auto action = [weak](std::function<void()> FullScreenCapturePreviewActions::*member) {
        return [weak, member] {
            if (auto owner = weak.lock()) {
                // Run from a copy, so the function outlives actions_ if it ends up destroying the
                // controller.
                auto run = (**owner).actions_.*member;
                if (run) run();
            }
        };
    };
    // Pin, copy and save call their action without closing the preview; only the first and last
    // entries close it themselves. Entries with a null action become separators in the view.
    return {{english ? "Show Toolbar (⇧)" : "显示工具条 (⇧)",
             call(&FullScreenCapturePreviewController::openFromMenu)},
            {"", nullptr},
            {english ? "Pin Image" : "贴图", action(&FullScreenCapturePreviewActions::pin)},
            {english ? "Copy Image" : "复制图片", action(&FullScreenCapturePreviewActions::copy),
             platform::MenuKeyEquivalent{"c", platform::modifier_flag::command}},
            {english ? "Save Image" : "保存图片", action(&FullScreenCapturePreviewActions::save),
             platform::MenuKeyEquivalent{"s", platform::modifier_flag::command}},
            {"", nullptr},
            {english ? "Close" : "关闭", call(&FullScreenCapturePreviewController::close),
             platform::MenuKeyEquivalent{"w", platform::modifier_flag::command}}};
}

}  // namespace tarnix
