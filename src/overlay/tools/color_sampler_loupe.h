#pragma once
// The colour sampler's loupe beside the pointer: 9 x 9 enlarged pixels, the position, the
// value with a swatch, the copy hint or the copied notice and the switch line. It follows the
// pointer with the eyedropper on (the colour the user sees) and, where the overlay allows it,
// with no tool on over an unannotated selection (the desktop's colour). C copies the value in
// the chosen form (Shift switches it), with a notice for 1.2 s.
//
// The view holds the one loupe from opening to closing, so the copy form outlives a tool
// switch; the eyedropper tool reaches it through its host. Coordinates are the overlay view's
// (y up). Main thread only.

#include <QTimer>
#include <memory>
#include <optional>

#include "overlay/tools/active_tool.h"
#include "overlay/tools/color_sampler_pixels.h"
#include "overlay/tools/color_sampler_values.h"
#include "platform/core/geometry.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/pasteboard.h"

namespace tarnix {

// What the loupe reads of the view that shows it.
class ColorSamplerLoupeHost {
  public:
    virtual ~ColorSamplerLoupeHost() = default;
    virtual const ActiveTool& activeSamplingTool() const = 0;
    // A scrolling capture runs: the loupe shows nothing.
    virtual bool isScrollCaptureRunning() const = 0;
    // The overlay samples with no tool on.
    virtual bool allowsPassiveSampling() const = 0;
    virtual bool hasAnnotations() const = 0;
    virtual std::optional<platform::Rect> lockedSelection() const = 0;
    // Whether a point lies on a toolbar or one of its pop-ups.
    virtual bool isOnToolbars(platform::Point point) const = 0;
    // The bounds of the screen the overlay window covers, and the view's (view space).
    virtual platform::Rect screenBounds() const = 0;
    virtual platform::Rect viewBounds() const = 0;
    virtual bool isEnglish() const = 0;
    virtual void redisplay() = 0;
    virtual void redisplayRect(const platform::Rect& rect) = 0;
};

class ColorSamplerLoupe {
  public:
    using CopyMode = color_sampler::CopyMode;

    ColorSamplerLoupe(ColorSamplerLoupeHost& host, ColorSamplerPixels& pixels)
        : host_(host), pixels_(pixels) {}
    ~ColorSamplerLoupe();
    ColorSamplerLoupe(const ColorSamplerLoupe&) = delete;
    ColorSamplerLoupe& operator=(const ColorSamplerLoupe&) = delete;

    // The loupe follows a point: it shows the colour there, or goes where nothing is sampled.
    void follow(platform::Point point);
    void clear();
    std::optional<platform::Color> sampledColor() const { return sampledColor_; }
    std::optional<platform::Point> sampledPointerPoint() const { return sampledPointerPoint_; }
    // The loupe's frame beside the sampled point; none without one.
    std::optional<platform::Rect> frame() const;
    // What a change of the selection redraws of the loupe: its frame with a margin, while it
    // stands over the locked selection.
    std::optional<platform::Rect> shownArea() const;

    // The copy key: writes the value in the chosen form to the pasteboard and shows the notice;
    // false with nothing sampled.
    bool copySampledColor();
    bool isCopyNoticeShown() const;
    // Ends the notice at once (a scrolling capture starts).
    void endCopyNotice();
    // Stops the notice's timer (the overlay closes).
    void stopCopyNoticeTimer();
    // Shift: the other form, while the loupe shows a colour.
    void toggleCopyMode();
    CopyMode copyMode() const { return copyMode_; }
    // The general pasteboard the copy key writes to (the platform's by default).
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard) {
        pasteboard_ = std::move(pasteboard);
    }

    // Draws the loupe where it shows; nothing when a partial redraw's dirty rectangle misses it.
    void draw(platform::GraphicsContext& g, const std::optional<platform::Rect>& dirtyRect);

  private:
    void startCopyFeedback();
    void drawContents(platform::GraphicsContext& g, const platform::Color& color, const platform::Rect& frame,
                      platform::Point pointer);
    void drawPixelGrid(platform::GraphicsContext& g, const platform::Rect& grid, platform::Point pointer);

    ColorSamplerLoupeHost& host_;
    ColorSamplerPixels& pixels_;
    std::optional<platform::Point> sampledPointerPoint_;
    std::optional<platform::Color> sampledColor_;
    CopyMode copyMode_ = CopyMode::hex;
    std::optional<double> copySuccessUntil_;  // monotonic seconds
    std::unique_ptr<QTimer> copySuccessTimer_;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
};

}  // namespace tarnix
