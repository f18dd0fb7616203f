#pragma once
// The overlay view's side of the colour sampler's host interfaces: the pictures, the renders
// and the state the loupe and its pixel sources read. Included only by the view's own sources.

#include <optional>
#include <string>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/color_sampler_loupe.h"
#include "overlay/tools/color_sampler_pixels.h"

namespace tarnix {

class SelectionOverlayView::ColorSamplerHost final : public ColorSamplerPixelHost,
                                                     public ColorSamplerLoupeHost {
  public:
    explicit ColorSamplerHost(SelectionOverlayView& view) : view_(view) {}

    // Both interfaces.
    std::optional<platform::Rect> lockedSelection() const override;
    platform::Rect viewBounds() const override;
    // The pixel sources'.
    const std::optional<platform::Image>& shownBackground() const override;
    const std::optional<platform::Image>& samplingBackground() const override;
    platform::Size samplingBackgroundSize() const override;
    const std::vector<CaptureAnnotation>& sampledAnnotations() const override;
    std::optional<PatchRender> renderSamplingPatch(const platform::Rect& topOriginPatch) override;
    std::optional<ColorSamplerPixelSource> redactionSource() override;
    // The loupe's.
    const ActiveTool& activeSamplingTool() const override;
    bool isScrollCaptureRunning() const override;
    bool allowsPassiveSampling() const override;
    bool hasAnnotations() const override;
    bool isOnToolbars(platform::Point point) const override;
    platform::Rect screenBounds() const override;
    bool isEnglish() const override;
    void redisplay() override;
    void redisplayRect(const platform::Rect& rect) override;

  private:
    SelectionOverlayView& view_;
    // The redaction composite the sampler last read, with the cache key it was made for.
    struct RedactionComposite {
        std::string key;
        platform::Image image;
        platform::Rect drawRect;
    };
    std::optional<RedactionComposite> redactionComposite_;
};

}  // namespace tarnix
