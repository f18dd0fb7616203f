// Editing a pinned image: the pinned window opens a selection overlay around itself with its
// image as the background and its frame as the locked selection. While the overlay is up the
// pin still zooms, moves, shows its menu and takes its key commands through it, and the
// overlay follows the pin. A result burns the annotations into the pinned image.

#include <cmath>

#include "annotation/final_image_rendering.h"
#include "overlay/core/selection_overlay.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/ui/alert.h"
#include "platform/ui/floating_panel.h"
#include "results/pinned_image_editing.h"
#include "results/pinned_image_window_controller.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// Tool styles of an editing session when the application gave no store: kept in memory.
AnnotationToolPreferencesStoring& sessionToolPreferencesStore() {
    static InMemoryAnnotationToolPreferences store;
    return store;
}

// The window is destroyed on a later turn of the main loop: the overlay may be in the middle
// of handling the event that ended it.
void retire(std::shared_ptr<SelectionOverlayWindow> window) {
    if (window) platform::MainQueue::async([window] {});
}

}  // namespace

Rect PinnedImageWindowController::screenFrameForEditing(const Rect& imageFrame) const {
    const auto screens = services_.screens();
    const Point centre = imageFrame.center();
    for (const auto& screen : screens)
        if (screen.frame.contains(centre)) return screen.frame;
    for (const auto& screen : screens)
        if (screen.frame.intersects(imageFrame)) return screen.frame;
    if (auto main = platform::Screen::main()) return main->frame;
    if (!screens.empty()) return screens.front().frame;
    return imageFrame;
}

// Without a compositing manager the overlay's clear pixels round the pin would show black: it
// shows the desktop there instead, read without tarnix's windows once for the pin's screen
// (again only when the pin moves to another screen).
std::optional<platform::Image> PinnedImageWindowController::editingBackgroundFor(
    const pinned::EditingLayout& layout, const Rect& screenFrame) {
    if (!platform::windowsCanBeTranslucent() &&
        (!editingBackdrop_ || editingBackdrop_->frame != screenFrame)) {
        std::optional<platform::Image> desktop = services_.desktopCapture
                                                     ? services_.desktopCapture(screenFrame)
                                                     : platform::snapshotOfScreenArea(screenFrame);
        if (desktop && !desktop->isNull())
            editingBackdrop_ = pinned::EditingBackdrop{*desktop, screenFrame};
        else
            editingBackdrop_.reset();
    }
    return pinned::editingBackground(pinnedImage_, layout, editingBackdrop_ ? &*editingBackdrop_ : nullptr);
}

void PinnedImageWindowController::beginEditing() {
    if (editingOverlayWindow_ || closed_ || !window_) return;
    const Rect imageFrame = currentImageFrame();
    const Rect screenFrame = screenFrameForEditing(imageFrame);
    const pinned::EditingLayout layout = pinned::editingLayout(imageFrame, screenFrame);
    editingBackdrop_.reset();
    auto background = editingBackgroundFor(layout, screenFrame);
    if (!background) {
        platform::systemLog("tarnix pinned image editing could not make its background");
        return;
    }
    AppSettings settings;
    settings.language = language_;
    settings.paletteVisibleCount = AppSettings::maximumPaletteVisibleCount;

    std::weak_ptr<PinnedImageWindowController> weak = weak_from_this();
    SelectionOverlayConfiguration c;
    c.documentCreatedAt = watermarkDocumentCreatedAt_;
    c.windowFrame = layout.overlayFrame;
    c.windowLevel = 3;
    c.initialLockedSelectionRect = layout.selectionRect;
    c.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                  SelectionOverlayToolbarButton::cancel, SelectionOverlayToolbarButton::pin};
    c.showsAnnotationToolbarButtons = true;
    c.showsFinishEditingButton = true;
    c.allowsSelectionGeometryEditing = false;
    c.showsSelectionBorder = false;
    c.showsMosaicRectangleSelectionOutline = true;
    c.showsSelectionMeasurementControl = false;
    c.allowsPassiveColorSampler = false;
    c.usesArrowCursorWhenIdle = true;
    c.usesMoveCursorInsideSelectionWhenIdle = true;
    c.outsideSelectionDimAlpha = 0;
    c.usesWindowBoundsForLayout = true;
    c.completesBeforeOrderingOut = true;
    c.pinnedImageScaleHandler = [weak](double factor, Point pointer) {
        if (auto self = weak.lock()) {
            self->zoom(factor, pointer);
            self->relayoutEditingOverlay();
        }
    };
    c.pinnedImageDragBegan = [weak](Point pointer) {
        auto self = weak.lock();
        if (!self) return;
        const Rect frame = self->currentImageFrame();
        self->editingDragOffsetInScreen_ = Point(pointer.x - frame.minX(), pointer.y - frame.minY());
        if (self->editingOverlayWindow_) self->editingOverlayWindow_->setAlphaValue(0);
    };
    c.pinnedImageDragChanged = [weak](Point pointer) {
        auto self = weak.lock();
        if (!self || !self->editingDragOffsetInScreen_) return;
        const Rect frame = self->currentImageFrame();
        const Point offset = *self->editingDragOffsetInScreen_;
        self->setImageFrame(Rect(pointer.x - offset.x, pointer.y - offset.y, frame.width(), frame.height()));
        self->relayoutEditingOverlay();
    };
    c.pinnedImageDragEnded = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->editingDragOffsetInScreen_.reset();
        self->relayoutEditingOverlay();
        if (self->editingOverlayWindow_) self->editingOverlayWindow_->setAlphaValue(1);
    };
    c.pinnedImageContextMenuHandler = [weak](Point pointer) {
        if (auto self = weak.lock()) platform::popUpContextMenu(self->makeContextMenu(), pointer);
    };
    c.pinnedImageWindowCommandHandler = [weak](PinnedImageWindowCommand command) {
        auto self = weak.lock();
        if (!self) return;
        self->perform(command);
        self->relayoutEditingOverlay();
    };
    c.pinnedImageToolbarToggleHandler = [weak] {
        if (auto self = weak.lock()) self->toggleEditing();
    };
    c.showsMainToolbar = true;
    c.allowsWindowSelection = true;
    c.selectionBorderWidth = 2;
    c.showsBackgroundSnapshot = true;
    c.pinToolbarShortcut = SelectionToolbarState::defaultPinToolbarShortcut();

    auto window =
        std::make_shared<SelectionOverlayWindow>(c, [weak](std::optional<CaptureSelectionResult> result) {
            if (auto self = weak.lock()) self->finishEditing(std::move(result));
        });
    AnnotationToolPreferencesStoring& store =
        services_.toolPreferencesStore ? *services_.toolPreferencesStore : sessionToolPreferencesStore();
    installSelectionOverlay(*window, *background, *background, settings, c,
                            Rect(Point(), layout.overlayFrame.size), store, nullptr);
    window->setAcceptsMouseMovedEvents(true);
    window->installEscapeKeyMonitor();
    editingOverlayWindow_ = window;
    window->setAlphaValue(1);
    platform::systemLogf("tarnix pinned image editing began frame=(%.0f, %.0f, %.0f, %.0f)",
                         layout.overlayFrame.minX(), layout.overlayFrame.minY(), layout.overlayFrame.width(),
                         layout.overlayFrame.height());
    window->present();
}

void PinnedImageWindowController::endEditing() {
    editingDragOffsetInScreen_.reset();
    editingBackdrop_.reset();
    auto window = std::move(editingOverlayWindow_);
    editingOverlayWindow_.reset();
    if (!window) return;
    // The cancel operation delivers no result, so what was drawn is dropped.
    window->cancelOperation();
    retire(std::move(window));
}

void PinnedImageWindowController::toggleEditing() {
    if (!editingOverlayWindow_) {
        beginEditing();
        return;
    }
    // Switching editing off keeps the drawing: the overlay finishes as on Escape and its result
    // is burnt into the pin. An overlay that delivers nothing is cancelled instead, so the
    // toggle always leaves editing.
    editingOverlayWindow_->cancelSelection();
    if (editingOverlayWindow_) endEditing();
}

void PinnedImageWindowController::relayoutEditingOverlay() {
    if (!editingOverlayWindow_) return;
    SelectionOverlaying* view = editingOverlayWindow_->overlay();
    const Rect imageFrame = currentImageFrame();
    const Rect screenFrame = screenFrameForEditing(imageFrame);
    const pinned::EditingLayout layout = pinned::editingLayout(imageFrame, screenFrame);
    auto background = editingBackgroundFor(layout, screenFrame);
    editingOverlayWindow_->platformWindow().setFrame(layout.overlayFrame);
    if (view == nullptr || !background) return;
    // What was drawn stays over the same image content: its selection-relative geometry is
    // scaled with the selection (the view's own background replacement keeps drawings at
    // their place in the view, which suits a frozen desktop but not a pin that grew).
    const std::optional<Rect> old = view->lockedSelectionRect();
    double sx = 1, sy = 1;
    if (old && old->width() > 0 && old->height() > 0) {
        sx = layout.selectionRect.width() / old->width();
        sy = layout.selectionRect.height() / old->height();
    }
    view->replaceDocument(*background, pinned::scaledAnnotations(view->annotations(), sx, sy),
                          pinned::scaledEraserMasks(view->eraserMasks(), sx, sy), {}, layout.selectionRect);
    view->setFocus();
}

void PinnedImageWindowController::finishEditing(std::optional<CaptureSelectionResult> result) {
    editingDragOffsetInScreen_.reset();
    editingBackdrop_.reset();
    retire(std::move(editingOverlayWindow_));
    editingOverlayWindow_.reset();
    if (!result) return;
    const platform::Size image = pinnedImage_.pointSize();
    const Rect shown = result->snapshotRect.standardized();
    double sx = 1, sy = 1;
    if (shown.width() > 0 && shown.height() > 0) {
        sx = image.width / shown.width();
        sy = image.height / shown.height();
    }
    const auto annotations = pinned::scaledAnnotations(result->annotations, sx, sy);
    const auto masks = pinned::scaledEraserMasks(result->eraserMasks, sx, sy);
    if (!annotations.empty()) {
        auto rendered = services_.finalImageRenderer
                            ? services_.finalImageRenderer(pinnedImage_, annotations, masks)
                            : CaptureAnnotationRenderer::render(pinnedImage_, annotations, masks);
        if (!rendered) {
            // The pin's own pixels lack the redaction the user drew: the action fails rather
            // than hand them out.
            platform::systemLog("tarnix pinned image editing could not render the annotations");
            const bool english = language_ == AppLanguage::english;
            const std::string message = english ? "Editing Failed" : "编辑失败";
            const std::string detail =
                english
                    ? "The image could not be rendered with its redactions, so nothing was copied or saved."
                    : "无法在应用打码后渲染图片，因此没有复制或保存。";
            if (services_.alertPresenter)
                services_.alertPresenter(message, detail);
            else
                platform::runAlert(message, detail);
            return;
        }
        setPinnedImage(*rendered);
    }
    platform::systemLogf("tarnix pinned image editing finished annotations=%ld", long(annotations.size()));
    switch (result->action) {
        case CaptureCompletionAction::copy:
            copyImageToPasteboard(pinnedImage_);
            break;
        case CaptureCompletionAction::save:
            saveImage();
            break;
        case CaptureCompletionAction::pin:
        case CaptureCompletionAction::finishEditing:
            break;
    }
}

void PinnedImageWindowController::applyLanguage(AppLanguage language) {
    language_ = language;
    if (editingOverlayWindow_ && editingOverlayWindow_->overlay())
        editingOverlayWindow_->overlay()->updateLanguage(language);
}

}  // namespace tarnix
