// The main toolbar's buttons as the keyboard reaches them. The toolbar itself (drawing,
// layout, clicks) and the editing tools come later; until then the finishing buttons work
// and a tool button is accepted and logged without effect.

#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "platform/system_log.h"

namespace tarnix {

namespace {

using B = SelectionOverlayView::ToolbarButton;

// The tool buttons in toolbar order, and the presentation pen's own list.
constexpr B kToolButtons[] = {B::pen,       B::rectangle, B::polyline, B::marker,     B::text,
                              B::watermark, B::number,    B::mosaic,   B::eyedropper, B::eraser};
constexpr B kTeachingPenButtons[] = {B::pen,       B::rectangle, B::polyline,  B::marker,        B::text,
                                     B::watermark, B::number,    B::mosaic,    B::eyedropper,    B::eraser,
                                     B::copy,      B::save,      B::magnifier, B::eraserClearAll};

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

}  // namespace

std::string_view SelectionOverlayView::identifier(ToolbarButton button) {
    static constexpr std::string_view names[] = {
        "watermark", "rectangle", "polyline",  "pen",    "marker",        "eyedropper",    "mosaic",
        "text",      "number",    "magnifier", "eraser", "undo",          "redo",          "cancel",
        "pin",       "save",      "copy",      "scroll", "finishEditing", "eraserClearAll"};
    return names[static_cast<int>(button)];
}

std::vector<SelectionOverlayView::ToolbarButton> SelectionOverlayView::mainToolbarButtons() const {
    std::vector<ToolbarButton> buttons;
    if (configuration_.isTeachingPen) {
        buttons.assign(std::begin(kTeachingPenButtons), std::end(kTeachingPenButtons));
    } else {
        if (configuration_.showsAnnotationToolbarButtons) {
            buttons.assign(std::begin(kToolButtons), std::end(kToolButtons));
            buttons.push_back(B::scroll);
            if (scrollCaptureOverlayState_.isActive()) buttons.push_back(B::finishEditing);
            buttons.insert(buttons.end(), {B::undo, B::redo});
        }
        buttons.insert(buttons.end(), {B::cancel, B::pin, B::save, B::copy});
    }
    std::erase_if(buttons, [this](ToolbarButton b) {
        const auto hideable = hideableCase(b);
        return hideable && configuration_.hiddenMainToolbarButtons.contains(*hideable);
    });
    return buttons;
}

bool SelectionOverlayView::isToolbarButtonEnabled(ToolbarButton button) const {
    if (scrollCaptureOverlayState_.isActive()) return button == B::finishEditing;
    if (button == B::undo) return !annotations_.empty();
    if (button == B::redo) return false;
    return true;
}

void SelectionOverlayView::performToolbarButton(ToolbarButton button) {
    platform::systemLogf("tarnix toolbar perform button=%s", std::string(identifier(button)).c_str());
    switch (button) {
        case B::cancel:
            if (selectionDidFinish) {
                auto callback = selectionDidFinish;
                callback(std::nullopt);
            }
            return;
        case B::pin:
            finishSelection(CaptureCompletionAction::pin);
            return;
        case B::save:
            finishSelection(CaptureCompletionAction::save);
            return;
        case B::copy:
            finishSelection(CaptureCompletionAction::copy);
            return;
        case B::finishEditing:
            finishSelection(CaptureCompletionAction::finishEditing);
            return;
        default:
            // Tools, undo, redo and the scrolling capture arrive with their own subsystems.
            return;
    }
}

}  // namespace tarnix
