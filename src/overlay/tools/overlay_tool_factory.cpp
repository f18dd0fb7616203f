// The one place that makes a tool family's object.

#include "overlay/tools/color_sampler_tool.h"
#include "overlay/tools/drawing_tool.h"
#include "overlay/tools/eraser_tool.h"
#include "overlay/tools/magnifier_tool.h"
#include "overlay/tools/number_mark_tool.h"
#include "overlay/tools/overlay_tool.h"
#include "overlay/tools/text_tool.h"
#include "overlay/tools/watermark_tool.h"

namespace tarnix {

// Only the tool's family picks the class; its kind matters just for the shape, arrow line, pen and
// mosaic tools, which receive it as a constructor argument. The caller owns the new object and
// must be ready for a null one.
std::unique_ptr<OverlayTool> makeOverlayTool(const ActiveTool& tool, OverlayToolHost& host,
                                             OverlayToolStates& states) {
    switch (tool.family) {
        case OverlayToolFamily::colorSampler:
            return std::make_unique<ColorSamplerTool>(host);
        case OverlayToolFamily::shape:
            return std::make_unique<ShapeTool>(host, tool.kind);
        case OverlayToolFamily::arrowLine:
            return std::make_unique<ArrowLineTool>(host, tool.kind);
        case OverlayToolFamily::pen:
            return std::make_unique<PenTool>(host, tool.kind);
        case OverlayToolFamily::mosaic:
            return std::make_unique<MosaicTool>(host, tool.kind);
        case OverlayToolFamily::eraser:
            return std::make_unique<EraserTool>(host);
        case OverlayToolFamily::magnifier:
            return std::make_unique<MagnifierTool>(host);
        case OverlayToolFamily::numberMark:
            return std::make_unique<NumberMarkTool>(host);
        case OverlayToolFamily::text:
            // This case and the watermark one alone take something from `states`, because an edit
            // or a closed panel has to outlive the tool object made here.
            return std::make_unique<TextTool>(host, states.textEditor);
        case OverlayToolFamily::watermark:
            return std::make_unique<WatermarkTool>(host, states.watermark);
        // A family without a case of its own also ends here and yields null, so a new family needs
        // its case added above.
        default:
            // No tool on.
            return nullptr;
    }
}

}  // namespace tarnix
