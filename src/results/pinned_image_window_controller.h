#pragma once
// Pinned images: a finished capture shown as a borderless floating window until the user
// closes it. One PinnedImageWindowController per pin owns its window, whose content view
// (PinnedImageContentView) draws the image inside an 18-point glowing margin and turns
// gestures into the controller's commands. Main thread only.
//
// Lifetime: the capture coordinator holds each controller (shared) until its close callback;
// a process-wide registry holds them weakly for "close all". Closing orders the window out at
// once and tells the owner on a later turn of the main loop, so a close from the window's
// own key or menu never destroys the view that is handling the event.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "overlay/core/capture_selection_result.h"
#include "overlay/core/pinned_image_window_command.h"
#include "platform/core/date.h"
#include "platform/core/screen.h"
#include "platform/drawing/image.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/events.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/save_panel.h"
#include "platform/ui/window.h"
#include "results/pinned_image_editing.h"
#include "settings/app_language.h"
#include "settings/capture_filename_provider.h"

namespace tarnix {

class SelectionOverlayWindow;

// A pinned window as the capture coordinator holds it.
class PinnedImageWindowPresenting {
  public:
    virtual ~PinnedImageWindowPresenting() = default;
    virtual platform::Window* window() = 0;
    virtual void setOnHide(std::function<void()> handler) = 0;
    virtual void setOnClose(std::function<void()> handler) = 0;
    // Shows the window in front without activating the application.
    virtual void present() = 0;
    virtual void applyLanguage(AppLanguage language) = 0;
};

struct PinnedImageServices {
    CaptureFilenameProviding& filenameProvider;
    platform::Pasteboard& pasteboard;
    platform::SavePanel& savePanel;
    std::function<std::vector<platform::Screen>()> screens = &platform::Screen::screens;
    // Where the editing overlay keeps its tool styles ("pinnedImage"); none keeps them for the
    // session only.
    AnnotationToolPreferencesStoring* toolPreferencesStore = nullptr;
    // Burns an edit's annotations into the pin (by default the final-image renderer); nothing
    // when a redaction cannot be applied.
    std::function<std::optional<platform::Image>(
        const platform::Image&, const std::vector<CaptureAnnotation>&, const std::vector<EraserMask>&)>
        finalImageRenderer = nullptr;
    // Tells the user of a failed action (message, informative text); by default a modal alert.
    std::function<void(const std::string&, const std::string&)> alertPresenter = nullptr;
    // Asks what to do after a save failed (true: choose another place); by default a modal alert.
    std::function<bool(const platform::AlertChoiceText&)> saveAlertPresenter = nullptr;
    // The desktop in a rectangle of screen space without tarnix's windows, for the editing
    // overlay to show round the pin where its clear pixels would show black (no compositing
    // manager); by default what the screen shows, the pin included.
    std::function<std::optional<platform::Image>(const platform::Rect&)> desktopCapture = nullptr;
};

class PinnedImageWindowController final : public PinnedImageWindowPresenting,
                                          public std::enable_shared_from_this<PinnedImageWindowController> {
  public:
    static constexpr int kFloatingLevel = 26;
    static constexpr int kNormalLevel = 0;

    // The window is built but not shown; the controller joins the registry.
    static std::shared_ptr<PinnedImageWindowController> create(const platform::Image& image,
                                                               const platform::Rect& screenRect,
                                                               PinnedImageServices services,
                                                               AppLanguage language);
    ~PinnedImageWindowController() override;

    platform::Window* window() override { return window_.get(); }
    void setOnHide(std::function<void()> handler) override { onHide_ = std::move(handler); }
    void setOnClose(std::function<void()> handler) override { onClose_ = std::move(handler); }
    void present() override;
    void applyLanguage(AppLanguage language) override;

    const platform::Image& pinnedImage() const { return pinnedImage_; }
    platform::Rect initialImageFrame() const { return initialImageFrame_; }
    platform::Rect currentImageFrame() const;
    void setImageFrame(const platform::Rect& imageFrame);
    void zoom(double factor, platform::Point anchor);
    int level() const { return level_; }
    double alphaValue() const;
    AppLanguage language() const { return language_; }

    void copyImage();
    void saveImage();
    void resetSize();
    void setOpacity(double alpha);
    void toggleAlwaysOnTop();
    void closePinnedWindow();
    void hidePinnedWindow();
    static void closeAllPinnedWindows();
    void perform(PinnedImageWindowCommand command);
    bool handleKeyCommand(const platform::KeyEvent& event);
    // Editing through the selection overlay, opened around the pin: what is drawn there is
    // burnt into the pinned image when the overlay finishes with a result (Escape, the finish
    // button, copy, save, and the toggle: a lone Shift tap or the menu item); cancelling
    // (closing the pin) drops it.
    void beginEditing();
    // Cancels the open overlay: what was drawn in it is dropped.
    void endEditing();
    // Opens editing, or finishes it as Escape does, keeping what was drawn.
    void toggleEditing();
    bool isEditing() const { return editingOverlayWindow_ != nullptr; }
    SelectionOverlayWindow* editingOverlayWindow() const { return editingOverlayWindow_.get(); }
    // Lays the open overlay out again around the pin after its frame changed.
    void relayoutEditingOverlay();
    // The overlay's result: annotations scaled to the image and burnt in, then copy or save.
    void finishEditing(std::optional<CaptureSelectionResult> result);
    void copyImageToPasteboard(const platform::Image& image);
    std::vector<platform::ContextMenuItem> makeContextMenu();
    void moveWindowTo(platform::Point windowOrigin);

    // Every live controller, in creation order.
    static std::vector<std::shared_ptr<PinnedImageWindowController>> registry();

  private:
    PinnedImageWindowController(const platform::Image& image, PinnedImageServices services,
                                AppLanguage language);
    void buildWindow(const platform::Rect& imageFrame);
    void shapeWindowToImage();
    platform::Rect visibleFrameOfWindow() const;
    platform::Rect screenFrameForEditing(const platform::Rect& imageFrame) const;
    // The overlay's background for a layout, over the desktop where windows cannot be translucent.
    std::optional<platform::Image> editingBackgroundFor(const pinned::EditingLayout& layout,
                                                        const platform::Rect& screenFrame);
    void setPinnedImage(platform::Image image);

    platform::Date watermarkDocumentCreatedAt_;
    std::function<void()> onHide_;
    std::function<void()> onClose_;
    platform::Image pinnedImage_;
    platform::Rect initialImageFrame_;
    double imageAspectRatio_ = 1;
    PinnedImageServices services_;
    AppLanguage language_;
    int level_ = kFloatingLevel;
    bool closed_ = false;
    std::unique_ptr<platform::Window> window_;
    std::shared_ptr<SelectionOverlayWindow> editingOverlayWindow_;
    // The desktop round the pin while it is edited without a compositing manager.
    std::optional<pinned::EditingBackdrop> editingBackdrop_;
    std::optional<platform::Point> editingDragOffsetInScreen_;
};

}  // namespace tarnix
