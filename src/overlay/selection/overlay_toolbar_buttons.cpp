// The main toolbar's buttons: which are shown and enabled, which is active, and what each
// does, whether clicked or pressed through its shortcut.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/annotation_geometry.h"
#include "platform/screen.h"
#include "platform/system_log.h"

namespace tarnix {

namespace {

using B = SelectionOverlayView::ToolbarButton;
using K = CaptureAnnotationKind;

// The tool group in toolbar order, and the presentation pen's own fixed list.
constexpr B kToolButtons[] = {B::rectangle, B::polyline,  B::pen,    B::marker,    B::eyedropper, B::mosaic,
                              B::text,      B::watermark, B::number, B::magnifier, B::eraser};
// mainToolbarButtons returns this list as it stands, before the hide filter and the finishEditing
// step, so hiddenMainToolbarButtons cannot remove save or copy from it. It is also the list that
// offers clearAll, while undo, redo, cancel, pin and scroll are left out.
constexpr B kTeachingPenButtons[] = {B::pen,       B::rectangle, B::polyline,  B::marker,     B::text,
                                     B::watermark, B::number,    B::mosaic,    B::eyedropper, B::eraser,
                                     B::copy,      B::save,      B::magnifier, B::clearAll};

// Maps a button to the setting that can hide it. No value means the button cannot be hidden, which
// holds for the drawing tools, undo, redo, finishEditing and clearAll; a new hideable button needs
// a case here or the filter in mainToolbarButtons will keep it.
std::optional<SelectionOverlayToolbarButton> hideableCase(B button) {
    switch (button) {
        case B::scroll:
            return SelectionOverlayToolbarButton::scroll;
        case B::cancel:
            return SelectionOverlayToolbarButton::cancel;
        case B::pin:
            return SelectionOverlayToolbarButton::pin;
        case B::save:
            return SelectionOverlayToolbarButton::save;
        case B::copy:
            return SelectionOverlayToolbarButton::copy;
        default:
            return std::nullopt;
    }
}

// Looks the name up by the enumerator's integer value, so the table must follow the order in which
// ToolbarButton declares its values: value 0 reads "watermark" and value 7 reads "text". Adding or
// moving a button there means the same change here. The names go to the log and, through
// identifier, to callers.
const char* caseName(B button) {
    static constexpr const char* names[] = {
        "watermark", "rectangle", "polyline",  "pen",    "marker",        "eyedropper", "mosaic",
        "text",      "number",    "magnifier", "eraser", "undo",          "redo",       "cancel",
        "pin",       "save",      "copy",      "scroll", "finishEditing", "clearAll"};
    return names[static_cast<int>(button)];
}

// Gives the log a printable word when no drawing tool is active and there is no kind to name.
const char* optionalKindName(std::optional<K> kind) {
    return kind ? annotationKindName(*kind) : "nil";
}

// Indexed by the integer value of OverlayCursorStyle, so the order must match that enum, from
// "arrow" at 0 to "numberCross" at 21.
const char* cursorName(OverlayCursorStyle style) {
    static constexpr const char* names[] = {"arrow",
                                            "crosshair",
                                            "textInput",
                                            "eyedropper",
                                            "move",
                                            "resizeLeftRight",
                                            "resizeUpDown",
                                            "resizeTopLeft",
                                            "resizeTopRight",
                                            "resizeBottomLeft",
                                            "resizeBottomRight",
                                            "rotationHandle",
                                            "eraser",
                                            "eraserLight",
                                            "brush",
                                            "brushLight",
                                            "marker",
                                            "markerLight",
                                            "eyedropperLight",
                                            "numberMark",
                                            "numberCheck",
                                            "numberCross"};
    return names[static_cast<int>(style)];
}

}  // namespace

// The views point at string literals, so they stay valid after the call and even after the view is
// gone. clearAll is the one button whose identifier differs from its log name.
std::string_view SelectionOverlayView::identifier(ToolbarButton button) {
    return button == B::clearAll ? std::string_view("eraserClearAll") : std::string_view(caseName(button));
}

// Builds the list afresh from the configuration and the scroll capture state, so a change in
// either shows up at the next call. The order of the result is the toolbar order.
std::vector<SelectionOverlayView::ToolbarButton> SelectionOverlayView::mainToolbarButtons() const {
    if (configuration_.isTeachingPen) return {std::begin(kTeachingPenButtons), std::end(kTeachingPenButtons)};
    std::vector<ToolbarButton> buttons;
    if (configuration_.showsAnnotationToolbarButtons) {
        buttons.assign(std::begin(kToolButtons), std::end(kToolButtons));
        buttons.push_back(B::scroll);
        // During a scrolling capture finishEditing sits between scroll and undo. This happens only
        // when the annotation buttons are shown; without them the button depends on
        // showsFinishEditingButton alone.
        if (scrollCaptureOverlayState_.isActive()) buttons.push_back(B::finishEditing);
        buttons.insert(buttons.end(), {B::undo, B::redo});
    }
    buttons.insert(buttons.end(), {B::cancel, B::pin, B::save, B::copy});
    // Removes only buttons that hideableCase knows and the configuration lists, and keeps the
    // order of the rest. It runs before the last step, so that step cannot be undone by it.
    std::erase_if(buttons, [this](ToolbarButton b) {
        const auto hideable = hideableCase(b);
        return hideable && configuration_.hiddenMainToolbarButtons.contains(*hideable);
    });
    // The search prevents a second finishEditing. With the flag set and no capture running, the
    // button lands at the end, after copy; with a capture running and the annotation buttons
    // shown, it is already in place after scroll and nothing is added.
    if (configuration_.showsFinishEditingButton &&
        std::find(buttons.begin(), buttons.end(), B::finishEditing) == buttons.end())
        buttons.push_back(B::finishEditing);
    return buttons;
}

bool SelectionOverlayView::isToolbarButtonEnabled(ToolbarButton button) const {
    // This test comes first because a running capture overrides everything below: even undo with a
    // full history is disabled until the capture ends.
    if (scrollCaptureOverlayState_.isActive()) return button == B::finishEditing;
    // Annotations alone are enough to enable undo, even when no undo entry was recorded for them.
    if (button == B::undo) return !undoAnnotationEntries_.empty() || !annotations_.empty();
    if (button == B::redo) return !redoAnnotationEntries_.empty();
    return true;
}

bool SelectionOverlayView::isToolbarButtonActive(ToolbarButton button) const {
    // currentShapeKind_ can still hold a kind while a tool of another sort is active, so each
    // shape button also requires a drawing tool to be on. Without this, the pen could stay lit
    // next to the text tool.
    const bool shape = activeTool_.isDrawing();
    switch (button) {
        case B::watermark:
            return activeTool_.isWatermark();
        case B::rectangle:
            // One button stands for both kinds, so it stays lit when the user switches between
            // rectangle and ellipse. The mosaic button does the same for stroke and rectangle.
            return shape && (currentShapeKind_ == K::rectangle || currentShapeKind_ == K::ellipse);
        case B::polyline:
            return shape && currentShapeKind_ == K::arrowLine;
        case B::pen:
            return shape && currentShapeKind_ == K::brush;
        case B::marker:
            return shape && currentShapeKind_ == K::marker;
        case B::eyedropper:
            return activeTool_.isColorSampler();
        case B::mosaic:
            return shape && (currentShapeKind_ == K::mosaicStroke || currentShapeKind_ == K::mosaicRectangle);
        case B::text:
            return activeTool_.isText();
        case B::number:
            return activeTool_.isNumberMark();
        case B::magnifier:
            return activeTool_.isMagnifier();
        case B::eraser:
            return activeTool_.isEraser();
        case B::scroll:
            return scrollCaptureOverlayState_.isActive();
        // Undo, redo, cancel, pin, save, copy, finishEditing and clearAll act once and have no lit
        // state.
        default:
            return false;
    }
}

// The buttons that end the overlay hand their result over last: the host may destroy the
// view inside that call, so nothing of the view is touched once it is gone.
void SelectionOverlayView::performToolbarButton(ToolbarButton button) {
    // A local weak pointer can still be asked after the view has been destroyed, which a member
    // could not. It tells the truth only while toolbarLifetime_ is the sole lasting owner of its
    // object, so no one should keep a shared copy.
    const std::weak_ptr<int> alive = toolbarLifetime_;
    // Watermark is excluded because its case below looks at whether the tool is still active to
    // choose between closing and opening.
    if (button != B::watermark) closeWatermarkPanel();
    platform::systemLogf(
        "tarnix toolbar perform button=%s before text=%s eyedropper=%s shape=%s activeShape=%s",
        caseName(button), platform::yesNo(activeTool_.isText()),
        platform::yesNo(activeTool_.isColorSampler()), platform::yesNo(activeTool_.isDrawing()),
        optionalKindName(activeTool_.drawingKind()));
    // Tool buttons clear open pop-ups and unfinished drawings before the switch to the new tool.
    // The other buttons skip this and leave any draft to the action they run.
    switch (button) {
        case B::watermark:
        case B::rectangle:
        case B::polyline:
        case B::pen:
        case B::marker:
        case B::mosaic:
        case B::eyedropper:
        case B::text:
        case B::number:
        case B::magnifier:
        case B::eraser:
            leaveToolPopupsAndDrafts();
            break;
        default:
            break;
    }
    // Used by the shape and magnifier cases after their toggle, so none of these four menus stays
    // open over the options of the newly chosen tool.
    auto closeOptionMenus = [this] {
        showsCornerRadiusPanel_ = showsStrokeStyleMenu_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
            false;
    };
    switch (button) {
        case B::watermark:
            if (activeTool_.isWatermark()) {
                closeWatermarkPanel();
            } else {
                openWatermarkTool();
            }
            break;
        case B::rectangle:
            // Passes the remembered kind instead of a fixed one, because the button covers both
            // rectangle and ellipse. Mosaic works the same way with preferredMosaicKind_.
            toggleShapeTool(preferredShapeKind_);
            closeOptionMenus();
            break;
        case B::polyline:
            toggleShapeTool(K::arrowLine);
            closeOptionMenus();
            break;
        case B::pen:
            toggleShapeTool(K::brush);
            closeOptionMenus();
            break;
        case B::marker:
            toggleShapeTool(K::marker);
            closeOptionMenus();
            break;
        case B::mosaic:
            toggleShapeTool(preferredMosaicKind_);
            closeOptionMenus();
            break;
        case B::eyedropper:
            toggleEyedropperTool();
            break;
        case B::text:
            toggleTextTool();
            break;
        case B::number:
            toggleNumberTool();
            break;
        case B::magnifier:
            toggleMagnifierTool();
            closeOptionMenus();
            break;
        case B::eraser:
            toggleEraserTool();
            break;
        case B::undo:
            undo();
            break;
        case B::redo:
            redo();
            break;
        case B::cancel:
            // The callback is copied to a local first: if it destroys the view, the member goes
            // with it, but the function being run must survive until it returns. An empty result
            // stands for a cancelled selection.
            if (selectionDidFinish) {
                auto callback = selectionDidFinish;
                callback(std::nullopt);
            }
            break;
        case B::pin:
            finishSelection(CaptureCompletionAction::pin);
            break;
        case B::save:
            finishSelection(CaptureCompletionAction::save);
            break;
        case B::copy:
            finishSelection(CaptureCompletionAction::copy);
            break;
        case B::scroll:
            requestScrollCapture();
            break;
        case B::finishEditing:
            // The same button ends a running scrolling capture or, when none is running, finishes
            // the selection.
            if (scrollCaptureOverlayState_.isActive()) {
                if (scrollCaptureFinishDidRequest) {
                    auto callback = scrollCaptureFinishDidRequest;
                    callback();
                }
            } else {
                finishSelection(CaptureCompletionAction::finishEditing);
            }
            break;
        case B::clearAll:
            // The host hears of a history change only when clearAllAnnotations returns true.
            if (clearAllAnnotations() && configuration_.annotationHistoryChanged)
                configuration_.annotationHistoryChanged();
            break;
    }
    // From here on the code reads members again, so it must leave first if the action destroyed
    // the view. The log line inside uses only the argument and static names.
    if (alive.expired()) {
        platform::systemLogf("tarnix toolbar performed button=%s, the overlay closed", caseName(button));
        return;
    }
    // The cursor style is worked out in the window's coordinates, so the screen position is
    // converted first. Without a window a default point stands in, and the logged cursor then says
    // nothing about the real pointer.
    const platform::Point pointer = overlayWindow_ != nullptr
                                        ? overlayWindow_->convertPointFromScreen(platform::pointerLocation())
                                        : platform::Point();
    platform::systemLogf(
        "tarnix toolbar performed button=%s after text=%s eyedropper=%s shape=%s activeShape=%s cursor=%s",
        caseName(button), platform::yesNo(activeTool_.isText()),
        platform::yesNo(activeTool_.isColorSampler()), platform::yesNo(activeTool_.isDrawing()),
        optionalKindName(activeTool_.drawingKind()), cursorName(cursorStyle(pointer)));
    setNeedsDisplay();
}

// The scroll button: hands a seed of the locked selection to the window (and through it to
// the coordinator) and enters the capturing state.
void SelectionOverlayView::requestScrollCapture() {
    // Does nothing while a capture is running, so a second press cannot start another, and needs
    // both a locked selection and a background image.
    if (scrollCaptureOverlayState_.isActive() || !lockedSelectionRect_ || !backgroundImage_) return;
    // Open edits are committed before the seed is made, and stay committed even if no seed comes
    // back.
    commitTextEditing();
    commitNumberEditing();
    const platform::Rect selection = lockedSelectionRect_->standardized();
    std::optional<ScrollCaptureSeed> seed = makeScrollCaptureSeed(false, selection);
    // Leaving here keeps the dropdowns, the menus and the capture state as they were, so a failed
    // seed does not strand the view in the capturing state.
    if (!seed) return;
    activeTextDropdown_.reset();
    textDropdownScrollRemainderY_ = 0;
    activeMagnifierZoomDropdown_ = false;
    activeNumberDropdown_ = false;
    showsCornerRadiusPanel_ = showsStrokeStyleMenu_ = showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ =
        false;
    scrollCaptureOriginalSelectionRect_ = selection;
    scrollCaptureTargetVisualState_ = ScrollCaptureTargetVisualState::resolving;
    setNeedsDisplay();
    // After this, isToolbarButtonEnabled accepts only finishEditing, and a repeated request stops
    // at the first test above.
    scrollCaptureOverlayState_ = ScrollCaptureOverlayState::capturing();
    scrollCaptureOverlayStateDidChange();
    // Runs last, when the view's state is complete, on a local copy of the callback. The seed is
    // moved into the call and must not be used afterwards.
    if (scrollCaptureDidRequest) {
        auto callback = scrollCaptureDidRequest;
        callback(std::move(*seed));
    }
}

}  // namespace tarnix
