#pragma once
// The marks drawn over a selected annotation (dashed frames, resize knobs, the rotation
// handle, arrow control points, the buttons round a number mark) and the glyphs of the
// selection chrome's buttons. Every icon here is drawn by code. View coordinates, y up.

#include <string>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/tool_colors.h"
#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix {

namespace decoration {
using ::tarnix::kSystemBlue;
inline constexpr platform::Color kDisabled{0.62, 0.62, 0.62, 1};
inline constexpr double kResizeKnobSide = 6;
inline constexpr double kDeleteBadgeSide = 14;
inline constexpr double kRotationHandleSide = 12;
}  // namespace decoration

// Strokes path dashed in the selection blue.
void strokeDashed(platform::GraphicsContext& g, const platform::Path& path, double width,
                  std::vector<double> dashes);
// The quadratic curve s-c-e as the equivalent cubic path.
platform::Path quadraticAsCubic(platform::Point s, platform::Point c, platform::Point e);
// Strokes path solid, with round caps and joins.
void strokeRound(platform::GraphicsContext& g, const platform::Path& path, const platform::Color& color,
                 double width);

// The eight resize knobs of a (possibly rotated) rectangle; a text annotation's top-right knob
// is its delete badge instead.
void drawHandleKnobsAndDeleteBadge(platform::GraphicsContext& g, CaptureAnnotationKind kind,
                                   const platform::Rect& rect, double rotation);
void drawDeleteBadge(platform::GraphicsContext& g, const platform::Rect& square);
void drawControlKnob(platform::GraphicsContext& g, platform::Point at, double radius);
// The rotation handle's glyph: a circular arrow in a white disc.
void drawRotationHandleGlyph(platform::GraphicsContext& g, const platform::Rect& square);
void drawNumberMarkDeleteControl(platform::GraphicsContext& g, bool enabled, const platform::Rect& rect);
// A plus (increment) or minus button.
void drawNumberMarkStepControl(platform::GraphicsContext& g, bool increment, bool enabled,
                               const platform::Rect& rect);
void drawRestartNumberingGlyph(platform::GraphicsContext& g, const platform::Color& color,
                               const platform::Rect& rect, double lineWidth);

// The selection chrome's buttons.
void drawChromeButtonBackground(platform::GraphicsContext& g, bool highlighted, const platform::Rect& rect);
void drawCornerStyleGlyph(platform::GraphicsContext& g, bool rounded, const platform::Rect& rect);
void drawAspectRatioGlyph(platform::GraphicsContext& g, bool active, const platform::Rect& rect);
void drawRefreshGlyph(platform::GraphicsContext& g, const platform::Rect& rect);

}  // namespace tarnix
