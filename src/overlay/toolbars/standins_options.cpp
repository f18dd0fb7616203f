// Stand-ins for what other areas of the overlay own and the options toolbar calls, until
// their real versions land (each is deleted then). They do the least that keeps the options
// toolbar usable: a row main toolbar below the selection, the tool switch and the style slots.

#include <algorithm>
#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/state/options_standin_lists.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using K = OptionsToolbarKind;

// stand-in until toolbar lands
OptionsToolbarKind SelectionOverlayView::optionsToolbarKind() const {
    if (isEraserToolActive_) return K::eraser;
    if (isTextToolActive_) return K::text;
    if (isNumberToolActive_) return K::number;
    if (isMagnifierToolActive_) return K::magnifier;
    switch (currentShapeKind_) {
        case CaptureAnnotationKind::arrowLine:
            return K::arrow;
        case CaptureAnnotationKind::brush:
            return K::brush;
        case CaptureAnnotationKind::marker:
            return K::marker;
        case CaptureAnnotationKind::magnifier:
            return K::magnifier;
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle:
            return K::mosaic;
        default:
            return K::shape;
    }
}

// stand-in until toolbar lands
const std::vector<platform::Color>& SelectionOverlayView::paletteColors() {
    static const std::vector<platform::Color> colors = [] {
        const int rgb[20][3] = {{255, 0, 26},    {255, 140, 0},  {255, 214, 0},   {52, 199, 89},
                                {0, 199, 190},   {0, 122, 255},  {88, 86, 214},   {175, 82, 222},
                                {255, 45, 146},  {0, 0, 0},      {255, 255, 255}, {142, 142, 147},
                                {162, 132, 94},  {255, 105, 97}, {255, 179, 64},  {202, 255, 112},
                                {100, 210, 255}, {10, 60, 140},  {90, 20, 40},    {60, 60, 67}};
        std::vector<platform::Color> v;
        for (const auto& c : rgb) v.push_back(platform::Color{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1});
        return v;
    }();
    return colors;
}

// stand-in until toolbar lands: the row toolbar below the selection, right-aligned.
std::optional<Rect> SelectionOverlayView::mainToolbarFrame() const {
    const auto selection = currentSelectionRect();
    if (!selection || !configuration_.showsMainToolbar) return std::nullopt;
    if (configuration_.isTeachingPen) {
        const auto anchor = teachingPenToolbarAnchor();
        if (!anchor) return std::nullopt;
        const Rect b = toolbarScreenBounds(*anchor).insetBy(4, 4);
        const double x = anchor->x + 6 + 56 <= b.maxX() ? anchor->x + 6 : anchor->x - 6 - 56;
        const double y = b.minY() <= anchor->y - 6 - 196 ? anchor->y - 6 - 196 : anchor->y + 6;
        return clampedRect(Rect(x, y, 56, 196), b);
    }
    const double width = 51 + 28.0 * double(mainToolbarButtons().size()) + 24;
    return SelectionToolbarState::toolbarFrame(platform::Size(width, 28), *selection,
                                               layoutBounds(*selection), false);
}

// stand-in until toolbar lands
std::vector<std::pair<SelectionOverlayView::ToolbarButton, Rect>>
SelectionOverlayView::mainToolbarButtonRects(const Rect& frame) const {
    std::vector<std::pair<ToolbarButton, Rect>> rects;
    double x = frame.minX() + 27;
    for (ToolbarButton button : mainToolbarButtons()) {
        rects.emplace_back(button, Rect(x, frame.minY() + 4, 20, 20));
        x += 28 + ((button == ToolbarButton::eraser || button == ToolbarButton::redo ||
                    button == ToolbarButton::scroll)
                       ? 8
                       : 0);
    }
    return rects;
}

// stand-in until toolbar lands
Rect SelectionOverlayView::windowScreenBounds() const {
    return bounds();
}

// stand-in until toolbar lands
Rect SelectionOverlayView::toolbarScreenBounds(Point point) const {
    return layoutBounds(Rect(point.x, point.y, 0, 0));
}

// stand-in until toolbar lands
std::optional<Point> SelectionOverlayView::teachingPenToolbarAnchor() const {
    return teachingPenToolbarAnchorStandin_;
}

// stand-in until toolbar lands
void SelectionOverlayView::setTeachingPenToolbarAnchor(std::optional<Point> anchor) {
    teachingPenToolbarAnchorStandin_ = anchor;
}

// stand-in until toolbar lands
void SelectionOverlayView::storeCurrentStyleForActiveTool() {
    if (isEyedropperToolActive_ || isEraserToolActive_) return;
    if (isTextToolActive_) {
        textStyle_ = currentStyle_;
    } else if (isNumberToolActive_) {
        numberStyle_ = currentStyle_;
        numberStyle_.textSize = std::clamp(numberStyle_.textSize, 1.0, 72.0);
    } else if (isMagnifierToolActive_) {
        magnifierStyle_ = currentStyle_;
        magnifierStyle_.strokePattern = CaptureStrokePattern::solid;
    } else if (isShapeToolActive_) {
        switch (currentShapeKind_) {
            case CaptureAnnotationKind::rectangle:
            case CaptureAnnotationKind::ellipse:
                shapeStyle_ = currentStyle_;
                preferredShapeKind_ = currentShapeKind_;
                break;
            case CaptureAnnotationKind::arrowLine:
                arrowStyle_ = currentStyle_;
                break;
            case CaptureAnnotationKind::brush:
                brushStyle_ = currentStyle_;
                break;
            case CaptureAnnotationKind::marker:
                markerStyle_ = currentStyle_;
                break;
            case CaptureAnnotationKind::mosaicStroke:
            case CaptureAnnotationKind::mosaicRectangle:
                mosaicStyle_ = currentStyle_;
                preferredMosaicKind_ = currentShapeKind_;
                break;
            default:
                break;
        }
    } else {
        return;
    }
    saveToolPreferences();
}

// stand-in until toolbar lands
void SelectionOverlayView::activateShapeTool(CaptureAnnotationKind kind) {
    activeTextDropdown_.reset();
    activeMagnifierZoomDropdown_ = false;
    activeNumberDropdown_ = false;
    storeCurrentStyleForActiveTool();
    isEraserToolActive_ = isEyedropperToolActive_ = isTextToolActive_ = false;
    isNumberToolActive_ = isMagnifierToolActive_ = false;
    activeShapeKind_ = currentShapeKind_ = kind;
    isShapeToolActive_ = true;
    switch (kind) {
        case CaptureAnnotationKind::rectangle:
        case CaptureAnnotationKind::ellipse:
            currentStyle_ = shapeStyle_;
            break;
        case CaptureAnnotationKind::arrowLine:
            currentStyle_ = arrowStyle_;
            break;
        case CaptureAnnotationKind::brush:
            currentStyle_ = brushStyle_;
            break;
        case CaptureAnnotationKind::marker:
            currentStyle_ = markerStyle_;
            break;
        case CaptureAnnotationKind::mosaicStroke:
        case CaptureAnnotationKind::mosaicRectangle:
            currentStyle_ = mosaicStyle_;
            break;
        default:
            break;
    }
    storeCurrentStyleForActiveTool();
    if (kind != CaptureAnnotationKind::arrowLine) showsStartArrowTypeMenu_ = showsEndArrowTypeMenu_ = false;
    if (selectedAnnotationIndex_ && *selectedAnnotationIndex_ < annotations_.size()) {
        const auto selected = annotations_[*selectedAnnotationIndex_].kind;
        auto family = [](CaptureAnnotationKind k) {
            if (k == CaptureAnnotationKind::ellipse) return CaptureAnnotationKind::rectangle;
            if (k == CaptureAnnotationKind::mosaicRectangle) return CaptureAnnotationKind::mosaicStroke;
            return k;
        };
        if (family(selected) != family(kind)) selectedAnnotationIndex_.reset();
    }
    setNeedsDisplay();
}

// stand-in until tools lands
bool SelectionOverlayView::clearAllAnnotations() {
    if (annotations_.empty() && eraserMasks_.empty()) {
        setNeedsDisplay();
        return false;
    }
    annotations_.clear();
    eraserMasks_.clear();
    eraserMasksByAnnotationID_.clear();
    selectedAnnotationIndex_.reset();
    ++editorDocumentRevision_;
    annotationsDidChange();
    setNeedsDisplay();
    return true;
}

// stand-in until toolbar lands: the tooltip follows the control under the pointer.
void SelectionOverlayView::updateHoveredTooltipAfterOptionChange(Point) {}

// stand-in until tools lands: the redo stack is emptied by a restyle.
void SelectionOverlayView::discardRedoHistory() {}

}  // namespace tarnix

namespace tarnix {

// stand-in until text lands: the box resized so that its turned top-left corner stays put.
Rect SelectionOverlayView::resizedRectKeepingRotatedTopLeft(const Rect& rect, platform::Size size,
                                                            double rotation) {
    const double c = std::cos(rotation), s = std::sin(rotation);
    auto turn = [&](double x, double y) { return Point(x * c - y * s, x * s + y * c); };
    const Point center = rect.center();
    const Point offset = turn(-rect.width() / 2, rect.height() / 2);
    const Point topLeft(center.x + offset.x, center.y + offset.y);
    const Point newOffset = turn(-size.width / 2, size.height / 2);
    const Point newCenter(topLeft.x - newOffset.x, topLeft.y - newOffset.y);
    return Rect(newCenter.x - size.width / 2, newCenter.y - size.height / 2, size.width, size.height);
}

// stand-in until text lands
void SelectionOverlayView::restyleTextEditor(size_t) {}

// stand-in until marks lands: one more than the highest number of the numbered marks.
int SelectionOverlayView::nextSequenceNumber(std::optional<size_t> excludingIndex, bool) {
    int highest = 0;
    for (size_t i = 0; i < annotations_.size(); ++i) {
        if (i == excludingIndex) continue;
        const auto& a = annotations_[i];
        if (a.kind == CaptureAnnotationKind::numberSequence && a.numberSequenceIndex &&
            a.numberMarkType.value_or(CaptureNumberMarkType::number) == CaptureNumberMarkType::number)
            highest = std::max(highest, *a.numberSequenceIndex);
    }
    return std::min(highest + 1, 999);
}

// stand-in until redaction lands
void SelectionOverlayView::resetMosaicCaches() {}

// stand-in until redaction lands
void SelectionOverlayView::resetMosaicRedactionCaches() {}

}  // namespace tarnix

namespace tarnix {

#define TARNIX_OPTIONS_ACTIVATE(name, flagMember, style)      \
    void SelectionOverlayView::name() {                       \
        storeCurrentStyleForActiveTool();                     \
        closeToolbarPopups();                                 \
        isShapeToolActive_ = isEyedropperToolActive_ = false; \
        isEraserToolActive_ = isTextToolActive_ = false;      \
        isNumberToolActive_ = isMagnifierToolActive_ = false; \
        activeShapeKind_.reset();                             \
        flagMember = true;                                    \
        style;                                                \
        setNeedsDisplay();                                    \
    }

// stand-in until toolbar lands
TARNIX_OPTIONS_ACTIVATE(activateEraserTool, isEraserToolActive_, (void)0)
// stand-in until toolbar lands
TARNIX_OPTIONS_ACTIVATE(activateTextTool, isTextToolActive_, currentStyle_ = textStyle_)
// stand-in until toolbar lands
TARNIX_OPTIONS_ACTIVATE(activateNumberTool, isNumberToolActive_, currentStyle_ = numberStyle_)
// stand-in until toolbar lands
TARNIX_OPTIONS_ACTIVATE(activateMagnifierTool, isMagnifierToolActive_, currentStyle_ = magnifierStyle_)

#undef TARNIX_OPTIONS_ACTIVATE

}  // namespace tarnix
