// The tool state the overlay keeps between captures (through the tool-preferences store), as
// far as the selection layer needs it today: the mosaic and blur strengths.

#include <QString>
#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "platform/key_codes.h"
#include "platform/system_log.h"

namespace tarnix {

namespace {

int clampedMosaicValue(int value) {
    return std::clamp(value, SelectionOverlayView::kMinimumMosaicValue,
                      SelectionOverlayView::kMaximumMosaicValue);
}

bool allDigits(const std::string& text) {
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
    const auto stored = toolPreferencesStore_.load(toolPreferencesContext());
    if (!stored) return;
    toolPreferences_ = *stored;
    mosaicRedactionType_ = stored->mosaicRedactionType == "blur" ? CaptureMosaicRedactionType::gaussianBlur
                                                                 : CaptureMosaicRedactionType::pixelMosaic;
    gaussianBlurValue_ = clampedMosaicValue(stored->gaussianBlurValue);
    pixelMosaicValue_ = clampedMosaicValue(stored->pixelMosaicValue);
}

void SelectionOverlayView::saveToolPreferences() {
    toolPreferences_.mosaicRedactionType =
        mosaicRedactionType_ == CaptureMosaicRedactionType::gaussianBlur ? "blur" : "pixel";
    toolPreferences_.gaussianBlurValue = gaussianBlurValue_;
    toolPreferences_.pixelMosaicValue = pixelMosaicValue_;
    // The strengths still apply to this capture; only the next one cannot start from them.
    if (!toolPreferencesStore_.save(toolPreferences_, toolPreferencesContext()))
        platform::systemLog("tarnix could not store the mosaic and blur strengths");
}

int SelectionOverlayView::mosaicRedactionValue(CaptureMosaicRedactionType type) const {
    return type == CaptureMosaicRedactionType::gaussianBlur ? gaussianBlurValue_ : pixelMosaicValue_;
}

void SelectionOverlayView::setMosaicRedactionValue(int value) {
    const int clamped = clampedMosaicValue(value);
    int& stored = mosaicRedactionType_ == CaptureMosaicRedactionType::gaussianBlur ? gaussianBlurValue_
                                                                                   : pixelMosaicValue_;
    if (stored == clamped) return;
    stored = clamped;
    saveToolPreferences();
    // options: a selected mosaic takes the new strength at once.
    applyMosaicRedactionToSelection();
    setNeedsDisplay();
}

void SelectionOverlayView::beginMosaicValueEditing() {
    mosaicValueEditingText_ = std::string();
}

void SelectionOverlayView::commitMosaicValueEditing() {
    if (mosaicValueEditingText_ && allDigits(*mosaicValueEditingText_)) {
        setMosaicRedactionValue(std::stoi(*mosaicValueEditingText_));
    }
    mosaicValueEditingText_.reset();
    setNeedsDisplay();
}

bool SelectionOverlayView::handleMosaicValueKey(const platform::KeyEvent& event) {
    using namespace platform;
    if (!mosaicValueEditingText_) return false;
    if (event.keyCode == vk::Return || event.keyCode == vk::KeypadEnter) {
        commitMosaicValueEditing();
        return true;
    }
    std::string& text = *mosaicValueEditingText_;
    if (event.keyCode == vk::Delete) {
        if (!text.empty()) text.pop_back();
    } else if (allDigits(event.charactersIgnoringModifiers)) {
        text = (text + event.charactersIgnoringModifiers).substr(0, 2);
        if (!text.empty()) setMosaicRedactionValue(std::stoi(text));
    }
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
