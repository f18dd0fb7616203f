#pragma once
// The overlay's editing tools: one object per tool family behind OverlayTool, made for an
// ActiveTool value by makeOverlayTool. The selection overlay view owns the active tool's object,
// passes it the pointer, the keys, the decoration passes and the cursor choice, and is reached by
// it only through OverlayToolHost. A family without an object of its own (makeOverlayTool
// answers nothing) is still handled by the view.
//
// Coordinates as in the view: y-up points from the view's bottom-left corner; annotation
// geometry is relative to the locked selection's minimum corner. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotation/annotation_tool_preferences.h"
#include "annotation/capture_annotation.h"
#include "overlay/core/annotation_geometry.h"
#include "overlay/core/number_mark_rules.h"
#include "overlay/core/overlay_cursors.h"
#include "overlay/core/overlay_interaction_mode.h"
#include "overlay/core/selection_overlay.h"
#include "overlay/document/annotation_history.h"
#include "overlay/tools/active_tool.h"
#include "overlay/tools/annotation_hit_testing.h"
#include "overlay/tools/number_mark_drawing.h"
#include "overlay/tools/overlay_tool_context.h"
#include "overlay/tools/overlay_tool_settings.h"
#include "overlay/windows/watermark_panel.h"
#include "platform/core/date.h"
#include "platform/core/geometry.h"
#include "platform/core/user_defaults.h"
#include "platform/core/uuid.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/events.h"

namespace tarnix {

class ColorSamplerLoupe;
class InPlaceTextEditor;
class NumberMarkState;
class WatermarkPanel;
struct WatermarkToolMemory;
namespace platform {
class View;
}

// What a tool may see and do of the view that owns it: the narrow context, and the groups only
// some families use.
class OverlayToolHost : public OverlayToolContext {
  public:
    // ---- Queries of the moment.
    // The hit tests of annotations, of the selected annotation's knobs and of the number-mark
    // controls (view points), over the document, the selection and the active tool as they
    // are now. Refers to the document's lists: ask for one per query, keep none.
    virtual AnnotationHitTesting hitTesting() const = 0;

    // ---- What the tools remember across switches (the tool settings and objects of their own).
    // The eraser's remembered way of working.
    virtual OverlayEraserMode eraserMode() const = 0;
    // The colour sampler's loupe, held by the view from opening to closing (handed to the
    // eyedropper tool when it is made).
    virtual ColorSamplerLoupe& colorSamplerLoupe() = 0;
    // The lens shape and zoom of the next magnifier, remembered with the tool preferences.
    virtual CaptureMagnifierShape magnifierShape() const = 0;
    virtual double magnifierZoom() const = 0;
    // The type of the next mark and the remembered number style (the tool settings).
    virtual CaptureNumberMarkType numberMarkType() const = 0;
    virtual void setNumberStyle(const CaptureAnnotationStyle& style) = 0;
    // The numbering and the marks' state kept across tool switches (handed to the number tool
    // when it is made).
    virtual NumberMarkState& numberMarkState() = 0;

    // ---- Changes of the document in place, which record no history entry of their own: the
    // tool tells the host afterwards (documentDidChange) or records its own step.
    // The annotation at index becomes `annotation` (nothing past the end).
    virtual void replaceAnnotation(size_t index, CaptureAnnotation annotation) = 0;
    // The document changed in place: the redo list empties, the revision advances.
    virtual void documentDidChange() = 0;
    // What a change of the annotation at index may alter on screen.
    virtual platform::Rect annotationChangeDirtyRect(const CaptureAnnotation& from,
                                                     const CaptureAnnotation& to, size_t index) const = 0;

    // ---- The watermark tool: the document it rewrites as a whole, its history step, and where
    // its canvas and panel go (what it remembers across switches is its WatermarkToolMemory).
    // The annotations become `annotations` (no history entry: the tool records its step).
    virtual void setAnnotations(std::vector<CaptureAnnotation> annotations) = 0;
    // Installs new eraser masks (and re-derives what depends on them).
    virtual void replaceEraserMasks(std::vector<EraserMask> masks) = 0;
    // A plain capture's watermark covers the whole selection: fits it again.
    virtual void fitWatermarksToSelection() = 0;
    // Pushes a finished step onto the undo list; the redo list empties, the revision advances.
    virtual void recordHistoryEntry(AnnotationHistoryEntry entry) = 0;
    // Tells the host the history changed; false when that ended the overlay (then neither the
    // view nor the tool may be touched any more).
    virtual bool notifyHistoryChanged() = 0;
    // The canvas of a new watermark: the selection's (or the editor's document's) rectangle
    // in annotation space, and its size in pixels.
    virtual SelectionOverlaying::WatermarkCanvas newWatermarkCanvas() const = 0;
    // When the edited document was made, if the editor knows it (a watermark's time variables
    // show it, else the time the overlay opened).
    virtual std::optional<platform::Date> documentCreatedAt() const = 0;
    // The editing context the remembered watermark settings are kept for.
    virtual AnnotationToolPreferencesContext toolPreferencesContext() const = 0;
    // Where the panel goes, in screen coordinates: the selection (or the view), the toolbars
    // it must leave uncovered and the areas it may take; none without a window.
    virtual std::optional<WatermarkPanelPlacement> watermarkPanelPlacement() const = 0;
    // The interface language of the tool's panel.
    virtual AppLanguage interfaceLanguage() const = 0;
    // The tool's panel is gone: the tool goes off (this destroys the tool object), the host
    // hears of the history, the overlay window takes the keyboard back and is redrawn.
    virtual void watermarkToolDidEnd() = 0;

    // ---- The text and number tools and the in-place editor of text annotations (the editor is
    // the view's InPlaceTextEditor, handed to the text tool when it is made).
    // The view the live editor widget lies in.
    virtual platform::View& editorParentView() = 0;
    // Selects an annotation and makes its style the working style.
    virtual void selectAnnotationAdoptingStyle(size_t index) = 0;
    // Makes a style the working style; storing also keeps it as the active tool's style.
    virtual void setWorkingStyle(const CaptureAnnotationStyle& style, bool storing) = 0;
    // Turns the text tool on (nothing when it is on already).
    virtual void switchToTextTool() = 0;
    // A draft that ends blank goes without a trace: removed with its add entry.
    virtual void discardTextDraft(size_t index) = 0;
    // An existing text emptied by its edit goes; with `restorable`, as a deletion the user can
    // undo, which brings that annotation back (its eraser masks taken out with it).
    virtual void removeEditedText(size_t index, const std::optional<CaptureAnnotation>& restorable) = 0;
    // Keeps the history's copy of an added text in step with what was typed, so that a redo
    // brings back the text, not the empty draft.
    virtual void refreshAddedTextEntry(const CaptureAnnotation& annotation) = 0;
    // What was drawn through the eraser masks is stale (the live editor showed or hid a text).
    virtual void invalidateErasedComposites() = 0;
    // The caret colour that stands out against the frozen desktop at a point.
    virtual platform::Color textCaretColor(platform::Point point) = 0;
    // The keyboard comes to the overlay itself (for typing into a mark, or back from the
    // live editor).
    virtual void focusOverlay() = 0;
    virtual bool isOverlayActive() const = 0;
    // The overlay is the presentation pen's (its right presses go to the overlay too).
    virtual bool isTeachingPen() const = 0;
    // Resizing the selection from one of its knobs (selectionResizeHandleAt).
    virtual void beginSelectionResize(OverlayResizeHandle handle) = 0;
    // The view's resize and move of the selected annotation, begun (beginAnnotationResize,
    // beginAnnotationMove) and stepped.
    virtual void resizeSelectedAnnotation(platform::Point point) = 0;
    virtual void beginAnnotationMove(size_t index, platform::Point point) = 0;
    virtual void moveSelectedAnnotation(platform::Point point) = 0;
    // A single press handled as any annotating press of the view.
    virtual void annotatingPress(platform::Point point) = 0;
    // The presentation pen's palette goes home after a press away from it.
    virtual void clearTeachingPenToolbarAnchor(platform::Point point) = 0;
    // The drags, releases and right presses the live editor hands to the overlay.
    virtual void forwardMouseDragged(const platform::MouseEvent& event) = 0;
    virtual void forwardMouseUp(const platform::MouseEvent& event) = 0;
    virtual void forwardRightMouseDown(const platform::MouseEvent& event) = 0;
};

// Where a tool's decoration is drawn: with the annotations and the draft (under the toolbars,
// only while the selection is edited), over the editing scene's tiles when the frame draws the
// annotations from them (what the tiles cannot show of an edit), or over the toolbars.
enum class OverlayToolLayer { withAnnotations, overSceneTiles, overToolbars };

// What an edit in place has typed into an annotation of the document: its index and the
// characters as typed.
struct OverlayTypedDraft {
    size_t index = 0;
    std::string text;
};

// One tool family's behaviour and state. Each event handler answers whether the tool took the
// event; an event it leaves goes on through the view's own dispatch. A handler a family does not
// need keeps its default (takes nothing, draws nothing).
class OverlayTool {
  public:
    virtual ~OverlayTool() = default;
    virtual OverlayToolFamily family() const = 0;

    // A press on the selection's editing surface (after the toolbars and their pop-ups took
    // theirs, never without a locked selection).
    virtual bool mouseDown(platform::Point /*point*/, int /*clickCount*/, uint64_t /*modifierFlags*/) {
        return false;
    }
    // A drag step, before the view's own gestures.
    virtual bool mouseDragged(platform::Point /*point*/, uint64_t /*modifierFlags*/) { return false; }
    // A release, before the view ends its own gestures.
    virtual bool mouseUp(platform::Point /*point*/, uint64_t /*modifierFlags*/) { return false; }
    virtual void mouseMoved(platform::Point /*point*/, uint64_t /*modifierFlags*/) {}
    // A key after the shortcuts of the text editor and the pin, beside the typing into number
    // marks and texts.
    virtual bool keyDown(const platform::KeyEvent& /*event*/) { return false; }
    virtual void drawDecoration(platform::GraphicsContext& /*g*/, OverlayToolLayer /*layer*/) {}
    // The annotation being drawn, as the release would leave it (selection space): the layers
    // draw it with the document. Nothing while the tool draws nothing.
    virtual std::optional<CaptureAnnotation> draftAnnotation() const { return std::nullopt; }
    // The cursor over a point off the toolbars; nothing leaves the choice to the view.
    virtual std::optional<OverlayCursorStyle> cursorStyle(platform::Point /*point*/) const {
        return std::nullopt;
    }
    // Drops what is under way and keeps the tool on (also run before the tool is switched off).
    virtual void cancel() {}
    // Keeps the edit in place under way as it stands (a mark's typed number).
    virtual void commit() {}

    // What the view asks of the tool beside the events; each default does nothing.
    // A key before the overlay handles any (also while a scrolling capture runs): whether the
    // tool took it.
    virtual bool interceptKeyDown(const platform::KeyEvent& /*event*/) { return false; }
    // The annotation a press at a point addresses, once the toolbars, the selected annotation's
    // controls and the rotation knobs passed it by (the host hears of it before the press).
    virtual std::optional<size_t> addressedAnnotationIndex(platform::Point /*point*/) const {
        return std::nullopt;
    }
    // Drops the draft being drawn, and nothing else.
    virtual void clearDraft() {}
    // The id the draft keeps for its whole drag (a lens is recognised frame after frame);
    // none for a draft without one, or while none is drawn.
    virtual std::optional<platform::Uuid> draftAnnotationID() const { return std::nullopt; }

    // The edit in place: the annotation the tool edits (a mark whose number is typed), what
    // was typed into it (none before the first key), and the look of a number mark while it
    // is edited (none for any other mark).
    virtual std::optional<size_t> editedAnnotationIndex() const { return std::nullopt; }
    virtual std::optional<OverlayTypedDraft> typedDraft() const { return std::nullopt; }
    virtual std::optional<NumberMarkEditLook> editLookOf(const CaptureAnnotation& /*annotation*/) const {
        return std::nullopt;
    }
    // The edit in place ends as it stands without a step of its own: the document changed
    // under it (an undo, a deletion, a new eraser mask).
    virtual void forgetEdit() {}

    // A tool's own panel: brought to the front, opened first when closed (whether it opened
    // now); whether it is open; and closed keeping what it changed, after which a tool with a
    // panel goes off (nothing of the object may be touched after closePanel returns).
    virtual bool showPanel() { return false; }
    virtual bool hasOpenPanel() const { return false; }
    virtual void closePanel() {}
    // The document is about to be taken by the editor that embeds the overlay: what the tool
    // changed goes into it.
    virtual void documentWillBeTaken() {}
    // A scrolling capture begins: what the tool shows over the frame goes.
    virtual void scrollCaptureWillBegin() {}
    // The overlay goes: the tool's timers stop.
    virtual void tearDown() {}
};

// What outlives a tool switch: objects of the tools' own that the view holds and hands to a
// tool when it is made.
struct OverlayToolStates {
    // The in-place editor of text annotations: an edit may run whichever tool is on.
    InPlaceTextEditor& textEditor;
    // The watermark tool's remembered settings' store, canvas and closed panel.
    WatermarkToolMemory& watermark;
};

// The object of the tool family `tool` names; nothing for a family the view still handles.
std::unique_ptr<OverlayTool> makeOverlayTool(const ActiveTool& tool, OverlayToolHost& host,
                                             OverlayToolStates& states);

}  // namespace tarnix
