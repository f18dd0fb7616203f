// The eyedropper: its press, drag and release, its cursor and its measuring line.

#include "overlay/tools/color_sampler_tool.h"

#include "overlay/core/tool_colors.h"
#include "overlay/tools/color_sampler_text.h"
#include "overlay/tools/color_sampler_values.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::SystemFontWeight;
namespace cs = color_sampler;

// The pointer.

bool ColorSamplerTool::mouseDown(Point p, int /*clickCount*/, uint64_t modifierFlags) {
    // The click count is ignored, so a double click is simply two presses: the first begins a line
    // and the second ends it at the same place, where finishEyedropperMeasurement drops it as too
    // short.
    return handleColorSamplerMouseDown(p, modifierFlags);
}

bool ColorSamplerTool::mouseDragged(Point p, uint64_t modifierFlags) {
    return dragColorSamplerMeasurement(p, modifierFlags);
}

bool ColorSamplerTool::mouseUp(Point p, uint64_t /*modifierFlags*/) {
    // False leaves the release unhandled outside annotating mode. The line is not touched here:
    // after press, drag and release the measurement is still in progress, and its free end goes on
    // following the pointer until a second press.
    if (host_.interactionMode() != OverlayInteractionMode::annotating) return false;
    loupe_.follow(p);
    host_.updateCursorAt(p);
    return true;
}

void ColorSamplerTool::mouseMoved(Point p, uint64_t modifierFlags) {
    // The flag decides, not the start point. A finished line keeps both of its points so that it
    // stays on screen, and testing the start point here would make it follow the pointer again.
    if (isEyedropperMeasurementInProgress_) moveEyedropperMeasurementEnd(p, modifierFlags);
}

// The eyedropper over the selection, light over a dark background below its tip; the arrow
// outside it.
std::optional<OverlayCursorStyle> ColorSamplerTool::cursorStyle(Point p) const {
    using S = OverlayCursorStyle;
    const std::optional<Rect> current = host_.shownSelection();
    if (!current || !current->standardized().contains(p)) return S::arrow;
    return host_.isBackgroundDarkAt(Point(p.x + 12.9, p.y + 12.9)) ? S::eyedropperLight : S::eyedropper;
}

// The eyedropper's press off the toolbars: the second click of a measurement ends the line
// there, any other click starts one (inside the selection) or drops it (outside).
bool ColorSamplerTool::handleColorSamplerMouseDown(Point p, uint64_t modifierFlags) {
    // Tested before anything changes, so a press on a toolbar neither ends nor drops a line.
    if (host_.isOnToolbars(p)) return false;
    // After a finished measurement the flag is off while both points remain, so a third press
    // takes the other branch and replaces the old line.
    if (isEyedropperMeasurementInProgress_ && eyedropperMeasurementStartPoint_)
        finishEyedropperMeasurement(p, modifierFlags);
    else
        beginEyedropperMeasurement(p);
    loupe_.follow(p);
    return true;
}

// A drag with the eyedropper moves the line's free end (also after the ending click, until
// the button is released) and samples under the pointer.
bool ColorSamplerTool::dragColorSamplerMeasurement(Point p, uint64_t modifierFlags) {
    if (host_.interactionMode() != OverlayInteractionMode::annotating) return false;
    // Here the start point decides, not the flag: the ending press clears the flag but keeps the
    // points, so the end can still be adjusted while the button is held. When that press dropped
    // the line there is no start point, and the drag only samples.
    if (eyedropperMeasurementStartPoint_) moveEyedropperMeasurementEnd(p, modifierFlags);
    loupe_.follow(p);
    return true;
}

// The measuring line.

std::optional<ColorSamplerTool::MeasurementSegment> ColorSamplerTool::eyedropperMeasurementSegment() const {
    if (!eyedropperMeasurementStartPoint_ || !eyedropperMeasurementEndPoint_) return std::nullopt;
    // The length is judged after rounding: 0.4 points gives 0 and no segment, while 0.5 gives 1
    // and a segment labelled "1 px".
    if (cs::roundedLength(*eyedropperMeasurementStartPoint_, *eyedropperMeasurementEndPoint_) < 1)
        return std::nullopt;
    return MeasurementSegment{*eyedropperMeasurementStartPoint_, *eyedropperMeasurementEndPoint_};
}

std::optional<std::string> ColorSamplerTool::eyedropperMeasurementLabel() const {
    const auto segment = eyedropperMeasurementSegment();
    if (!segment) return std::nullopt;
    return cs::lengthLabel(cs::roundedLength(segment->first, segment->second));
}

void ColorSamplerTool::beginEyedropperMeasurement(Point p) {
    // The old segment has to be read before the points change, since its area must be repainted
    // too. The other methods that change the line keep the same order.
    const auto old = eyedropperMeasurementSegment();
    if (cs::isInsideSelectionInclusive(host_.lockedSelection(), p) && !host_.isOnToolbars(p)) {
        // Both ends start at the press, so the segment has length zero and counts as none: nothing
        // is drawn until the free end moves away.
        eyedropperMeasurementStartPoint_ = p;
        eyedropperMeasurementEndPoint_ = p;
        isEyedropperMeasurementInProgress_ = true;
    } else {
        eyedropperMeasurementStartPoint_.reset();
        eyedropperMeasurementEndPoint_.reset();
        isEyedropperMeasurementInProgress_ = false;
    }
    invalidateEyedropperMeasurement(old, eyedropperMeasurementSegment());
}

void ColorSamplerTool::finishEyedropperMeasurement(Point p, uint64_t flags) {
    if (!eyedropperMeasurementStartPoint_) return;
    const auto old = eyedropperMeasurementSegment();
    // The end is not tested against the selection, so a line may finish outside it; only the start
    // has to lie inside.
    eyedropperMeasurementEndPoint_ = cs::angleSnappedPoint(p, *eyedropperMeasurementStartPoint_,
                                                           (flags & platform::modifier_flag::shift) != 0);
    // A line that rounds to zero loses its points as well. If they stayed, a drag before the
    // release would bring the line back through dragColorSamplerMeasurement.
    if (cs::roundedLength(*eyedropperMeasurementStartPoint_, *eyedropperMeasurementEndPoint_) < 1) {
        eyedropperMeasurementStartPoint_.reset();
        eyedropperMeasurementEndPoint_.reset();
    }
    isEyedropperMeasurementInProgress_ = false;
    invalidateEyedropperMeasurement(old, eyedropperMeasurementSegment());
}

void ColorSamplerTool::moveEyedropperMeasurementEnd(Point p, uint64_t flags) {
    if (!eyedropperMeasurementStartPoint_) return;
    const auto old = eyedropperMeasurementSegment();
    eyedropperMeasurementEndPoint_ = cs::angleSnappedPoint(p, *eyedropperMeasurementStartPoint_,
                                                           (flags & platform::modifier_flag::shift) != 0);
    invalidateEyedropperMeasurement(old, eyedropperMeasurementSegment());
}

// Tool switches, Escape, text editing and a scrolling capture: the line goes.
void ColorSamplerTool::endEyedropperMeasurement() {
    const auto old = eyedropperMeasurementSegment();
    eyedropperMeasurementStartPoint_.reset();
    eyedropperMeasurementEndPoint_.reset();
    isEyedropperMeasurementInProgress_ = false;
    // The points are already reset, so there is no new segment. Without an old one either, this
    // call repaints nothing.
    invalidateEyedropperMeasurement(old, std::nullopt);
}

void ColorSamplerTool::invalidateEyedropperMeasurement(const std::optional<MeasurementSegment>& from,
                                                       const std::optional<MeasurementSegment>& to) {
    // Stays null when neither segment exists, as on the first press of a measurement, and then no
    // repaint is requested.
    Rect damage = Rect::null();
    for (const auto& segment : {from, to}) {
        if (!segment) continue;
        const auto [a, b] = *segment;
        // The negative inset widens the area. The white stroke reaches 1.5 points beyond the line,
        // and a level line spans a rectangle of no height, so the bare span would miss part of
        // what was drawn.
        damage = damage.unionWith(rectSpanning(a, b).insetBy(-5, -5));
        const std::string label = cs::lengthLabel(cs::roundedLength(a, b));
        damage = damage.unionWith(eyedropperMeasurementLabelRect(label, a, b).insetBy(-2, -2));
    }
    if (!damage.isNull()) host_.redisplayRect(damage);
}

// Drawing: the dashed line (white under blue) and its length label.

Rect ColorSamplerTool::eyedropperMeasurementLabelRect(const std::string& label, Point from, Point to) const {
    // Font size and weight must match those in drawEyedropperMeasurement. This box serves both
    // drawing and repainting, so a difference would misplace the text.
    const platform::TextLayout text(label,
                                    cs::labelAttributes(12, SystemFontWeight::semibold, Color::white()));
    const Rect used = text.usedRect();
    return cs::measurementLabelRect(Size(used.width(), used.height()), from, to, host_.screenBounds());
}

void ColorSamplerTool::drawEyedropperMeasurement(platform::GraphicsContext& g) {
    if (host_.isScrollCaptureRunning()) return;
    const auto segment = eyedropperMeasurementSegment();
    const auto label = eyedropperMeasurementLabel();
    if (!segment || !label) return;
    const auto [a, b] = *segment;
    g.saveGState();
    Path line;
    line.moveTo(a);
    line.lineTo(b);
    // Set once for both strokes, so the blue dashes lie on the white ones. Round caps extend a
    // dash by half the line width at each end: the gap of 4 shrinks to 1 under the white stroke
    // and to 2.5 under the blue, which leaves a white rim of 0.75.
    g.setLineDash(0, {6, 4});
    g.setLineCap(platform::LineCap::round);
    g.setLineWidth(3);
    g.setStrokeColor(Color::white().withAlpha(0.95));
    g.strokePath(line);
    g.setLineWidth(1.5);
    g.setStrokeColor(kSystemBlue);
    g.strokePath(line);
    const Rect box = eyedropperMeasurementLabelRect(*label, a, b);
    g.setFillColor(cs::calibratedWhite(0.08, 0.9));
    g.fillPath(Path::roundedRect(box, 5, 5));
    const platform::TextLayout text(*label,
                                    cs::labelAttributes(12, SystemFontWeight::semibold, Color::white()));
    // The inset takes back the 14 and 8 points measurementLabelRect added: a text of 40 x 14 has a
    // box of 54 x 22 and is drawn in 40 x 14 again.
    cs::drawLabelText(g, text, box.insetBy(7, 4));
    g.restoreGState();
}

}  // namespace tarnix
