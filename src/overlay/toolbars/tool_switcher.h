#pragma once
// ToolSwitcher: one annotation tool at a time. A tool's button (clicked or by its key) turns
// it on, saving the outgoing tool's style and loading the incoming one's, or, pressed again,
// off; turning a tool off never changes the working style. Which tool a button stands for and
// which kinds a tool draws come from the tool table; the styles are the tool settings'. What it
// needs of the overlay goes through ToolSwitcherHost.
//
// Main thread only.

#include <cstddef>
#include <optional>
#include <vector>

#include "annotation/capture_annotation.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/toolbar_state/main_toolbar_button.h"
#include "overlay/tools/active_tool.h"

namespace tarnix {

class OptionsToolbar;
class OverlayToolSettings;

// What the tool switcher reads of the overlay and asks of it.
class ToolSwitcherHost {
  public:
    virtual ~ToolSwitcherHost() = default;

    virtual bool isTeachingPen() const = 0;
    virtual const ActiveTool& activeTool() const = 0;
    // Makes the tool's object: the outgoing one drops what is under way.
    virtual void setActiveTool(const ActiveTool& tool) = 0;
    // Ends an edit of a text annotation under way, keeping what was typed.
    virtual void commitTextEditing() = 0;
    // The selected annotation, and whether an annotation may be edited (no eraser mask
    // touches it).
    virtual std::optional<size_t> selectedAnnotationIndex() const = 0;
    virtual void setSelectedAnnotationIndex(std::optional<size_t> index) = 0;
    virtual bool isAnnotationEditable(size_t index) const = 0;
    virtual const std::vector<CaptureAnnotation>& annotations() const = 0;
    // The topmost magnifier that no eraser mask touches.
    virtual std::optional<size_t> topmostUnmaskedMagnifierIndex() const = 0;
    virtual OverlayInteractionMode interactionMode() const = 0;
    virtual void setInteractionMode(OverlayInteractionMode mode) = 0;
    // Drops the colour sampler's point and loupe.
    virtual void clearColorSampler() = 0;
    // Opens the watermark tool with its panel, or closes the panel (which turns it off).
    virtual void toggleWatermarkTool() = 0;
    virtual void refreshCursor() = 0;
    virtual void setNeedsDisplay() = 0;
};

class ToolSwitcher {
  public:
    ToolSwitcher(ToolSwitcherHost& host, OverlayToolSettings& settings, OptionsToolbar& optionsToolbar);
    ToolSwitcher(const ToolSwitcher&) = delete;
    ToolSwitcher& operator=(const ToolSwitcher&) = delete;

    // The tool of a main-toolbar button, on or off; the rectangle and mosaic buttons turn on
    // the kind last chosen in their family.
    void toggle(MainToolbarButton button);
    // A tool's button toggles it; the activations turn a tool on.
    void toggleShapeTool(CaptureAnnotationKind kind);
    void toggleEyedropperTool();
    void toggleTextTool();
    void toggleNumberTool();
    void toggleMagnifierTool();
    void toggleEraserTool();
    void activateShapeTool(CaptureAnnotationKind kind);
    void activateEraserTool();
    void activateTextTool();
    void activateNumberTool();
    // Selects the topmost unmasked magnifier and takes its settings, else starts from the
    // built-in magnifier style.
    void activateMagnifierTool();
    // Makes a kind's remembered style the working style (the shapes' without corners in the
    // presentation pen); any other kind than a shape's closes the corner-radius panel.
    void loadCurrentStyle(CaptureAnnotationKind kind);
    // Drops the selection of an annotation the tool that is on cannot edit.
    void deselectAnnotationNotMatchingActiveTool();

  private:
    void storeWorkingStyle();
    // A tool switch ends an eraser rectangle under way.
    void leaveEraserRectangle();

    ToolSwitcherHost& host_;
    OverlayToolSettings& settings_;
    OptionsToolbar& optionsToolbar_;
};

}  // namespace tarnix
