/*
 * Builds the starting annotation style for each group of tools, turns annotation enums into text
 * keys, and answers two questions about toolbar icons by resource name. The style functions work
 * on a copy: most take their colour from the first palette entry through withPaletteColor and then
 * overwrite the fields their tool fixes, while marker and magnifier use colours of their own. The
 * key functions fall back to a default word for values they do not single out.
 */
#include "overlay/core/toolbar_state/tool_styles.h"

namespace tarnix::SelectionToolbarState {

using platform::Color;

namespace {

constexpr Color rgb255(int r, int g, int b) {
    return Color{r / 255.0, g / 255.0, b / 255.0, 1};
}

// Stroke and fill both get the first entry, forced opaque whatever its alpha. An empty palette
// leaves the colours of the given style untouched.
CaptureAnnotationStyle withPaletteColor(CaptureAnnotationStyle style, const std::vector<Color>& palette) {
    if (!palette.empty()) {
        const Color c = palette.front().withAlpha(1);
        style.strokeColor = c;
        style.fillColor = c;
    }
    return style;
}

}  // namespace

// Built once on first use, so the returned reference stays valid for later calls. Order matters:
// the first entry becomes the default colour when this palette is passed to the style functions.
// Its 20 entries fill two rows of ten in the options bar.
const std::vector<Color>& standardPalette() {
    static const std::vector<Color> palette = {
        rgb255(255, 0, 26),   rgb255(138, 138, 138), rgb255(0, 0, 0),       rgb255(163, 0, 13),
        rgb255(255, 126, 6),  rgb255(255, 243, 0),   rgb255(0, 190, 78),    rgb255(0, 176, 239),
        rgb255(60, 83, 215),  rgb255(187, 74, 176),  rgb255(255, 255, 255), rgb255(202, 202, 202),
        rgb255(206, 129, 93), rgb255(255, 178, 208), rgb255(255, 204, 0),   rgb255(245, 231, 181),
        rgb255(179, 235, 0),  rgb255(142, 225, 238), rgb255(111, 158, 200), rgb255(208, 198, 236),
    };
    return palette;
}

// Whether the shape is filled comes from base, whereas the brush and general defaults switch
// filling off. The width of 4 is the middle one optionsStrokeWidths offers for shapes.
CaptureAnnotationStyle defaultShapeStyle(const CaptureAnnotationStyle& base,
                                         const std::vector<Color>& palette) {
    CaptureAnnotationStyle style = withPaletteColor(base, palette);
    style.strokeWidth = 4;
    style.cornerRadius = 5;
    return style;
}

CaptureAnnotationStyle defaultBrushStyle(const CaptureAnnotationStyle& base,
                                         const std::vector<Color>& palette) {
    CaptureAnnotationStyle style = withPaletteColor(base, palette);
    style.strokeWidth = 3;
    // The two sketch patterns fall back to solid for the brush; any other pattern in base is kept.
    if (style.strokePattern == CaptureStrokePattern::sketchSolid ||
        style.strokePattern == CaptureStrokePattern::sketchDashed)
        style.strokePattern = CaptureStrokePattern::solid;
    style.fillEnabled = false;
    return style;
}

CaptureAnnotationStyle defaultStyle(const CaptureAnnotationStyle& base, const std::vector<Color>& palette,
                                    double strokeWidth) {
    CaptureAnnotationStyle style = withPaletteColor(base, palette);
    style.strokeWidth = strokeWidth;
    style.fillEnabled = false;
    return style;
}

// Takes neither base nor palette, so the remaining fields are those of a default-constructed
// style. The width of 18 is the middle marker width of optionsStrokeWidths.
CaptureAnnotationStyle defaultMarkerStyle() {
    CaptureAnnotationStyle style;
    style.strokeColor = style.fillColor = rgb255(179, 235, 0);
    style.strokeWidth = 18;
    return style;
}

CaptureAnnotationStyle defaultMagnifierStyle() {
    CaptureAnnotationStyle style;
    style.strokeColor = style.fillColor = systemBlueColor;
    style.strokeWidth = 2;
    return style;
}

// Starts from a default-constructed style instead of a caller's base, so only the colour and the
// text size vary between calls.
CaptureAnnotationStyle defaultTextSizedStyle(const std::vector<Color>& palette, double textSize) {
    CaptureAnnotationStyle style = withPaletteColor(CaptureAnnotationStyle{}, palette);
    style.textSize = textSize;
    style.textOutlineEnabled = false;
    return style;
}

std::string storedShapeKind(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::ellipse ? "ellipse" : "rectangle";
}

std::string storedMosaicKind(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::mosaicRectangle ? "rectangle" : "stroke";
}

std::string storedMagnifierShape(CaptureMagnifierShape shape) {
    return shape == CaptureMagnifierShape::circle ? "circle" : "rectangle";
}

std::string storedNumberMarkType(CaptureNumberMarkType type) {
    // Without a default label, a compiler that checks enum switches can report a newly added type.
    // The number case breaks out to the shared return below.
    switch (type) {
        case CaptureNumberMarkType::check:
            return "check";
        case CaptureNumberMarkType::cross:
            return "cross";
        case CaptureNumberMarkType::number:
            break;
    }
    return "number";
}

std::string storedMosaicRedactionType(CaptureMosaicRedactionType type) {
    return type == CaptureMosaicRedactionType::pixelMosaic ? "pixel" : "blur";
}

// Names are matched exactly, and an unlisted one gets 2. The result can be negative, as for
// "screenshot", so a caller must not assume an inset of at least zero.
double toolbarIconInset(std::string_view resource) {
    if (resource == "screenshot") return -1;
    if (resource == "number-sequence" || resource == "trash") return 3;
    if (resource == "eraser") return 1;
    static constexpr std::string_view flush[] = {
        "arrow",        "masaike2",      "text-tool",    "straw-ranging", "scroll-screen2",
        "undo-enabled", "undo-disabled", "redo-enabled", "redo-disabled",
    };
    for (std::string_view name : flush) {
        if (resource == name) return 0;
    }
    return 2;
}

// The active state matters for "pencil-tool" alone. The four undo and redo images give false in
// either state, and any other name, known or not, gives true.
bool usesTemplateRendering(std::string_view resource, bool isActive) {
    if (resource == "pencil-tool") return isActive;
    return resource != "undo-enabled" && resource != "undo-disabled" && resource != "redo-enabled" &&
           resource != "redo-disabled";
}

}  // namespace tarnix::SelectionToolbarState
