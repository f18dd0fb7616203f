// Where the options toolbar stands and which controls it carries: its kind from the active
// tool, its frame beside the main toolbar (or beside the presentation pen's palette), the
// layout of its controls, and closing every pop-up that hangs off the toolbars.

#include <algorithm>
#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/state/option_lists.h"
#include "overlay/toolbars/state/toolbar_geometry.h"

namespace tarnix {

using platform::Point;
using platform::Rect;
using platform::Size;
using K = OptionsToolbarKind;
namespace state = SelectionToolbarState;

int SelectionOverlayView::optionsColorCount() const {
    return std::max(0, std::min(settings_.paletteVisibleCount, int(colors().size())));
}

std::optional<Rect> SelectionOverlayView::optionsToolbarFrame() const {
    if (scrollCaptureOverlayState_.isActive()) return std::nullopt;
    if (!isShapeToolActive_ && !isTextToolActive_ && !isNumberToolActive_ && !isMagnifierToolActive_ &&
        !isEraserToolActive_)
        return std::nullopt;
    if (!currentSelectionRect() || !configuration_.showsMainToolbar) return std::nullopt;
    const K kind = optionsToolbarKind();
    if (configuration_.isTeachingPen) {
        const auto anchor = mainToolbar_->teachingPenAnchor();
        const auto palette = mainToolbar_->frame();
        if (!anchor || !palette) return std::nullopt;
        return state::verticalOptionsToolbarFrame(*palette, verticalOptionsToolbarSize(),
                                                  toolbarScreenBounds(*anchor));
    }
    const auto main = mainToolbar_->frame();
    if (!main) return std::nullopt;
    const int count = optionsColorCount();
    const Size size(state::optionsToolbarWidth(count, kind), state::optionsToolbarHeight(count, kind));
    if (kind == K::shape || kind == K::arrow || kind == K::text) return optionsToolbarFrameBelow(*main, size);
    std::optional<ToolbarButton> own;
    if (kind == K::brush) own = ToolbarButton::pen;
    if (kind == K::marker) own = ToolbarButton::marker;
    if (kind == K::mosaic) own = ToolbarButton::mosaic;
    if (kind == K::eraser) own = ToolbarButton::eraser;
    if (own) {
        for (const auto& [button, rect] : mainToolbar_->buttonRects(*main))
            if (button == *own) return optionsToolbarFrameUnder(rect, size, *main);
    }
    // Number, magnifier, and a tool whose button is hidden: placed around the main toolbar
    // as a toolbar is placed around a selection, inside positions allowed.
    return state::toolbarFrame(size, *main, windowScreenBounds(), true, screenAreasInView());
}

Rect SelectionOverlayView::optionsToolbarFrameBelow(const Rect& anchor, Size size) const {
    return state::optionsToolbarFrameBelow(anchor, size, screenAreaAround(anchor));
}

Rect SelectionOverlayView::optionsToolbarFrameUnder(const Rect& buttonIcon, Size size,
                                                    const Rect& mainToolbarFrame) const {
    return state::optionsToolbarFrameUnder(buttonIcon, size, mainToolbarFrame,
                                           screenAreaAround(mainToolbarFrame));
}

int SelectionOverlayView::verticalOptionsRowCount() const {
    return state::verticalOptionsRowCount(optionsToolbarKind());
}

Size SelectionOverlayView::verticalOptionsToolbarSize() const {
    return state::verticalOptionsToolbarSize(optionsColorCount(), optionsToolbarKind());
}

state::OptionsToolbarLayout SelectionOverlayView::verticalOptionsToolbarLayout(const Rect& frame) const {
    return state::verticalOptionsToolbarLayout(optionsColorCount(), optionsToolbarKind(), frame);
}

state::OptionsToolbarLayout SelectionOverlayView::optionsToolbarLayout(const Rect& frame) const {
    if (configuration_.isTeachingPen) return verticalOptionsToolbarLayout(frame);
    return state::optionsToolbarLayout(optionsColorCount(), optionsToolbarKind(), frame);
}

void SelectionOverlayView::closeToolbarPopups() {
    if (activeTextDropdown_) {
        activeTextDropdown_.reset();
        textDropdownScrollRemainderY_ = 0;
        setNeedsDisplay();
    }
    if (activeMagnifierZoomDropdown_) {
        activeMagnifierZoomDropdown_ = false;
        setNeedsDisplay();
    }
    activeNumberDropdown_ = false;
    showsStrokeStyleMenu_ = false;
    showsCornerRadiusPanel_ = false;
    showsStartArrowTypeMenu_ = false;
    showsEndArrowTypeMenu_ = false;
    if (customColorPanelRect_) {
        customColorPanelRect_.reset();
        setNeedsDisplay();
    }
    mainToolbar_->setHoveredTooltip(std::nullopt);
}

double SelectionOverlayView::cornerRadiusLabelWidth() const {
    if (settings_.language != AppLanguage::english) return 78;
    const auto attributes = options_drawing::textAttributes(11, platform::SystemFontWeight::regular, false,
                                                            options_drawing::kLabel);
    return std::max(78.0, std::ceil(options_drawing::textWidth("Corner Radius", attributes) + 8 + 10));
}

std::vector<Rect> SelectionOverlayView::optionsToolbarSurfaceRects() const {
    std::vector<Rect> rects;
    const auto frame = optionsToolbarFrame();
    if (!frame) return rects;
    rects.push_back(*frame);
    const K kind = optionsToolbarKind();
    if (auto panel = cornerRadiusPanelRect(); panel && showsCornerRadiusPanel_) rects.push_back(*panel);
    if (showsStrokeStyleMenu_ && (kind == K::shape || kind == K::arrow || kind == K::brush))
        rects.push_back(strokeStyleMenuRect(*frame));
    if (showsStartArrowTypeMenu_) rects.push_back(arrowTypeMenuRect(false, *frame));
    if (showsEndArrowTypeMenu_) rects.push_back(arrowTypeMenuRect(true, *frame));
    if (activeNumberDropdown_ && kind == K::number) rects.push_back(numberTypeDropdownRect(*frame));
    if (activeMagnifierZoomDropdown_ && kind == K::magnifier)
        rects.push_back(magnifierZoomDropdownRect(*frame));
    if (activeTextDropdown_)
        if (auto r = textDropdownRect(*activeTextDropdown_)) rects.push_back(*r);
    if (customColorPanelRect_) rects.push_back(*customColorPanelRect_);
    return rects;
}

std::optional<state::OptionsTooltipTarget> SelectionOverlayView::optionsToolbarTooltipTarget(Point p) const {
    const auto frame = optionsToolbarFrame();
    if (!frame) return std::nullopt;
    state::OptionsTooltipContext context;
    context.kind = optionsToolbarKind();
    context.isPenPalette = configuration_.isTeachingPen;
    context.frame = *frame;
    context.colorCount = optionsColorCount();
    context.isPixelMosaic = mosaicRedactionType_ == CaptureMosaicRedactionType::pixelMosaic;
    return state::optionsTooltipTarget(p, optionsToolbarLayout(*frame), context);
}

bool SelectionOverlayView::isPointOverOptionsPopup(Point p) const {
    const std::vector<Rect> surfaces = optionsToolbarSurfaceRects();
    // The first surface is the bar itself; the rest are its open pop-ups.
    for (size_t i = 1; i < surfaces.size(); ++i)
        if (surfaces[i].contains(p)) return true;
    return false;
}

}  // namespace tarnix
