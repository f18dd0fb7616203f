// The main toolbar's buttons: which are shown and enabled, which is active, and what each
// does, whether clicked or pressed through its shortcut.

#include <algorithm>

#include "overlay/toolbars/main_toolbar.h"
#include "overlay/tools/overlay_tool_table.h"
#include "platform/core/system_log.h"

namespace tarnix {

namespace {

using B = MainToolbarButton;

// The presentation pen's own fixed list (the tool group of the row is the tool table's order).
constexpr B kTeachingPenButtons[] = {B::pen,       B::rectangle, B::polyline,  B::marker,     B::text,
                                     B::watermark, B::number,    B::mosaic,    B::eyedropper, B::eraser,
                                     B::copy,      B::save,      B::magnifier, B::clearAll};

// Translates a button to the configuration's own enum for hidden buttons. No value means the
// button can't be hidden: the tools, undo, redo and finishEditing stay in the row whatever the
// hidden set holds.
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

// Having a row in the tool table is the whole test, so a button added to that table is toggled by
// perform without a case of its own there.
bool isToolButton(MainToolbarButton button) {
    return toolRowForButton(button) != nullptr;
}

const char* MainToolbar::caseName(Button button) {
    // Indexed by the enum's numeric value, so the names must stand in the enum's order, and a new
    // button needs its name at the matching place.
    static constexpr const char* names[] = {
        "watermark", "rectangle", "polyline",  "pen",    "marker",        "eyedropper", "mosaic",
        "text",      "number",    "magnifier", "eraser", "undo",          "redo",       "cancel",
        "pin",       "save",      "copy",      "scroll", "finishEditing", "clearAll"};
    return names[static_cast<int>(button)];
}

std::string_view MainToolbar::identifier(Button button) {
    return button == B::clearAll ? std::string_view("eraserClearAll") : std::string_view(caseName(button));
}

// The order returned is the order on screen: groupGaps and buttonRects pair their results with
// this list by index. The presentation pen returns early, so the hidden set doesn't apply to its
// palette.
std::vector<MainToolbar::Button> MainToolbar::buttons() const {
    const SelectionOverlayConfiguration& configuration = host_.configuration();
    if (configuration.isTeachingPen) return {std::begin(kTeachingPenButtons), std::end(kTeachingPenButtons)};
    std::vector<Button> buttons;
    if (configuration.showsAnnotationToolbarButtons) {
        for (const OverlayToolRow& row : overlayToolTable) buttons.push_back(row.button);
        buttons.push_back(B::scroll);
        // While a scrolling capture runs, finishEditing stands directly after scroll and closes
        // that group; groupGaps and the separators in drawContents count on this place.
        if (host_.isScrollCaptureActive()) buttons.push_back(B::finishEditing);
        buttons.insert(buttons.end(), {B::undo, B::redo});
    }
    buttons.insert(buttons.end(), {B::cancel, B::pin, B::save, B::copy});
    std::erase_if(buttons, [&configuration](Button b) {
        const auto hideable = hideableCase(b);
        return hideable && configuration.hiddenMainToolbarButtons.contains(*hideable);
    });
    // The search prevents a second finishEditing button when a running scrolling capture has
    // already put one in the middle. Otherwise it comes last, after copy.
    if (configuration.showsFinishEditingButton &&
        std::find(buttons.begin(), buttons.end(), B::finishEditing) == buttons.end())
        buttons.push_back(B::finishEditing);
    return buttons;
}

bool MainToolbar::isButtonEnabled(Button button) const {
    // Comes before the undo and redo tests, so a running scrolling capture disables these too,
    // even with steps left to undo.
    if (host_.isScrollCaptureActive()) return button == B::finishEditing;
    if (button == B::undo) return host_.canUndo();
    if (button == B::redo) return host_.canRedo();
    return true;
}

bool MainToolbar::isButtonActive(Button button) const {
    // Scroll is not asked about as a tool: it counts as active for as long as the capture runs,
    // although isButtonEnabled reports it disabled then.
    if (button == B::scroll) return host_.isScrollCaptureActive();
    return host_.isToolActive(button);
}

// The buttons that end the overlay hand their result over last: the host may destroy the
// overlay, and the toolbar with it, inside that call, so nothing is touched once it is gone.
void MainToolbar::perform(Button button) {
    // Taken before the first call to the host and kept in a local, so it can still be read when
    // the toolbar itself is gone.
    const std::weak_ptr<int> alive = performLifetime_;
    host_.toolbarButtonWillPerform(button);
    // A tool button does its work here and then falls to the default case of the switch.
    if (isToolButton(button)) host_.toggleTool(button);
    switch (button) {
        case B::undo:
            host_.undo();
            break;
        case B::redo:
            host_.redo();
            break;
        case B::cancel:
            host_.cancelOverlay();
            break;
        case B::pin:
            host_.finishSelection(CaptureCompletionAction::pin);
            break;
        case B::save:
            host_.finishSelection(CaptureCompletionAction::save);
            break;
        case B::copy:
            host_.finishSelection(CaptureCompletionAction::copy);
            break;
        case B::scroll:
            host_.requestScrollCapture();
            break;
        case B::finishEditing:
            // The same button has two meanings: it ends a running scrolling capture, or else
            // finishes the selection.
            if (host_.isScrollCaptureActive()) {
                host_.finishScrollCapture();
            } else {
                host_.finishSelection(CaptureCompletionAction::finishEditing);
            }
            break;
        case B::clearAll:
            host_.clearAllAnnotations();
            break;
        default:  // the tool buttons, above
            break;
    }
    // From here on no member may be read if the reference has expired, host_ included. caseName is
    // static and button is a local copy, so the log line needs nothing of the toolbar.
    if (alive.expired()) {
        platform::systemLogf("tarnix toolbar performed button=%s, the overlay closed", caseName(button));
        return;
    }
    host_.toolbarButtonDidPerform(button);
}

}  // namespace tarnix
