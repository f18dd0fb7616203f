#pragma once
// The colour sampler tool (the eyedropper): its cursor, and the measuring line a press begins
// inside the selection and a second press ends, with its dashed line and length label. Its
// presses, drags and releases move the loupe (ColorSamplerLoupe), which the view holds: it also
// samples with no tool on, and its copy form outlives the tool.

#include <optional>
#include <string>
#include <utility>

#include "overlay/tools/color_sampler_loupe.h"
#include "overlay/tools/overlay_tool.h"

namespace tarnix {

class ColorSamplerTool final : public OverlayTool {
  public:
    using MeasurementSegment = std::pair<platform::Point, platform::Point>;

    ColorSamplerTool(OverlayToolHost& host, ColorSamplerLoupe& loupe) : host_(host), loupe_(loupe) {}
    ~ColorSamplerTool() override = default;

    OverlayToolFamily family() const override { return OverlayToolFamily::colorSampler; }
    // A press off the toolbars ends the line in progress or begins one; it samples either way.
    bool mouseDown(platform::Point point, int clickCount, uint64_t modifierFlags) override;
    // A drag moves the line's free end (also after the ending press, until the release).
    bool mouseDragged(platform::Point point, uint64_t modifierFlags) override;
    // A release with no gesture under way only samples.
    bool mouseUp(platform::Point point, uint64_t modifierFlags) override;
    void mouseMoved(platform::Point point, uint64_t modifierFlags) override;
    void drawDecoration(platform::GraphicsContext& g, OverlayToolLayer layer) override {
        if (layer == OverlayToolLayer::overToolbars) drawEyedropperMeasurement(g);
    }
    std::optional<OverlayCursorStyle> cursorStyle(platform::Point point) const override;
    void cancel() override { endEyedropperMeasurement(); }
    // A scrolling capture takes the measuring line with it.
    void scrollCaptureWillBegin() override { endEyedropperMeasurement(); }

    bool handleColorSamplerMouseDown(platform::Point point, uint64_t modifierFlags);
    bool dragColorSamplerMeasurement(platform::Point point, uint64_t modifierFlags);

    // The measuring line: none shorter than one point.
    std::optional<MeasurementSegment> eyedropperMeasurementSegment() const;
    std::optional<std::string> eyedropperMeasurementLabel() const;
    platform::Rect eyedropperMeasurementLabelRect(const std::string& label, platform::Point from,
                                                  platform::Point to) const;
    // Begins a line at a point inside the selection (off the toolbars), or drops the line.
    void beginEyedropperMeasurement(platform::Point point);
    void finishEyedropperMeasurement(platform::Point point, uint64_t modifierFlags);
    // A pointer move or drag while measuring: the free end follows (Shift snaps it).
    void moveEyedropperMeasurementEnd(platform::Point point, uint64_t modifierFlags);
    void endEyedropperMeasurement();
    bool isEyedropperMeasurementInProgress() const { return isEyedropperMeasurementInProgress_; }
    void drawEyedropperMeasurement(platform::GraphicsContext& g);

  private:
    void invalidateEyedropperMeasurement(const std::optional<MeasurementSegment>& from,
                                         const std::optional<MeasurementSegment>& to);

    OverlayToolHost& host_;
    ColorSamplerLoupe& loupe_;
    std::optional<platform::Point> eyedropperMeasurementStartPoint_;
    std::optional<platform::Point> eyedropperMeasurementEndPoint_;
    bool isEyedropperMeasurementInProgress_ = false;
};

}  // namespace tarnix
