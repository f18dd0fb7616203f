// The one place that makes a tool family's object.

#include "overlay/tools/color_sampler_tool.h"
#include "overlay/tools/overlay_tool.h"

namespace tarnix {

std::unique_ptr<OverlayTool> makeOverlayTool(const ActiveTool& tool, OverlayToolHost& host) {
    switch (tool.family) {
        case OverlayToolFamily::colorSampler:
            return std::make_unique<ColorSamplerTool>(host);
        default:
            // Still the view's own: shapes, arrows and lines, pen and marker, mosaic, text,
            // number marks, magnifier, eraser and watermark.
            return nullptr;
    }
}

}  // namespace tarnix
