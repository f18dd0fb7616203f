// The tool state the overlay keeps between captures: every tool's style slot and the other
// remembered settings, loaded from the tool-preferences store of the overlay's editor
// context when the view is created and written back after every change.

#include <QString>
#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace {

bool isDigitString(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

AnnotationToolPreferencesContext SelectionOverlayView::toolPreferencesContext() const {
    if (configuration_.isTeachingPen) return AnnotationToolPreferencesContext::teachingPen;
    if (configuration_.showsFinishEditingButton) {
        return configuration_.usesMoveCursorInsideSelectionWhenIdle
                   ? AnnotationToolPreferencesContext::pinnedImage
                   : AnnotationToolPreferencesContext::longImage;
    }
    return AnnotationToolPreferencesContext::capture;
}

void SelectionOverlayView::loadToolState() {
    toolSettings_.load(toolPreferencesContext(), configuration_.isTeachingPen);
}

void SelectionOverlayView::saveToolPreferences() {
    toolSettings_.save();
}

int SelectionOverlayView::mosaicRedactionValue(CaptureMosaicRedactionType type) const {
    return toolSettings_.mosaicRedactionValue(type);
}

void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    toolSettings_.storeWorkingStyle(activeTool_);
}

bool SelectionOverlayView::isSelectableByActiveTool(CaptureAnnotationKind kind) const {
    return toolSettings_.isSelectableBy(activeTool_, kind);
}

void SelectionOverlayView::setMosaicRedactionValue(int value) {
    if (!toolSettings_.setMosaicRedactionValue(value)) return;
    // options: a selected mosaic takes the new strength at once.
    applyMosaicRedactionToSelection();
    setNeedsDisplay();
}

void SelectionOverlayView::beginMosaicValueEditing() {
    toolSettings_.mosaicValueEditingText = std::string();
}

void SelectionOverlayView::commitMosaicValueEditing() {
    if (toolSettings_.mosaicValueEditingText && isDigitString(*toolSettings_.mosaicValueEditingText)) {
        setMosaicRedactionValue(std::stoi(*toolSettings_.mosaicValueEditingText));
    }
    toolSettings_.mosaicValueEditingText.reset();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleMosaicValueKey(const platform::KeyEvent& event) {
    using namespace platform;
    if (!toolSettings_.mosaicValueEditingText) return false;
    if (event.keyCode == vk::Return || event.keyCode == vk::KeypadEnter) {
        commitMosaicValueEditing();
        return true;
    }
    std::string& text = *toolSettings_.mosaicValueEditingText;
    if (event.keyCode == vk::Delete) {
        if (!text.empty()) text.pop_back();
    } else if (isDigitString(event.charactersIgnoringModifiers)) {
        text = (text + event.charactersIgnoringModifiers).substr(0, 2);
        if (!text.empty()) setMosaicRedactionValue(std::stoi(text));
    }
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
