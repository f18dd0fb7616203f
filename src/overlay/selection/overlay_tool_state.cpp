// The tool state the overlay keeps between captures: every tool's style slot and the other
// remembered settings, loaded from the tool-preferences store of the overlay's editor
// context when the view is created and written back after every change.

#include <QString>
#include <algorithm>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/tool_styles.h"
#include "platform/core/system_log.h"
#include "platform/x11/key_codes.h"

namespace tarnix {

namespace TS = SelectionToolbarState;

namespace {

int clampedMosaicValue(int value) {
    return std::clamp(value, SelectionOverlayView::kMinimumMosaicValue,
                      SelectionOverlayView::kMaximumMosaicValue);
}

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

// The built-in slots, then what the editor context remembers laid over them.
void SelectionOverlayView::loadToolState() {
    const CaptureAnnotationStyle base;
    shapeStyle_ = TS::defaultShapeStyle(base, colors());
    arrowStyle_ = TS::defaultShapeStyle(base, colors());
    brushStyle_ = TS::defaultBrushStyle(base, colors());
    markerStyle_ = TS::defaultMarkerStyle();
    mosaicStyle_ = TS::defaultStyle(base, colors(), 15);
    textStyle_ = defaultTextStyle();
    numberStyle_ = defaultNumberStyle();
    magnifierStyle_ = TS::defaultMagnifierStyle();
    const auto stored = toolPreferencesStore_.load(toolPreferencesContext());
    if (stored) {
        toolPreferences_ = *stored;
        shapeStyle_ = stored->shapeStyle.resolved(shapeStyle_);
        arrowStyle_ = stored->arrowStyle.resolved(arrowStyle_);
        brushStyle_ = stored->brushStyle.resolved(brushStyle_);
        markerStyle_ = stored->markerStyle.resolved(markerStyle_);
        mosaicStyle_ = stored->mosaicStyle.resolved(mosaicStyle_);
        textStyle_ = stored->textStyle.resolved(textStyle_);
        numberStyle_ = stored->numberStyle.resolved(numberStyle_);
        preferredShapeKind_ = stored->resolvedShapeKind();
        preferredMosaicKind_ = stored->resolvedMosaicKind();
        currentStartArrowType_ = stored->resolvedStartArrowType();
        currentEndArrowType_ = stored->resolvedEndArrowType();
        eraserMode_ = stored->eraserIsRectangleMode() ? EraserMode::rectangle : EraserMode::point;
        currentMagnifierShape_ = stored->resolvedMagnifierShape();
        currentMagnifierZoom_ = stored->resolvedMagnifierZoom();
        currentNumberMarkType_ = stored->resolvedNumberMarkType();
        mosaicRedactionType_ = stored->resolvedMosaicRedactionType();
        gaussianBlurValue_ = clampedMosaicValue(stored->gaussianBlurValue);
        pixelMosaicValue_ = clampedMosaicValue(stored->pixelMosaicValue);
        customColor_ = stored->resolvedCustomColor();
    } else if (configuration_.isTeachingPen) {
        textStyle_.textOutlineEnabled = false;
    }
    currentStyle_ = shapeStyle_;
}

void SelectionOverlayView::saveToolPreferences() {
    AnnotationToolPreferences p;
    p.shapeStyle = PersistedAnnotationStyle(shapeStyle_);
    p.arrowStyle = PersistedAnnotationStyle(arrowStyle_);
    p.brushStyle = PersistedAnnotationStyle(brushStyle_);
    p.markerStyle = PersistedAnnotationStyle(markerStyle_);
    p.mosaicStyle = PersistedAnnotationStyle(mosaicStyle_);
    p.textStyle = PersistedAnnotationStyle(textStyle_);
    p.numberStyle = PersistedAnnotationStyle(numberStyle_);
    p.magnifierStyle = PersistedAnnotationStyle(magnifierStyle_);
    p.preferredShapeKind = TS::storedShapeKind(preferredShapeKind_);
    p.preferredMosaicKind = TS::storedMosaicKind(preferredMosaicKind_);
    p.startArrowType = static_cast<int>(currentStartArrowType_);
    p.endArrowType = static_cast<int>(currentEndArrowType_);
    p.eraserMode = eraserMode_ == EraserMode::rectangle ? "rectangle" : "point";
    p.magnifierShape = TS::storedMagnifierShape(currentMagnifierShape_);
    p.magnifierZoom = currentMagnifierZoom_;
    p.numberMarkType = TS::storedNumberMarkType(currentNumberMarkType_);
    p.mosaicRedactionType = TS::storedMosaicRedactionType(mosaicRedactionType_);
    p.gaussianBlurValue = gaussianBlurValue_;
    p.pixelMosaicValue = pixelMosaicValue_;
    if (customColor_) p.customColor = PersistedAnnotationColor::from(*customColor_);
    toolPreferences_ = p;
    // The styles still apply to this capture; only the next one cannot start from them.
    if (auto saved = toolPreferencesStore_.save(toolPreferences_, toolPreferencesContext()); !saved)
        platform::systemLogf("tarnix could not store the tool styles: %s", describe(saved.error()));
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
    if (mosaicValueEditingText_ && isDigitString(*mosaicValueEditingText_)) {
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
    } else if (isDigitString(event.charactersIgnoringModifiers)) {
        text = (text + event.charactersIgnoringModifiers).substr(0, 2);
        if (!text.empty()) setMosaicRedactionValue(std::stoi(text));
    }
    setNeedsDisplay();
    return true;
}

}  // namespace tarnix
