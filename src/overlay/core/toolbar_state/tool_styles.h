#pragma once
// The tools' built-in styles, the standard palette, and how the remembered tool settings are
// spelled in the stored tool preferences.

#include <string>
#include <string_view>
#include <vector>

#include "annotation/capture_annotation.h"
#include "platform/drawing/color.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix::SelectionToolbarState {

// The 20 colours the toolbars offer, in order (the first is 255, 0, 26).
const std::vector<platform::Color>& standardPalette();
// The platform's accent blue, used for active icons and the magnifier's built-in colour.
inline constexpr platform::Color systemBlueColor{0, 122.0 / 255, 1, 1};

// The first palette colour (alpha 1) as stroke and fill colour, the base's colours when the
// palette is empty; then the shape default (width 4, corner radius 5), the pen default
// (width 3, sketch patterns made solid, no fill) or a general default (given width, no fill).
CaptureAnnotationStyle defaultShapeStyle(const CaptureAnnotationStyle& base,
                                         const std::vector<platform::Color>& palette);
CaptureAnnotationStyle defaultBrushStyle(const CaptureAnnotationStyle& base,
                                         const std::vector<platform::Color>& palette);
CaptureAnnotationStyle defaultStyle(const CaptureAnnotationStyle& base,
                                    const std::vector<platform::Color>& palette, double strokeWidth);
// The highlighter's yellow-green of width 18, the magnifier's blue of width 2 (solid, no fill).
CaptureAnnotationStyle defaultMarkerStyle();
CaptureAnnotationStyle defaultMagnifierStyle();
// Palette colour as stroke and fill with the given text size (text 8, number marks 3).
CaptureAnnotationStyle defaultTextSizedStyle(const std::vector<platform::Color>& palette, double textSize);

// The stored spellings of the remembered tool settings.
std::string storedShapeKind(CaptureAnnotationKind kind);   // "ellipse" or "rectangle"
std::string storedMosaicKind(CaptureAnnotationKind kind);  // "rectangle" or "stroke"
std::string storedMagnifierShape(CaptureMagnifierShape shape);
std::string storedNumberMarkType(CaptureNumberMarkType type);
std::string storedMosaicRedactionType(CaptureMosaicRedactionType type);  // "pixel" or "blur"

// Main-toolbar icons, by resource name without the "toolbar-" prefix: the inset of the
// 20-pt cell (negative grows it) and whether the icon is recoloured as a template.
double toolbarIconInset(std::string_view resource);
bool usesTemplateRendering(std::string_view resource, bool isActive);

}  // namespace tarnix::SelectionToolbarState
