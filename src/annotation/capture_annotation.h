#pragma once
// The in-memory description of a user's drawing: an ordered list of CaptureAnnotation values
// (drawn first to last) plus a list of EraserMask values. Plain values: copied, compared field
// by field, never persisted.
//
// Coordinates are points of the annotated image. Which space (y-up from the bottom left, or
// y-down from the top left) depends on the caller; offsetBy and flippedVertically convert.

#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotation/watermark_spec.h"
#include "platform/core/geometry.h"
#include "platform/core/uuid.h"
#include "platform/drawing/color.h"

namespace tarnix {

enum class CaptureAnnotationKind {
    watermark,
    rectangle,
    ellipse,
    arrowLine,
    brush,
    marker,
    text,
    numberSequence,
    magnifier,
    mosaicStroke,
    mosaicRectangle,
};

// Mosaic strokes and mosaic rectangles: the annotations that hide what lies below them.
constexpr bool isRedaction(CaptureAnnotationKind kind) {
    return kind == CaptureAnnotationKind::mosaicStroke || kind == CaptureAnnotationKind::mosaicRectangle;
}

enum class CaptureStrokePattern {
    solid = 0,
    dashLong = 1,
    dashNarrow = 2,
    dashLongShort = 3,
    sketchSolid = 4,
    sketchDashed = 5
};
std::optional<CaptureStrokePattern> strokePatternFromRaw(int raw);
inline int toRaw(CaptureStrokePattern p) {
    return static_cast<int>(p);
}
inline constexpr std::array<CaptureStrokePattern, 6> allStrokePatterns = {
    CaptureStrokePattern::solid,       CaptureStrokePattern::dashLong,
    CaptureStrokePattern::dashNarrow,  CaptureStrokePattern::dashLongShort,
    CaptureStrokePattern::sketchSolid, CaptureStrokePattern::sketchDashed};

enum class CaptureArrowType {
    none = 0,
    bar = 1,
    dot = 2,
    diamond = 3,
    normal = 4,
    solidArrow = 5,
    hollowArrow = 6
};
std::optional<CaptureArrowType> arrowTypeFromRaw(int raw);
inline int toRaw(CaptureArrowType t) {
    return static_cast<int>(t);
}
// The order the pickers list them in (not the raw-value order).
inline constexpr std::array<CaptureArrowType, 7> allArrowTypes = {
    CaptureArrowType::none,        CaptureArrowType::normal,  CaptureArrowType::solidArrow,
    CaptureArrowType::hollowArrow, CaptureArrowType::diamond, CaptureArrowType::bar,
    CaptureArrowType::dot};

enum class CaptureMosaicRedactionType { gaussianBlur, pixelMosaic };

enum class CaptureMagnifierShape { circle, rectangle };
inline constexpr std::array<CaptureMagnifierShape, 2> allMagnifierShapes = {CaptureMagnifierShape::circle,
                                                                            CaptureMagnifierShape::rectangle};

enum class CaptureNumberMarkType { number, check, cross };
inline constexpr std::array<CaptureNumberMarkType, 3> allNumberMarkTypes = {
    CaptureNumberMarkType::number, CaptureNumberMarkType::check, CaptureNumberMarkType::cross};

enum class CaptureCompletionAction { copy, save, pin, finishEditing };

// Colours, widths, pattern and text attributes of one annotation. Widths and radii are points.
struct CaptureAnnotationStyle {
    // The default red of every tool.
    static constexpr platform::Color defaultRed() { return {245.0 / 255.0, 34.0 / 255.0, 45.0 / 255.0, 1.0}; }

    platform::Color strokeColor = defaultRed();
    double strokeWidth = 3;
    CaptureStrokePattern strokePattern = CaptureStrokePattern::solid;
    bool fillEnabled = false;
    platform::Color fillColor = defaultRed();
    double cornerRadius = 0;
    double textSize = 24;
    std::optional<std::string> textFontFamily;
    bool textBold = false;
    bool textItalic = false;
    bool textOutlineEnabled = false;
    platform::Color textOutlineColor = platform::Color::white();
    double textOutlineWidth = 2;

    // Numbers compare by value, so a NaN width makes a style unequal even to itself.
    friend bool operator==(const CaptureAnnotationStyle&, const CaptureAnnotationStyle&) = default;
};

struct CaptureArrowLine {
    platform::Point start;
    platform::Point end;
    // Control point of the quadratic curve from start to end; on the segment for a straight arrow.
    platform::Point control;
    CaptureArrowType startArrowType = CaptureArrowType::none;
    CaptureArrowType endArrowType = CaptureArrowType::normal;
    friend bool operator==(const CaptureArrowLine&, const CaptureArrowLine&) = default;
};

struct CaptureMarkerLine {
    platform::Point start;
    platform::Point end;
    friend bool operator==(const CaptureMarkerLine&, const CaptureMarkerLine&) = default;
};

struct CaptureBrushPath {
    std::vector<platform::Point> points;
    friend bool operator==(const CaptureBrushPath&, const CaptureBrushPath&) = default;
};

struct CaptureMosaicStroke {
    std::vector<platform::Point> points;
    friend bool operator==(const CaptureMosaicStroke&, const CaptureMosaicStroke&) = default;
};

struct CaptureMosaicRedaction {
    CaptureMosaicRedactionType type = CaptureMosaicRedactionType::pixelMosaic;
    // Cell size of a pixel mosaic, or radius of a blur, in points.
    int value = 0;
    friend bool operator==(const CaptureMosaicRedaction&, const CaptureMosaicRedaction&) = default;
};

struct CaptureAnnotation {
    std::optional<WatermarkSpec> watermark;
    platform::Uuid id = platform::Uuid::random();
    CaptureAnnotationKind kind = CaptureAnnotationKind::rectangle;
    platform::Rect rect;
    CaptureAnnotationStyle style;
    // Radians about the centre of rect; 0 is unrotated.
    double rotationAngle = 0;
    std::optional<CaptureArrowLine> arrowLine;
    std::optional<CaptureBrushPath> brushPath;
    std::optional<CaptureMarkerLine> markerLine;
    std::optional<std::string> text;
    std::optional<CaptureNumberMarkType> numberMarkType;
    std::optional<int> numberSequenceIndex;
    bool numberSequenceIsManual = false;
    std::optional<platform::Uuid> numberSequenceGroupID;
    std::optional<std::string> numberDisplayText;
    std::optional<CaptureMagnifierShape> magnifierShape;
    std::optional<double> magnifierZoom;
    std::optional<CaptureMosaicStroke> mosaicStroke;
    std::optional<CaptureMosaicRedaction> mosaicRedaction;

    friend bool operator==(const CaptureAnnotation&, const CaptureAnnotation&) = default;

    // A copy moved by (dx, dy): rect origin and every point of the geometry fields.
    CaptureAnnotation offsetBy(double dx, double dy) const;
    // A copy mirrored in a space of the given height (y becomes height - y).
    CaptureAnnotation flippedVertically(double height) const;
    // A copy with its geometry multiplied by a factor: rect, every point and the stroke width.
    // A text's size and outline width scale too, and its box is measured again when it was
    // fitted to the text (within 1 point), else keeps its margins round the scaled inside;
    // either way about the scaled box's centre. A number mark's text size follows its scaled
    // diameter. The corner radius, rotation, redaction strength, magnifier zoom, number
    // fields and watermark are unchanged.
    CaptureAnnotation scaled(double factor) const;
};

inline bool isRedaction(const CaptureAnnotation& annotation) {
    return isRedaction(annotation.kind);
}

// Hides, inside rect, the pixels of exactly the annotations listed in affectedAnnotationIDs.
struct EraserMask {
    platform::Uuid id = platform::Uuid::random();
    platform::Rect rect;
    std::unordered_set<platform::Uuid> affectedAnnotationIDs;
    friend bool operator==(const EraserMask&, const EraserMask&) = default;
};

// The smallest axis-aligned rectangle holding the points; the zero rect for an empty list.
platform::Rect boundingRect(const std::vector<platform::Point>& points);

}  // namespace tarnix
