// Keys that reach the overlay: one dispatcher that answers whether it used the key.

#include <QString>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"
#include "settings/fixed_toolbar_shortcut.h"

namespace tarnix {

namespace {

using namespace platform::modifier_flag;
constexpr uint64_t kMatchedModifiers = shift | control | option | command;

bool isKey(const platform::KeyEvent& e, uint16_t code) {
    return e.keyCode == code;
}

std::string lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

bool matchesShortcut(const SelectionToolbarState::ToolbarShortcut& shortcut,
                     const platform::KeyEvent& event) {
    const uint64_t modifiers = event.modifierFlags & kMatchedModifiers;
    if (shortcut.keyCode)
        return event.keyCode && *event.keyCode == *shortcut.keyCode && modifiers == shortcut.modifiers;
    if (event.charactersIgnoringModifiers.empty()) return false;
    if (lowered(event.charactersIgnoringModifiers) != lowered(shortcut.key)) return false;
    const QString key = QString::fromStdString(shortcut.key);
    if (shortcut.modifiers == 0 && key.size() == 1 && key.at(0).isLetter()) {
        return (modifiers & (control | option | command)) == 0;
    }
    return modifiers == shortcut.modifiers;
}

}  // namespace

void SelectionOverlayView::keyDown(const platform::KeyEvent& event) {
    if (handleKeyDown(event)) return;
    if (overlayWindow_ != nullptr) overlayWindow_->keyDown(event);
}

bool SelectionOverlayView::handleKeyDown(const platform::KeyEvent& event) {
    using namespace platform;
    const bool isDeleteKey = isKey(event, vk::Delete) || isKey(event, vk::ForwardDelete);
    // The active tool sees a key before anything else (the watermark tool's Delete).
    if (activeOverlayTool_ && activeOverlayTool_->interceptKeyDown(event)) return true;
    if (scrollCaptureOverlayState_.isActive()) {
        if (isKey(event, vk::Escape) && scrollCaptureCancelDidRequest) scrollCaptureCancelDidRequest();
        if ((isKey(event, vk::Return) || isKey(event, vk::KeypadEnter)) && scrollCaptureFinishDidRequest) {
            scrollCaptureFinishDidRequest();
        }
        return true;
    }
    pinnedImageToolbarShiftShortcutCandidate_ = false;
    if (isKey(event, vk::Escape)) return handleEscapeKey();
    // Keys of the in-place text editor reach it before any shortcut without Ctrl or Super
    // (the pin shortcut included): typing "s" types "s".
    if (textEditing_.shouldPassKeyToTextEditor(event)) {
        platform::systemLogf("tarnix text keyDown passThrough keyCode=%hu charsLength=%ld",
                             static_cast<unsigned short>(event.keyCode.value_or(0)),
                             static_cast<long>(event.characters.size()));
        return false;
    }
    if (handleToolbarShortcut(event)) return true;
    // Host callbacks may end the overlay and destroy this view: each runs from a copy, and
    // nothing of the view is touched after one that ended it.
    if (auto command = pinnedImageWindowCommand(event); command) {
        if (const auto handler = configuration_.pinnedImageWindowCommandHandler) {
            handler(*command);
            return true;
        }
    }
    // Typing into a number mark (the number tool's keys), into the edited text (when its
    // editor does not hold the keys) and into the mosaic value field.
    if ((activeOverlayTool_ && activeOverlayTool_->keyDown(event)) ||
        textEditing_.handleTextEditingKeyDown(event) || handleMosaicValueKey(event))
        return true;
    if (isDeleteKey && deleteSelectedAnnotation()) return true;
    if (handleFixedToolbarShortcuts(event)) return true;
    const std::optional<std::string> characters = event.charactersIgnoringModifiers.empty()
                                                      ? std::nullopt
                                                      : std::optional(event.charactersIgnoringModifiers);
    if (color_sampler::isColorSamplerCopyShortcut(characters, event.modifierFlags) &&
        colorSamplerLoupe_->copySampledColor())
        return true;
    if (const auto handler = configuration_.additionalKeyDownHandler) return handler(event);
    return false;
}

// Shortcut feedback, then the button, unless the feedback already ended the overlay.
void SelectionOverlayView::performShortcutButton(MainToolbarButton button, const platform::KeyEvent& event) {
    if (!mainToolbar_->isButtonEnabled(button)) return;
    const std::weak_ptr<SelectionOverlayView*> alive = lifetime_;
    if (const auto feedback = configuration_.shortcutFeedbackHandler) feedback(event);
    if (!alive.expired()) mainToolbar_->perform(button);
}

// The single-key shortcuts of the main toolbar's buttons (for the presentation pen also undo
// and redo, which its palette does not show). A disabled button's shortcut is swallowed.
bool SelectionOverlayView::handleFixedToolbarShortcuts(const platform::KeyEvent& event) {
    std::vector<MainToolbarButton> buttons = mainToolbar_->buttons();
    if (configuration_.isTeachingPen)
        buttons.insert(buttons.end(), {MainToolbarButton::undo, MainToolbarButton::redo});
    for (MainToolbarButton button : buttons) {
        if (button == MainToolbarButton::pin) continue;
        const auto shortcut = SelectionToolbarState::toolbarShortcut(MainToolbar::identifier(button),
                                                                     configuration_.pinToolbarShortcut);
        if (!shortcut || !matchesShortcut(*shortcut, event)) continue;
        performShortcutButton(button, event);
        return true;
    }
    return false;
}

// The first Escape ends whatever tool or edit is under way and keeps the selection; with
// nothing left to end it travels on to the window, which cancels (or finishes an editor's
// overlay).
bool SelectionOverlayView::handleEscapeKey() {
    // options: Escape closes the open pop-ups of the options toolbar first.
    if (optionsToolbar_->closePopupsForEscape()) {
        setNeedsDisplay();
        return true;
    }
    // The watermark tool is its panel's: it is not one of the tools Escape turns off.
    const bool toolToEnd = isAnyToolActive() && !activeTool_.isWatermark();
    const bool somethingOpen = textEditing_.validEditingTextAnnotationIndex() ||
                               editingNumberAnnotationIndex() || toolSettings_.mosaicValueEditingText ||
                               optionsToolbar_->popups().activeNumberDropdown ||
                               optionsToolbar_->popups().activeMagnifierZoomDropdown || toolToEnd ||
                               interactionMode_ == InteractionMode::draggingTextOutlineWidth;
    if (!somethingOpen) return false;
    commitTextEditing();
    if (editingNumberAnnotationIndex()) commitNumberEditing();
    toolSettings_.mosaicValueEditingText.reset();
    clearPendingTextEdit();
    optionsToolbar_->closeLists();
    closeTextOutlineToolbar();
    storeCurrentStyleForActiveTool();
    // The watermark tool stays with its panel.
    if (!activeTool_.isWatermark()) setActiveTool(ActiveTool());
    clearColorSampler();
    // Nothing of a gesture under way survives: the next press starts afresh.
    clearDrawingDrafts();
    selectedAnnotationIndex_.reset();
    numberMarks_.setRevealedNumberControlsIndex(std::nullopt);
    optionsToolbar_->closeMenus();
    setInteractionMode(lockedSelectionRect_ ? InteractionMode::annotating : InteractionMode::selecting);
    annotationLayers_.resetMosaicRedactionCaches();
    refreshCursor();
    setNeedsDisplay();
    return true;
}

bool SelectionOverlayView::handleToolbarShortcut(const platform::KeyEvent& event) {
    const std::optional<std::string_view> characters =
        event.charactersIgnoringModifiers.empty()
            ? std::nullopt
            : std::optional<std::string_view>(event.charactersIgnoringModifiers);
    if (matchingFixedToolbarShortcut(characters, event.modifierFlags)) return false;
    const auto buttons = mainToolbar_->buttons();
    if (std::find(buttons.begin(), buttons.end(), MainToolbarButton::pin) == buttons.end()) return false;
    const auto shortcut = SelectionToolbarState::toolbarShortcut("pin", configuration_.pinToolbarShortcut);
    if (!shortcut || !matchesShortcut(*shortcut, event)) return false;
    performShortcutButton(MainToolbarButton::pin, event);
    return true;
}

}  // namespace tarnix
