// Frame drawing of the selection overlay: the frozen desktop, the dimming outside the
// selection, the border, the handles, the measurement control and the annotation layer.

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/core/overlay_selection_decoration.h"
#include "overlay/layers/banded_image_copy.h"
#include "overlay/selection/overlay_toolbar_host.h"
#include "overlay/selection/selection_overlay_view.h"
#include "platform/core/system_log.h"
#include "platform/drawing/text_layout.h"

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

// The part `area` of a snapshot, scaled from the view's bounds to the image's points.
void blitSnapshot(GraphicsContext& g, const platform::DisplayImage& image, const Rect& area,
                  const Rect& viewBounds) {
    const double sx = image.pointSize().width / std::max(viewBounds.width(), 1.0);
    const double sy = image.pointSize().height / std::max(viewBounds.height(), 1.0);
    drawImageInBands(g, image, area,
                     Rect(area.minX() * sx, area.minY() * sy, area.width() * sx, area.height() * sy));
}

}  // namespace

Path SelectionOverlayView::selectionPath(const Rect& rect) const {
    const double r = effectiveCornerRadius(rect, selection_.cornerRadius());
    return r > 0 ? Path::roundedRect(rect.standardized(), r, r) : Path::rect(rect.standardized());
}

// The frame composer: the desktop and the redaction layer, the dimming, the selection's
// border and chrome, the vector annotations and the draft, then the toolbars and pop-ups and
// last the colour sampler's loupe. The frame is timed for the drawing diagnostics.
void SelectionOverlayView::draw(GraphicsContext& g, const Rect& dirtyRect) {
    const double startedAt = wallClockSeconds();
    const OverlayAnnotationLayers::MosaicPerformanceCounters counters =
        annotationLayers_.mosaicPerformanceCounters();
    currentDrawingDirtyRect_ = dirtyRect.standardized().intersection(bounds());
    annotationLayers_.beginFrame();
    composeFrame(g);
    annotationLayers_.reportSlowFrame(startedAt, dirtyRect);
    annotationLayers_.endFrame();
    currentDrawingDirtyRect_.reset();
    annotationLayers_.logMosaicPerformanceFrame(counters, startedAt, dirtyRect);
}

void SelectionOverlayView::composeFrame(GraphicsContext& g) {
    // The presentation pen's editing scene is clear, for a window the live desktop shows
    // through; a pen drawn over a snapshot of the desktop (no compositing manager) takes the
    // layered route instead, as the scene's clear tiles would wipe the snapshot.
    const bool penOverSnapshot = configuration_.isTeachingPen && configuration_.showsBackgroundSnapshot;
    if (!isRefreshingSelectionBackground_ && !penOverSnapshot) annotationLayers_.prepareEditingSceneTiles();
    drawBackgroundAndDimming(g);
    const std::optional<Rect> sel = selection_.currentRect();
    if (!sel) return;
    const bool editing = lockedSelectionRect_ && !isRefreshingSelectionBackground_;
    bool borderDrawn = false, vectorLayerDrawn = false;
    // Erased annotations come through a composite of the whole selection; drawn before the
    // border, so that the border stays on top of it.
    if (editing && annotationLayers_.hasEffectiveEraserMask()) {
        if (annotationLayers_.editingSceneTilesForFrame()) {
            if (configuration_.showsSelectionBorder) drawSelectionBorder(g, *sel);
            borderDrawn = true;
        } else {
            annotationLayers_.drawAnnotationLayer(g);
            annotationLayers_.drawDraftRedactionPreview(g);
            vectorLayerDrawn = true;
        }
    }
    if (configuration_.showsSelectionBorder && !borderDrawn) drawSelectionBorder(g, *sel);
    drawSelectionHandles(g, *sel);
    if (configuration_.showsSelectionMeasurementControl) drawSelectionChrome(g, *sel);
    if (editing) {
        if (!vectorLayerDrawn) annotationLayers_.drawAnnotationLayer(g);
        annotationLayers_.drawDraftAnnotation(g);
        if (activeOverlayTool_) activeOverlayTool_->drawDecoration(g, OverlayToolLayer::withAnnotations);
        // The tiles show an edit's typed characters; what they cannot show is drawn over them.
        if (activeOverlayTool_ && annotationLayers_.editingSceneTilesForFrame())
            activeOverlayTool_->drawDecoration(g, OverlayToolLayer::overSceneTiles);
    }
    drawToolbarsAndPopups(g);
}

// What the toolbars draw over the annotations; each painter draws nothing while its surface
// is closed.
void SelectionOverlayView::drawToolbarsAndPopups(GraphicsContext& g) {
    if (configuration_.showsMainToolbar && !isPinnedImageDragInProgress_ &&
        (!configuration_.isTeachingPen || mainToolbar_->teachingPenAnchor())) {
        mainToolbar_->draw(g);
        // options: the options toolbar and its open pop-ups, painted as one kept picture in
        // the composer's order (bar, corner-radius panel, menus, lists, colour panel).
        optionsToolbar_->draw(g);
    }
    mainToolbar_->drawHoveredTooltip(g);
    if (activeOverlayTool_) activeOverlayTool_->drawDecoration(g, OverlayToolLayer::overToolbars);
    colorSamplerLoupe_->draw(g, currentDrawingDirtyRect_);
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

// The desktop inside the selection, as plain rectangle copies (a cross of two rectangles,
// each through blitPart) with only the four rounded corners drawn through the path clip, which
// is the slow way (through blit).
template <typename Blit, typename BlitPart>
void drawClearSelection(GraphicsContext& g, const Rect& sel, double radius, const Rect& dirty, Blit blit,
                        BlitPart blitPart) {
    const double r = std::ceil(effectiveCornerRadius(sel, radius));
    auto copy = [&](const Rect& part) {
        const Rect area = part.intersection(dirty);
        if (!area.isNull() && area.width() > 0 && area.height() > 0) blitPart(area);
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

void SelectionOverlayView::drawBackgroundAndDimming(GraphicsContext& g) {
    // While refreshing, the live screen shows through the window.
    if (isRefreshingSelectionBackground_) return;
    if (scrollCaptureOverlayState_.isActive()) {
        drawPlainBackgroundAndDimming(g);
        return;
    }
    drawPlainBackgroundAndDimming(g);
    // The scene's tiles are copied once, over the background and its veil.
    if (annotationLayers_.editingSceneTilesForFrame() && lockedSelectionRect_) {
        annotationLayers_.drawEditingSceneTiles(g);
    } else if (annotationLayers_.layerBaseImage() && lockedSelectionRect_) {
        annotationLayers_.drawRedactionLayerInBackground(g);
    }
}

void SelectionOverlayView::drawPlainBackgroundAndDimming(GraphicsContext& g) {
    const double alpha = configuration_.outsideSelectionDimAlpha;
    const std::optional<Rect> cut = selection_.currentRect();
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
        blitSnapshot(g, *displayBackground_, currentDrawingDirtyRect_.value_or(bounds()), bounds());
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

// The opaque desktop in one dirty rectangle: the veiled copy outside the selection (and under
// its rounded corners), the desktop itself inside; no blending.
void SelectionOverlayView::drawVeiledSnapshot(GraphicsContext& g, const Rect& dirty,
                                              const std::optional<Rect>& cut) {
    g.saveGState();
    g.setBlendMode(platform::BlendMode::copy);
    if (!dimmedDisplayBackground_)
        dimmedDisplayBackground_ = displayBackground_->veiled(configuration_.outsideSelectionDimAlpha);
    const platform::DisplayImage& veiled = *dimmedDisplayBackground_;
    if (!cut) {
        blitSnapshot(g, veiled, dirty, bounds());
        g.restoreGState();
        return;
    }
    const Rect sel = cut->standardized();
    for (const Rect& part : rectsAround(sel, dirty)) blitSnapshot(g, veiled, part, bounds());
    for (const Rect& corner : cornerSquares(sel, selection_.cornerRadius())) {
        const Rect area = corner.intersection(dirty);
        if (!area.isNull() && area.width() > 0 && area.height() > 0) blitSnapshot(g, veiled, area, bounds());
    }
    // Where the editing scene's tiles are copied over the desktop afterwards, only the rim of
    // each part is drawn: in an annotation move that copy was a tenth of the frame.
    auto blit = [&](const Rect& area) { blitSnapshot(g, *displayBackground_, area, bounds()); };
    drawClearSelection(g, sel, selection_.cornerRadius(), dirty, blit, [&](const Rect& area) {
        const std::optional<Rect> hole = annotationLayers_.editingSceneTilesHole(area);
        if (!hole) return blit(area);
        for (const Rect& part : rectsAround(*hole, area)) blit(part);
    });
    g.restoreGState();
}

// ---- The selection's size label ----

namespace {

// The grouped decimal form of the height in the interface language's convention; one
// formatter per language, made once.
std::string groupedNumber(int64_t value, AppLanguage language) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString text = (language == AppLanguage::english ? english : chinese).toString(qlonglong(value));
    return text.isEmpty() ? std::to_string(value) : text.toStdString();
}

}  // namespace

// The label counts the pixels of the image the selection becomes: the frozen desktop is cut at
// its own pixels per point, and without one a fresh capture is taken at the screen's scale.
platform::Size SelectionOverlayView::outputPixelsPerPoint() const {
    if (const platform::Image* bitmap = backgroundBitmap(); bitmap && !bitmap->isNull()) {
        const platform::Size points = bitmap->pointSize();
        return {bitmap->pixelWidth() / std::max(1.0, points.width),
                bitmap->pixelHeight() / std::max(1.0, points.height)};
    }
    const double scale = backingScaleFactor() > 0 ? backingScaleFactor() : 1;
    return {scale, scale};
}

std::string SelectionOverlayView::selectionSizeLabelText(const Rect& rect) const {
    const platform::Size scale = outputPixelsPerPoint();
    // The ratio of two pixel counts may fall a hair short of the whole number it stands for.
    const auto pixels = [](double points, double perPoint) {
        const double value = points * perPoint;
        return static_cast<long long>(std::trunc(value + std::copysign(1e-6, value)));
    };
    const long long w = pixels(rect.width(), scale.width);
    const long long h = pixels(rect.height(), scale.height);
    std::string text = std::to_string(w) + " x " + std::to_string(h) + "  px";
    if (scrollCaptureOverlayState_.isActive() && scrollCaptureOutputHeight_) {
        const bool english = settings_.language == AppLanguage::english;
        text += "    ";
        text += english ? "Scroll height: " : "滚动高度：";
        text += groupedNumber(*scrollCaptureOutputHeight_, settings_.language) + " px";
    }
    return text;
}

void SelectionOverlayView::setScrollCaptureOutputHeight(std::optional<int64_t> height) {
    if (scrollCaptureOutputHeight_ == height) return;
    scrollCaptureOutputHeight_ = height;
    if (scrollCaptureOverlayState_.isActive()) setNeedsDisplay();
}

SelectionAppearance SelectionOverlayView::selectionAppearance() const {
    SelectionAppearance appearance;
    appearance.selection = selection_.currentRect();
    if (appearance.selection) {
        // Everything a frame draws for the selection: border, handles and the size label's panel.
        appearance.chrome = appearance.selection->standardized().insetBy(-8, -8);
        if (configuration_.showsSelectionMeasurementControl) {
            appearance.panel =
                mainToolbar_->measurementControlLayout(*appearance.selection).panelRect.insetBy(-2, -2);
            appearance.chrome = appearance.chrome->unionWith(*appearance.panel);
        }
    }
    if (const std::optional<Rect> toolbar = mainToolbar_->frame())
        appearance.toolbar = toolbar->insetBy(-4, -4).integral();
    if (!appearance.selection) return appearance;
    if (configuration_.showsMainToolbar) {
        // The toolbar's picture reaches a point beyond its frame; its pop-ups four.
        if (const std::optional<Rect> toolbar = mainToolbar_->frame())
            appearance.followers.push_back(toolbar->insetBy(-2, -2));
        for (const Rect& surface : optionsToolbar_->surfaceRects())
            appearance.followers.push_back(surface.insetBy(-5, -5));
    }
    appearance.fittedToSize =
        lockedSelectionRect_ && std::ranges::any_of(annotations_, [](const CaptureAnnotation& a) {
            return a.kind == CaptureAnnotationKind::watermark;
        });
    appearance.loupe = colorSamplerLoupe_->shownArea();
    return appearance;
}

// Redisplays what a change of the selection altered: its old and new chrome, the toolbars
// where they were and are, and, unless the selection moved as a whole or a watermark fills
// it, only the bands where its edges were and are.
void SelectionOverlayView::redisplaySelectionChange(const SelectionAppearance& before) {
    const SelectionAppearance after = selectionAppearance();
    // The toolbar follows the selection (or the hovered window): where it was and where it is
    // now are redrawn whatever else changed, so no copy of it stays behind.
    if (before.toolbar != after.toolbar) {
        if (before.toolbar) setNeedsDisplayInRect(*before.toolbar);
        if (after.toolbar) setNeedsDisplayInRect(*after.toolbar);
    }
    // Without a selection the veil covers everything; a change to or from none redraws all.
    if (!before.chrome || !after.chrome) {
        setNeedsDisplay();
        return;
    }
    if (before.followers != after.followers) {
        for (const Rect& r : before.followers) setNeedsDisplayInRect(r);
        for (const Rect& r : after.followers) setNeedsDisplayInRect(r);
    }
    redisplaySelectionEdges(before, after);
}

// The selection's part of that: the colour sampler's loupe where it appears or goes, and
// the outline: the edges, the size label and the redactions that follow the selection's
// corner (a selection that appears or goes: its chrome).
void SelectionOverlayView::redisplaySelectionEdges(const SelectionAppearance& before,
                                                   const SelectionAppearance& after) {
    // The loupe stays where the pointer sampled; it goes when the selection leaves that point.
    if (before.loupe != after.loupe) {
        if (before.loupe) setNeedsDisplayInRect(*before.loupe);
        if (after.loupe) setNeedsDisplayInRect(*after.loupe);
    }
    if (!before.chrome || !after.chrome) {
        // Without a selection the veil covers everything and nothing is drawn over it: a
        // selection that appears or goes changes its own chrome (and the toolbars, redrawn by
        // the caller); the tooltip and the tools' marks, drawn only with a selection, all.
        if (mainToolbar_->hoveredTooltip() || activeOverlayTool_) {
            setNeedsDisplay();
            return;
        }
        if (before.chrome) setNeedsDisplayInRect(*before.chrome);
        if (after.chrome) setNeedsDisplayInRect(*after.chrome);
        return;
    }
    const Rect outer = before.chrome->unionWith(*after.chrome);
    // A watermark is fitted to the selection: it changes all over when the selection moves or
    // changes size. Everything else keeps its place on the desktop picture (the annotations
    // are translated back as the selection moves), so only the edges change.
    if (!before.selection || !after.selection ||
        ((before.fittedToSize || after.fittedToSize) &&
         before.selection->standardized() != after.selection->standardized())) {
        setNeedsDisplayInRect(outer);
        return;
    }
    // Inside both the old and the new selection, away from their borders and rounded
    // corners, nothing changes.
    const double margin = 8 + selection_.cornerRadius();
    const Rect inner = before.selection->intersection(*after.selection).insetBy(margin, margin);
    if (inner.isNull() || inner.isEmpty()) {
        setNeedsDisplayInRect(outer);
        return;
    }
    for (const Rect& band : rectsAround(inner, outer)) setNeedsDisplayInRect(band);
    if (before.panel) setNeedsDisplayInRect(*before.panel);
    if (after.panel) setNeedsDisplayInRect(*after.panel);
    // A mosaic's cells are laid from the selection's corner, so a moved selection changes every
    // redaction, and with it what a lens magnifies.
    if (before.selection->standardized().origin != after.selection->standardized().origin &&
        std::ranges::any_of(annotations_, [](const CaptureAnnotation& a) { return isRedaction(a); })) {
        for (const CaptureAnnotation& a : annotations_)
            if (isRedaction(a) || a.kind == CaptureAnnotationKind::magnifier)
                setNeedsDisplayInRect(clippedDrawingBounds(a).insetBy(-2, -2));
    }
}

SelectionGestureEdge SelectionOverlayView::selectionGestureEdge() const {
    SelectionGestureEdge edge;
    edge.appearance = selectionAppearance();
    edge.mode = interactionMode_;
    edge.selectedAnnotation = selectedAnnotationIndex_;
    edge.canUndo = toolbarHost_->canUndo();
    edge.canRedo = toolbarHost_->canRedo();
    if (selectedAnnotationIndex_ && *selectedAnnotationIndex_ < annotations_.size()) {
        const CaptureAnnotation& a = annotations_[*selectedAnnotationIndex_];
        edge.selectedAnnotationArea = annotationChangeDirtyRect(a, a, *selectedAnnotationIndex_);
    }
    edge.drawsAnnotations = lockedSelectionRect_.has_value();
    edge.drawsSceneTiles = interactionMode_ != InteractionMode::movingSelection &&
                           interactionMode_ != InteractionMode::resizingSelection;
    if (edge.drawsAnnotations) {
        edge.annotationAreas.reserve(annotations_.size());
        for (const CaptureAnnotation& a : annotations_)
            edge.annotationAreas.push_back(clippedDrawingBounds(a).insetBy(-2, -2));
    }
    // The drawing and text tools draw nothing over the frame of their own (a live text editor
    // is looked at below); the other tools' marks (the loupe, the eraser's outline) are not
    // followed here.
    const bool toolDrawsMarks = activeOverlayTool_ && !activeTool_.isDrawing() && !activeTool_.isText();
    edge.redisplaysLocally = !configuration_.isTeachingPen && !scrollCaptureOverlayState_.isActive() &&
                             !isRefreshingSelectionBackground_ && !isPinnedImageDragInProgress_ &&
                             !selection_.isZoomAnimating() && !toolDrawsMarks &&
                             !mainToolbar_->hoveredTooltip() && !textEditing_.editingTextAnnotationIndex() &&
                             !textEditing_.textEditor() && !editingNumberAnnotationIndex() &&
                             eraserMasks_.empty() && !draftAnnotation();
    return edge;
}

// Redisplays what a gesture's press or release changed since `before`; the whole view when
// the frame holds more than the gesture's own marks.
void SelectionOverlayView::redisplaySelectionGestureEdge(const SelectionGestureEdge& before) {
    const SelectionGestureEdge after = selectionGestureEdge();
    if (!before.redisplaysLocally || !after.redisplaysLocally) {
        setNeedsDisplay();
        return;
    }
    const SelectionAppearance& was = before.appearance;
    const SelectionAppearance& is = after.appearance;
    // The toolbars show the state of the gesture (the undo and redo buttons, the options of
    // the selected annotation): redrawn where they were and are when it changed or they moved.
    const bool toolbarsChanged = before.mode != after.mode ||
                                 before.selectedAnnotation != after.selectedAnnotation ||
                                 before.canUndo != after.canUndo || before.canRedo != after.canRedo;
    if (toolbarsChanged || was.toolbar != is.toolbar || was.followers != is.followers) {
        for (const SelectionAppearance* a : {&was, &is}) {
            if (a->toolbar) setNeedsDisplayInRect(*a->toolbar);
            for (const Rect& r : a->followers) setNeedsDisplayInRect(r);
        }
    }
    if (was.selection != is.selection || was.chrome != is.chrome || was.panel != is.panel ||
        was.loupe != is.loupe)
        redisplaySelectionEdges(was, is);
    // A deselected annotation loses its handles and its place on top.
    if (before.selectedAnnotationArea != after.selectedAnnotationArea) {
        if (before.selectedAnnotationArea) setNeedsDisplayInRect(*before.selectedAnnotationArea);
        if (after.selectedAnnotationArea) setNeedsDisplayInRect(*after.selectedAnnotationArea);
    }
    // The annotations appear with a locked selection, and come from another route while the
    // selection moves or changes size.
    if (before.drawsAnnotations != after.drawsAnnotations ||
        before.drawsSceneTiles != after.drawsSceneTiles) {
        for (const Rect& r : before.annotationAreas) setNeedsDisplayInRect(r);
        for (const Rect& r : after.annotationAreas) setNeedsDisplayInRect(r);
    }
}

void SelectionOverlayView::drawSelectionBorder(GraphicsContext& g, const Rect& rect) {
    const double width = configuration_.selectionBorderWidth;
    // The frame is clipped to its dirty rectangle: one well inside the selection, away from the
    // rounded corners (an annotation being edited), gets nothing of the border, whose outline
    // the raster engine would otherwise walk over the selection's whole height.
    if (currentDrawingDirtyRect_) {
        const Rect sel = rect.standardized();
        const double edge = std::max(width, 1.0) / 2 + 2;
        const double corner = edge + std::min({selection_.cornerRadius(), sel.width() / 2, sel.height() / 2});
        const Rect& dirty = *currentDrawingDirtyRect_;
        if (sel.insetBy(edge, corner).contains(dirty) || sel.insetBy(corner, edge).contains(dirty)) return;
    }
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
    for (const Point p : selectionHandlePoints(rect, selection_.cornerRadius())) {
        const Rect oval(p.x - kHandleDiameter / 2, p.y - kHandleDiameter / 2, kHandleDiameter,
                        kHandleDiameter);
        // Outside the frame's dirty rectangle (its clip) a handle draws nothing.
        if (currentDrawingDirtyRect_ && !oval.insetBy(-2, -2).intersects(*currentDrawingDirtyRect_)) continue;
        g.setFillColor(kDefaultSelectionColor);
        g.fillEllipse(oval);
        g.setStrokeColor(Color::white().withAlpha(0.95));
        g.strokeEllipse(oval);
    }
    g.restoreGState();
}

void SelectionOverlayView::drawSelectionChrome(GraphicsContext& g, const Rect& rect) {
    const MeasurementControlLayout layout = mainToolbar_->measurementControlLayout(rect);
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
        drawChromeButtonBackground(g, selection_.cornerRadius() > 0, layout.cornerStyleButtonRect);
        drawCornerStyleGlyph(g, selection_.cornerRadius() > 0, layout.cornerStyleButtonRect.insetBy(2, 2));
        drawChromeButtonBackground(g, selection_.isAspectRatioLocked(), layout.aspectRatioButtonRect);
        drawAspectRatioGlyph(g, selection_.isAspectRatioLocked(), layout.aspectRatioButtonRect.insetBy(3, 3));
        drawChromeButtonBackground(g, isRefreshingSelectionBackground_, layout.refreshButtonRect);
        const Rect icon = layout.refreshButtonRect.insetBy(2, 2);
        const double angle =
            refreshAnimationStartTime_
                ? std::fmod((uptimeSeconds() - *refreshAnimationStartTime_) / 1.4, 1.0) * 2 * M_PI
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

// The refresh button of the selection chrome: the host's handler takes a fresh picture of the
// desktop while the button's glyph spins, and the picture replaces the frozen background with
// everything derived from it. Also the one place a new background is installed.

namespace {

constexpr int kSpinIntervalMs = 16;

// The body of the refresh: awaits the host's picture, installs it when there is one, and
// returns the overlay to idle whatever happened. A view gone meanwhile ends it untouched.
platform::Task<void> refreshBackgroundTaskHandler(std::weak_ptr<SelectionOverlayView*> weak,
                                                  SelectionOverlayView::RefreshHandler handler) {
    if (weak.expired()) co_return;
    SelectionOverlayView::RefreshResult result = co_await handler();
    auto alive = weak.lock();
    if (!alive) co_return;
    SelectionOverlayView& view = **alive;
    if (result && *result) view.installRefreshedBackground(std::move(**result));
    if (!result) platform::systemLog("tarnix refresh background failed: " + result.error());
    view.finishBackgroundRefresh();
}

}  // namespace

void SelectionOverlayView::refreshSelectionBackground() {
    if (isRefreshingSelectionBackground_ || !refreshHandler_) return;
    isRefreshingSelectionBackground_ = true;
    startRefreshAnimation();
    setNeedsDisplay();
    refreshTask_ = refreshBackgroundTaskHandler(lifetime_, refreshHandler_);
}

void SelectionOverlayView::finishBackgroundRefresh() {
    isRefreshingSelectionBackground_ = false;
    stopRefreshAnimation();
    setNeedsDisplay();
}

void SelectionOverlayView::startRefreshAnimation() {
    refreshAnimationStartTime_ = uptimeSeconds();
    refreshAnimationTimer_.reset();
    refreshAnimationTimer_ = std::make_unique<QTimer>();
    refreshAnimationTimer_->setInterval(kSpinIntervalMs);
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    QObject::connect(refreshAnimationTimer_.get(), &QTimer::timeout, [weak] {
        auto alive = weak.lock();
        if (!alive || !(*alive)->lockedSelectionRect_) return;
        SelectionOverlayView& view = **alive;
        const platform::Rect button =
            view.mainToolbar_->measurementControlLayout(*view.lockedSelectionRect_).refreshButtonRect;
        if (!button.isEmpty()) view.setNeedsDisplayInRect(button.insetBy(-4, -4));
    });
    refreshAnimationTimer_->start();
    setNeedsDisplay();
}

void SelectionOverlayView::stopRefreshAnimation() {
    refreshAnimationTimer_.reset();
    refreshAnimationStartTime_.reset();
    setNeedsDisplay();
}

void SelectionOverlayView::installRefreshedBackground(platform::Image image) {
    setBackgroundImage(image);
    backgroundSamplingImageSize_ = image.pointSize();
    refreshedBackgroundBitmap_ = std::move(image);
    colorSamplerPixels_->backgroundDidChange();
    annotationLayers_.resetMosaicCaches();
}

void SelectionOverlayView::setBackgroundImage(std::optional<platform::Image> image) {
    backgroundImage_ = std::move(image);
    displayBackground_.reset();
    dimmedDisplayBackground_.reset();
    if (backgroundImage_ && !backgroundImage_->isNull()) displayBackground_.emplace(*backgroundImage_);
    refreshedBackgroundBitmap_.reset();
    annotationLayers_.invalidateMagnifierSources();
    // The colour sampler reads the new pixels.
    colorSamplerPixels_->backgroundDidChange();
    annotationLayers_.redactionBackgroundDidChange();  // no redaction composite of the old desktop survives
    annotationLayers_.invalidateEraserComposites(true);
}

const platform::Image* SelectionOverlayView::backgroundBitmap() const {
    if (refreshedBackgroundBitmap_) return &*refreshedBackgroundBitmap_;
    if (backgroundSamplingImage_) return &*backgroundSamplingImage_;
    return backgroundImage_ ? &*backgroundImage_ : nullptr;
}

CaptureMosaicRedaction SelectionOverlayView::currentMosaicRedaction() const {
    return {toolSettings_.mosaicRedactionType,
            toolSettings_.mosaicRedactionValue(toolSettings_.mosaicRedactionType)};
}

}  // namespace tarnix
