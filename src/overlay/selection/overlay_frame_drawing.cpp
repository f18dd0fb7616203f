// Frame drawing of the selection overlay: the frozen desktop, the dimming outside the
// selection, the border, the handles, the measurement control and the annotation layer.

#include <QPainter>
#include <chrono>
#include <cmath>
#include <vector>

#include "annotation/final_image_rendering.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/text_layout.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;

namespace {

constexpr Color kDefaultSelectionColor{83.0 / 255, 120.0 / 255, 232.0 / 255, 1};
constexpr Color kScrollTargetResolvedColor{52.0 / 255, 199.0 / 255, 89.0 / 255, 1};
constexpr double kHandleDiameter = 10;

platform::TextAttributes labelAttributes() {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::ofFamily("Arial", 12)
                          .value_or(platform::Font::system(12, platform::SystemFontWeight::medium));
    attributes.foreground = Color::white();
    return attributes;
}

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Path SelectionOverlayView::selectionPath(const Rect& rect) const {
    const double r = effectiveCornerRadius(rect, selectionCornerRadius_);
    return r > 0 ? Path::roundedRect(rect.standardized(), r, r) : Path::rect(rect.standardized());
}

std::optional<Rect> SelectionOverlayView::cutOutRect() const {
    if (lockedSelectionRect_) return lockedSelectionRect_;
    if (selectionStartPoint_ && selectionCurrentPoint_)
        return rectSpanning(*selectionStartPoint_, *selectionCurrentPoint_);
    if (configuration_.allowsWindowSelection)
        return displayedWindowRect_ ? displayedWindowRect_ : hoveredWindowRect_;
    return std::nullopt;
}

void SelectionOverlayView::draw(GraphicsContext& g, const Rect& dirtyRect) {
    currentDrawingDirtyRect_ = dirtyRect.standardized().intersection(bounds());
    drawBackgroundAndDimming(g);
    const std::optional<Rect> sel = currentSelectionRect();
    if (sel) {
        if (configuration_.showsSelectionBorder) drawSelectionBorder(g, *sel);
        drawSelectionHandles(g, *sel);
        if (configuration_.showsSelectionMeasurementControl) drawSelectionChrome(g, *sel);
        if (lockedSelectionRect_ && !isRefreshingSelectionBackground_) {
            drawAnnotationLayer(g);
            drawDraftAnnotation(g);
        }
        // toolbar: the main toolbar over the annotations, the tooltip over every toolbar.
        if (configuration_.showsMainToolbar && !isPinnedImageDragInProgress_ &&
            (!configuration_.isTeachingPen || teachingPenToolbarAnchor_))
            drawMainToolbar(g);
        drawHoveredTooltip(g);
    }
    currentDrawingDirtyRect_.reset();
}

namespace {

// The parts of `area` outside `hole`: the bands below, above, left and right of it.
std::vector<Rect> rectsAround(const Rect& hole, const Rect& area) {
    std::vector<Rect> parts;
    auto add = [&](double x0, double y0, double x1, double y1) {
        if (x1 > x0 && y1 > y0) parts.emplace_back(x0, y0, x1 - x0, y1 - y0);
    };
    const double hx0 = std::clamp(hole.minX(), area.minX(), area.maxX());
    const double hx1 = std::clamp(hole.maxX(), area.minX(), area.maxX());
    const double hy0 = std::clamp(hole.minY(), area.minY(), area.maxY());
    const double hy1 = std::clamp(hole.maxY(), area.minY(), area.maxY());
    add(area.minX(), area.minY(), area.maxX(), hy0);
    add(area.minX(), hy1, area.maxX(), area.maxY());
    add(area.minX(), hy0, hx0, hy1);
    add(hx1, hy0, area.maxX(), hy1);
    return parts;
}

// The squares under a rounded selection's corners (none for square corners).
std::vector<Rect> cornerSquares(const Rect& sel, double radius) {
    const double r = std::ceil(effectiveCornerRadius(sel, radius));
    if (r <= 0) return {};
    return {Rect(sel.minX(), sel.minY(), r, r), Rect(sel.maxX() - r, sel.minY(), r, r),
            Rect(sel.minX(), sel.maxY() - r, r, r), Rect(sel.maxX() - r, sel.maxY() - r, r, r)};
}

// The desktop inside the selection, as plain rectangle copies (a cross of two rectangles)
// with only the four rounded corners drawn through the path clip, which is the slow way.
template <typename Blit>
void drawClearSelection(GraphicsContext& g, const Rect& sel, double radius, const Rect& dirty, Blit blit) {
    const double r = std::ceil(effectiveCornerRadius(sel, radius));
    auto copy = [&](const Rect& part) {
        const Rect area = part.intersection(dirty);
        if (!area.isNull() && area.width() > 0 && area.height() > 0) blit(area);
    };
    if (r <= 0) {
        copy(sel);
        return;
    }
    copy(Rect(sel.minX() + r, sel.minY(), sel.width() - 2 * r, sel.height()));
    copy(Rect(sel.minX(), sel.minY() + r, r, sel.height() - 2 * r));
    copy(Rect(sel.maxX() - r, sel.minY() + r, r, sel.height() - 2 * r));
    const Rect corners[] = {Rect(sel.minX(), sel.minY(), r, r), Rect(sel.maxX() - r, sel.minY(), r, r),
                            Rect(sel.minX(), sel.maxY() - r, r, r),
                            Rect(sel.maxX() - r, sel.maxY() - r, r, r)};
    const double er = effectiveCornerRadius(sel, radius);
    for (const Rect& corner : corners) {
        if (!corner.intersects(dirty)) continue;
        g.saveGState();
        g.clipToRect(corner);
        g.clipToPath(Path::roundedRect(sel, er, er));
        blit(corner);
        g.restoreGState();
    }
}

}  // namespace

const platform::DisplayImage* SelectionOverlayView::dimmedBackground() {
    if (!displayBackground_) return nullptr;
    if (!dimmedDisplayBackground_)
        dimmedDisplayBackground_ = displayBackground_->veiled(configuration_.outsideSelectionDimAlpha);
    return &*dimmedDisplayBackground_;
}

void SelectionOverlayView::drawBackgroundAndDimming(GraphicsContext& g) {
    // While refreshing, the live screen shows through the window.
    if (isRefreshingSelectionBackground_) return;
    const double alpha = configuration_.outsideSelectionDimAlpha;
    const std::optional<Rect> cut = cutOutRect();
    const bool showsSnapshot = !scrollCaptureOverlayState_.isActive() && displayBackground_ &&
                               configuration_.showsBackgroundSnapshot;
    if (showsSnapshot && alpha > 0) {
        // Each dirty rectangle on its own under a plain rectangle clip: the copies then take
        // the painter's fast path instead of following a region clip span by span.
        const std::vector<Rect>& rects = rectsBeingDrawn();
        if (rects.empty()) {
            drawVeiledSnapshot(g, currentDrawingDirtyRect_.value_or(bounds()), cut);
            return;
        }
        for (const Rect& r : rects) {
            g.saveGState();
            g.clipToRect(r);
            drawVeiledSnapshot(g, r, cut);
            g.restoreGState();
        }
        return;
    }
    if (showsSnapshot) {
        g.saveGState();
        g.setBlendMode(platform::BlendMode::copy);
        blitSnapshot(g, *displayBackground_, currentDrawingDirtyRect_.value_or(bounds()));
        g.restoreGState();
    }
    if (alpha > 0) {
        Path dim = Path::rect(bounds());
        if (cut) dim.addPath(selectionPath(*cut));
        g.setFillColor(Color::black().withAlpha(alpha));
        g.fillPath(dim, platform::FillRule::evenOdd);
    }
    if (cut && configuration_.selectionFillColor) {
        g.setFillColor(*configuration_.selectionFillColor);
        g.fillPath(selectionPath(*cut));
    }
}

// The part `area` of a snapshot, scaled from the view's bounds to the image's points.
void SelectionOverlayView::blitSnapshot(GraphicsContext& g, const platform::DisplayImage& image,
                                        const Rect& area) {
    const Rect b = bounds();
    const double sx = image.pointSize().width / std::max(b.width(), 1.0);
    const double sy = image.pointSize().height / std::max(b.height(), 1.0);
    g.drawImage(image, area, Rect(area.minX() * sx, area.minY() * sy, area.width() * sx, area.height() * sy));
}

// The opaque desktop in one dirty rectangle: the veiled copy outside the selection (and under
// its rounded corners), the desktop itself inside; no blending.
void SelectionOverlayView::drawVeiledSnapshot(GraphicsContext& g, const Rect& dirty,
                                              const std::optional<Rect>& cut) {
    g.saveGState();
    g.setBlendMode(platform::BlendMode::copy);
    const platform::DisplayImage& veiled = *dimmedBackground();
    if (!cut) {
        blitSnapshot(g, veiled, dirty);
        g.restoreGState();
        return;
    }
    const Rect sel = cut->standardized();
    for (const Rect& part : rectsAround(sel, dirty)) blitSnapshot(g, veiled, part);
    for (const Rect& corner : cornerSquares(sel, selectionCornerRadius_)) {
        const Rect area = corner.intersection(dirty);
        if (!area.isNull() && area.width() > 0 && area.height() > 0) blitSnapshot(g, veiled, area);
    }
    drawClearSelection(g, sel, selectionCornerRadius_, dirty,
                       [&](const Rect& area) { blitSnapshot(g, *displayBackground_, area); });
    g.restoreGState();
}

std::optional<Rect> SelectionOverlayView::selectionChromeBounds() const {
    const std::optional<Rect> sel = currentSelectionRect();
    if (!sel) return std::nullopt;
    Rect chrome = sel->standardized().insetBy(-8, -8);
    if (configuration_.showsSelectionMeasurementControl) {
        chrome = chrome.unionWith(measurementControlLayout(*sel).panelRect.insetBy(-2, -2));
    }
    return chrome;
}

SelectionOverlayView::SelectionAppearance SelectionOverlayView::selectionAppearance() const {
    SelectionAppearance appearance;
    appearance.selection = currentSelectionRect();
    appearance.chrome = selectionChromeBounds();
    if (appearance.selection && configuration_.showsSelectionMeasurementControl) {
        appearance.panel = measurementControlLayout(*appearance.selection).panelRect.insetBy(-2, -2);
    }
    return appearance;
}

void SelectionOverlayView::redisplaySelectionChange(const SelectionAppearance& before) {
    const SelectionAppearance after = selectionAppearance();
    // Without a selection the veil covers everything; a change to or from none redraws all.
    if (!before.chrome || !after.chrome) {
        setNeedsDisplay();
        return;
    }
    const Rect outer = before.chrome->unionWith(*after.chrome);
    if (interactionMode_ == InteractionMode::movingSelection || !before.selection || !after.selection) {
        setNeedsDisplayInRect(outer);
        return;
    }
    // Inside both the old and the new selection, away from their borders and rounded
    // corners, nothing changes.
    const double margin = 8 + selectionCornerRadius_;
    const Rect inner = before.selection->intersection(*after.selection).insetBy(margin, margin);
    if (inner.isNull() || inner.isEmpty()) {
        setNeedsDisplayInRect(outer);
        return;
    }
    for (const Rect& band : rectsAround(inner, outer)) setNeedsDisplayInRect(band);
    if (before.panel) setNeedsDisplayInRect(*before.panel);
    if (after.panel) setNeedsDisplayInRect(*after.panel);
}

void SelectionOverlayView::drawSelectionBorder(GraphicsContext& g, const Rect& rect) {
    const double width = configuration_.selectionBorderWidth;
    g.saveGState();
    if (width == 0) {
        // The thinnest line the device draws: one device pixel, crisp.
        g.setShouldAntialias(false);
        g.setLineWidth(1.0 / std::max(g.deviceScale(), 1e-6));
    } else {
        g.setLineWidth(width);
    }
    g.setStrokeColor(configuration_.selectionBorderColor.value_or(kDefaultSelectionColor));
    g.strokePath(selectionPath(rect));
    g.restoreGState();
}

void SelectionOverlayView::drawSelectionHandles(GraphicsContext& g, const Rect& rect) {
    if (!configuration_.allowsSelectionGeometryEditing) return;
    g.saveGState();
    g.setLineWidth(2);
    for (const Point p : selectionHandlePoints(rect, selectionCornerRadius_)) {
        const Rect oval(p.x - kHandleDiameter / 2, p.y - kHandleDiameter / 2, kHandleDiameter,
                        kHandleDiameter);
        g.setFillColor(kDefaultSelectionColor);
        g.fillEllipse(oval);
        g.setStrokeColor(Color::white().withAlpha(0.95));
        g.strokeEllipse(oval);
    }
    g.restoreGState();
}

std::string SelectionOverlayView::selectionSizeLabelText(const Rect& rect) const {
    const auto w = static_cast<long long>(std::trunc(rect.width()));
    const auto h = static_cast<long long>(std::trunc(rect.height()));
    return std::to_string(w) + " x " + std::to_string(h) + "  px";
}

namespace {

void drawButtonBackground(GraphicsContext& g, bool highlighted, const Rect& r) {
    g.setFillColor(Color::white().withAlpha(highlighted ? 0.34 : 0.06));
    g.fillPath(Path::roundedRect(r, 4, 4));
}

void strokeWhite(GraphicsContext& g, const Path& p, double width) {
    g.setStrokeColor(Color::white());
    g.setLineWidth(width);
    g.setLineCap(platform::LineCap::round);
    g.setLineJoin(platform::LineJoin::round);
    g.strokePath(p);
}

void drawCornerStyleGlyph(GraphicsContext& g, bool rounded, const Rect& r) {
    const Rect box = r.insetBy(r.width() * 0.22, r.height() * 0.22);
    Path p;
    p.moveTo({box.minX(), box.minY()});
    if (rounded) {
        p.lineTo({box.minX(), box.maxY() - box.height() * 0.45});
        p.quadTo({box.minX(), box.maxY()}, {box.minX() + box.width() * 0.45, box.maxY()});
    } else {
        p.lineTo({box.minX(), box.maxY()});
    }
    p.lineTo({box.maxX(), box.maxY()});
    strokeWhite(g, p, 1.8);
}

void drawAspectRatioGlyph(GraphicsContext& g, bool active, const Rect& r) {
    const Rect frame = r.insetBy(r.width() * 0.12, r.height() * 0.25);
    if (active) {
        g.setFillColor(Color::white().withAlpha(0.25));
        g.fillRect(frame);
    }
    strokeWhite(g, Path::rect(frame), 1.2);
    const double k = std::min(frame.width(), frame.height()) * 0.35;
    Path corners;
    corners.moveTo({frame.minX() + 2, frame.minY() + 2 + k});
    corners.lineTo({frame.minX() + 2, frame.minY() + 2});
    corners.lineTo({frame.minX() + 2 + k, frame.minY() + 2});
    corners.moveTo({frame.maxX() - 2 - k, frame.maxY() - 2});
    corners.lineTo({frame.maxX() - 2, frame.maxY() - 2});
    corners.lineTo({frame.maxX() - 2, frame.maxY() - 2 - k});
    strokeWhite(g, corners, 1.6);
}

void drawRefreshGlyph(GraphicsContext& g, const Rect& r) {
    const Point c = r.center();
    const double radius = std::min(r.width(), r.height()) * 0.3;
    Path arc;
    arc.addArc(c, radius, M_PI / 2, -M_PI / 2 + 0.6, false);
    strokeWhite(g, arc, 1.6);
    const Point tip(c.x + radius * std::cos(-M_PI / 2 + 0.6), c.y + radius * std::sin(-M_PI / 2 + 0.6));
    g.setFillColor(Color::white());
    g.fillPath(Path::polygon({{tip.x - 3, tip.y}, {tip.x + 3, tip.y + 1}, {tip.x, tip.y - 3.5}}));
}

}  // namespace

void SelectionOverlayView::drawSelectionChrome(GraphicsContext& g, const Rect& rect) {
    const MeasurementControlLayout layout = measurementControlLayout(rect);
    if (currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->intersects(layout.panelRect)) return;
    g.saveGState();
    g.setFillColor(Color{0.12, 0.12, 0.12, 0.86});
    g.fillPath(Path::roundedRect(layout.panelRect, 5, 5));
    const platform::TextLayout text(selectionSizeLabelText(rect), labelAttributes());
    const Rect label = layout.labelRect.insetBy(9, 4);
    const double top = label.midY() + text.usedRect().height() / 2;
    g.drawUpright(Point(label.minX(), top), [&](QPainter& painter) { text.draw(painter, 0, 0); });
    if (!scrollCaptureOverlayState_.isActive()) {
        g.setFillColor(Color::white().withAlpha(0.22));
        g.fillPath(Path::roundedRect(layout.leadingSeparatorRect, 0.5, 0.5));
        g.fillPath(Path::roundedRect(layout.trailingSeparatorRect, 0.5, 0.5));
        drawButtonBackground(g, selectionCornerRadius_ > 0, layout.cornerStyleButtonRect);
        drawCornerStyleGlyph(g, selectionCornerRadius_ > 0, layout.cornerStyleButtonRect.insetBy(2, 2));
        drawButtonBackground(g, isSelectionAspectRatioLocked_, layout.aspectRatioButtonRect);
        drawAspectRatioGlyph(g, isSelectionAspectRatioLocked_, layout.aspectRatioButtonRect.insetBy(3, 3));
        drawButtonBackground(g, isRefreshingSelectionBackground_, layout.refreshButtonRect);
        const Rect icon = layout.refreshButtonRect.insetBy(2, 2);
        const double angle =
            refreshAnimationStartTime_
                ? std::fmod((monotonicSeconds() - *refreshAnimationStartTime_) / 1.4, 1.0) * 2 * M_PI
                : 0;
        g.saveGState();
        if (angle != 0) {
            g.translate(icon.midX(), icon.midY());
            g.rotate(angle);
            g.translate(-icon.midX(), -icon.midY());
        }
        drawRefreshGlyph(g, icon);
        g.restoreGState();
    }
    g.restoreGState();
}

// Until the layer renderer lands, the committed annotations are drawn as one layer: the
// selected part of the desktop rendered with the final-image renderer, cached per document
// revision and selection.
void SelectionOverlayView::drawAnnotationLayer(GraphicsContext& g) {
    if (annotations_.empty() || !lockedSelectionRect_ || !backgroundImage_) return;
    const Rect sel = lockedSelectionRect_->standardized();
    if (!annotationLayerCache_ || annotationLayerCacheRevision_ != editorDocumentRevision_ ||
        annotationLayerCacheRect_ != sel) {
        annotationLayerCache_.reset();
        const platform::Image& image = *backgroundImage_;
        const double sx = image.pixelWidth() / std::max(bounds().width(), 1.0);
        const double sy = image.pixelHeight() / std::max(bounds().height(), 1.0);
        const Rect pixels =
            Rect(sel.minX() * sx, (bounds().height() - sel.maxY()) * sy, sel.width() * sx, sel.height() * sy)
                .integral()
                .intersection(Rect(0, 0, image.pixelWidth(), image.pixelHeight()));
        if (pixels.isNull() || pixels.isEmpty()) return;
        auto crop = image.cropped(
            {int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height())});
        if (!crop) return;
        auto rendered =
            CaptureAnnotationRenderer::render(crop->withPointSize(sel.size), annotations_, eraserMasks_);
        if (!rendered) return;
        annotationLayerCache_ = *rendered;
        annotationLayerCacheRevision_ = editorDocumentRevision_;
        annotationLayerCacheRect_ = sel;
    }
    g.drawImage(*annotationLayerCache_, sel);
}

}  // namespace tarnix
