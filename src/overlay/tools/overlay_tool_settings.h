#pragma once
// OverlayToolSettings: the tools' styles and the other settings that outlive a tool switch and
// the overlay itself. The working style is the one the options toolbar edits and new
// annotations take; each tool that keeps a style has a slot of its own, keyed by its options
// toolbar kind through the tool table. Loaded from the tool-preferences store of the
// overlay's editor context when the overlay opens and written back after every change.
//
// Main thread only.

#include <optional>
#include <string>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/capture_annotation.h"
#include "overlay/tools/active_tool.h"
#include "overlay/tools/overlay_tool_table.h"
#include "platform/drawing/color.h"

namespace tarnix {

// The eraser's two ways of working: wiping along the pointer, or dragging a rectangle. A
// remembered preference: it outlives the tool's switch.
enum class OverlayEraserMode { point, rectangle };

class OverlayToolSettings {
  public:
    // The range of the mosaic's and the blur's strength.
    static constexpr int kMinimumMosaicValue = 5;
    static constexpr int kMaximumMosaicValue = 20;

    explicit OverlayToolSettings(AnnotationToolPreferencesStoring& store) : store_(store) {}
    OverlayToolSettings(const OverlayToolSettings&) = delete;
    OverlayToolSettings& operator=(const OverlayToolSettings&) = delete;

    // The built-in slots, then what the editor context remembers laid over them; the working
    // style starts as the shapes' style. Later saves go to the same context.
    void load(AnnotationToolPreferencesContext context, bool isTeachingPen);
    // Writes every slot and setting to the store; a failure is logged and changes nothing here.
    void save();

    // The remembered style of the tool whose options toolbar is `kind` (the eraser has none).
    CaptureAnnotationStyle& style(OptionsToolbarKind kind) { return styles_[static_cast<size_t>(kind)]; }
    const CaptureAnnotationStyle& style(OptionsToolbarKind kind) const {
        return styles_[static_cast<size_t>(kind)];
    }
    // The row of the tool that is on: the drawing families by the kind last chosen.
    const OverlayToolRow* rowOf(const ActiveTool& tool) const;
    // Keeps the working style in the slot of the tool that is on (and, for the shapes and the
    // mosaic, the kind chosen) and saves; nothing for a tool without a style or with none on.
    void storeWorkingStyle(const ActiveTool& tool);
    // Makes a kind's slot the working style. True when the kind is a shape's.
    bool loadWorkingStyle(CaptureAnnotationKind kind);
    // Whether a press on an annotation of a kind selects it while the tool is on.
    bool isSelectableBy(const ActiveTool& tool, CaptureAnnotationKind kind) const;
    // The options toolbar the tool that is on shows.
    OptionsToolbarKind optionsKind(const ActiveTool& tool) const;

    // The strength of a redaction type, and the current type's set (clamped); true and saved
    // when it changed.
    int mosaicRedactionValue(CaptureMosaicRedactionType type) const;
    int mosaicRedactionStrength() const { return mosaicRedactionValue(mosaicRedactionType); }
    bool setMosaicRedactionValue(int value);
    static int clampedMosaicValue(int value);
    // The text tool's built-in style: the first palette colour at text size 8, no outline.
    static CaptureAnnotationStyle defaultTextStyle();

    CaptureAnnotationStyle currentStyle;
    // The drawing kind last chosen; it outlives the tool's switch (the options toolbar's kind).
    CaptureAnnotationKind currentShapeKind = CaptureAnnotationKind::rectangle;
    // The kinds the rectangle and mosaic buttons turn on.
    CaptureAnnotationKind preferredShapeKind = CaptureAnnotationKind::rectangle;
    CaptureAnnotationKind preferredMosaicKind = CaptureAnnotationKind::mosaicStroke;
    CaptureArrowType startArrowType = CaptureArrowType::none;
    CaptureArrowType endArrowType = CaptureArrowType::normal;
    CaptureMagnifierShape magnifierShape = CaptureMagnifierShape::rectangle;
    double magnifierZoom = 2;
    CaptureNumberMarkType numberMarkType = CaptureNumberMarkType::number;
    std::optional<platform::Color> customColor;
    OverlayEraserMode eraserMode = OverlayEraserMode::point;
    CaptureMosaicRedactionType mosaicRedactionType = CaptureMosaicRedactionType::pixelMosaic;
    int gaussianBlurValue = 8;
    int pixelMosaicValue = 8;
    // The options toolbar's strength field while it is typed into.
    std::optional<std::string> mosaicValueEditingText;

  private:
    AnnotationToolPreferencesStoring& store_;
    AnnotationToolPreferencesContext context_ = AnnotationToolPreferencesContext::capture;
    std::array<CaptureAnnotationStyle, 9> styles_;
};

}  // namespace tarnix
