#pragma once
// The full-screen capture's preview: a small floating thumbnail in the bottom-right corner
// of the visible screen area. A click opens the capture; its context menu offers open, pin,
// copy, save and close. It only calls the actions it was given. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/geometry.h"
#include "platform/drawing/image.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/window.h"
#include "settings/app_language.h"

namespace tarnix {

struct FullScreenCapturePreviewActions {
    std::function<void()> open;
    std::function<void()> copy;
    std::function<void()> save;
    std::function<void()> pin;
};

struct FullScreenCapturePreviewContext {
    platform::Image image;
    platform::Rect visibleFrame;  // screen space
    AppLanguage language = AppLanguage::zhHans;
    FullScreenCapturePreviewActions actions;
};

class FullScreenCapturePreviewPresenting {
  public:
    virtual ~FullScreenCapturePreviewPresenting() = default;
    virtual void setOnClose(std::function<void()> handler) = 0;
    virtual void present() = 0;
    virtual void close() = 0;
    virtual void applyLanguage(AppLanguage language) = 0;
};

// The thumbnail's corner radius, in points; its contents are masked to it.
inline constexpr double kFullScreenPreviewCornerRadius = 6;

// The panel frame for an image in a visible frame: shrunk to fit 320 x 220 points (never
// enlarged), 20 points in from the right and bottom edges.
platform::Rect fullScreenPreviewFrame(platform::Size imageSize, const platform::Rect& visibleFrame);

// The thumbnail of an image at a pixel size, scaled with smoothing (averaged, so that text
// and thin lines do not break up); the image itself when it already has that size.
platform::Image fullScreenPreviewThumbnail(const platform::Image& image, int pixelWidth, int pixelHeight);

class FullScreenCapturePreviewController final : public FullScreenCapturePreviewPresenting {
  public:
    explicit FullScreenCapturePreviewController(FullScreenCapturePreviewContext context);
    ~FullScreenCapturePreviewController() override;

    void setOnClose(std::function<void()> handler) override { onClose_ = std::move(handler); }
    void present() override;
    void close() override;
    void applyLanguage(AppLanguage language) override;

    bool isStopped() const { return stopped_; }
    AppLanguage language() const { return language_; }
    platform::Window* window() const { return panel_.get(); }
    // The open command (a click, or the menu's first item).
    void openFromMenu();
    struct MenuEntry {
        std::string title;
        std::function<void()> action;  // none for a separator
        std::optional<platform::MenuKeyEquivalent> keyEquivalent = std::nullopt;
    };
    std::vector<MenuEntry> menuEntries();

  private:
    FullScreenCapturePreviewActions actions_;
    AppLanguage language_;
    bool stopped_ = false;
    std::function<void()> onClose_;
    std::unique_ptr<platform::Window> panel_;
    std::shared_ptr<FullScreenCapturePreviewController*> lifetime_;
};

}  // namespace tarnix
