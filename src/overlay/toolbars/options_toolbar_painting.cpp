// Painting of the options toolbar: the panel, the separators, the stroke widths and colour
// swatches, and the controls of each tool (shape, arrow, stroke style, eraser, mosaic, text,
// number, magnifier). Painting only reads the view's state; the control rectangles come from
// the options toolbar layout of the current frame.

#include <QFontDatabase>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/capture_arrow_vector_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/state/option_lists.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using K = OptionsToolbarKind;
using Layout = SelectionToolbarState::OptionsToolbarLayout;
namespace draw = options_drawing;

namespace {

double markerLineWidth(double v) {
    if (v == 14) return 3;
    if (v == 18) return 5;
    if (v == 22) return 7;
    return v;
}

Rect centeredSquare(const Rect& r, double side) {
    return Rect(r.midX() - side / 2, r.midY() - side / 2, side, side);
}

void drawSeparator(GraphicsContext& g, double s, const Rect& frame) {
    g.setFillColor(draw::kTertiaryLabel.withAlpha(draw::kTertiaryLabel.alpha * 0.5));
    g.fillPath(Path::roundedRect(Rect(std::floor(s) + 0.25, frame.midY() - 6, 1.5, 12), 0.75, 0.75));
}

double firstSwatchEdge(const Layout& l) {
    double edge = l.colorSwatches.front().minX();
    for (const Rect& r : l.colorSwatches) edge = std::min(edge, r.minX());
    return edge;
}

}  // namespace

std::string SelectionOverlayView::currentTextFontFamily() const {
    if (currentStyle_.textFontFamily) return *currentStyle_.textFontFamily;
    const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    return system.empty() ? "System" : system;
}

void SelectionOverlayView::drawOptionsToolbarAndPopups(GraphicsContext& g) {
    const std::vector<Rect> surfaces = optionsToolbarSurfaceRects();
    if (surfaces.empty()) {
        optionsPicture_.reset();
        return;
    }
    Rect area = surfaces.front();
    for (const Rect& r : surfaces) area = area.unionWith(r);
    area = area.insetBy(-4, -4).integral();
    if (currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->intersects(area)) return;
    const double scale = std::max(1.0, g.deviceScale());
    std::string key = optionsPictureKey(area, scale);
    if (!optionsPicture_ || optionsPicture_->key != key) {
        QImage image(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            GraphicsContext c(painter, area.height());
            c.translate(-area.minX(), -area.minY());
            const auto dirty = currentDrawingDirtyRect_;
            currentDrawingDirtyRect_.reset();
            paintOptionsToolbarAndPopups(c);
            currentDrawingDirtyRect_ = dirty;
        }
        optionsPicture_ = OptionsPicture{std::move(key), std::move(image), area};
    }
    g.drawImage(optionsPicture_->image, optionsPicture_->area);
}

std::string SelectionOverlayView::optionsPictureKey(const Rect& area, double scale) const {
    const CaptureAnnotationStyle& s = currentStyle_;
    auto color = [](const platform::Color& c) {
        return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha);
    };
    const auto frame = optionsToolbarFrame();
    std::string key;
    key.reserve(512);
    for (double v : {area.minX(), area.minY(), area.width(), area.height(), scale, frame ? frame->minX() : 0,
                     frame ? frame->minY() : 0, s.strokeWidth, s.cornerRadius, s.textSize,
                     currentMagnifierZoom_, customColorPanelHue_}) {
        key += std::to_string(v);
        key += ';';
    }
    for (int v : {int(optionsToolbarKind()),
                  int(currentShapeKind_),
                  int(s.strokePattern),
                  int(s.fillEnabled),
                  int(s.textBold),
                  int(s.textItalic),
                  int(isCustomColorSwatchActive_),
                  int(currentStartArrowType_),
                  int(currentEndArrowType_),
                  int(eraserMode_),
                  int(currentMagnifierShape_),
                  int(currentNumberMarkType_),
                  int(mosaicRedactionType_),
                  mosaicRedactionStrength(),
                  int(showsStrokeStyleMenu_),
                  int(showsStartArrowTypeMenu_),
                  int(showsEndArrowTypeMenu_),
                  int(showsCornerRadiusPanel_),
                  activeTextDropdown_ ? int(*activeTextDropdown_) : -1,
                  textFontDropdownScrollOffset_,
                  textSizeDropdownScrollOffset_,
                  int(activeNumberDropdown_),
                  int(activeMagnifierZoomDropdown_),
                  int(settings_.language),
                  optionsColorCount(),
                  int(configuration_.isTeachingPen),
                  int(isEraserToolActive_),
                  int(isTextToolActive_),
                  int(isNumberToolActive_),
                  int(isMagnifierToolActive_),
                  textFontMenuCache_ ? int(textFontMenuCache_->labels.size()) : -1}) {
        key += std::to_string(v);
        key += ';';
    }
    key += color(s.strokeColor) + ";" + color(s.fillColor) + ";" + s.textFontFamily.value_or("") + ";";
    key += customColor_ ? color(*customColor_) : "-";
    key += ";typed" + mosaicValueEditingText().value_or("-");
    if (customColorPanelRect_)
        key += ";panel" + std::to_string(customColorPanelRect_->minX()) + "," +
               std::to_string(customColorPanelRect_->minY());
    return key;
}

void SelectionOverlayView::paintOptionsToolbarAndPopups(GraphicsContext& g) {
    drawOptionsToolbar(g);
    if (showsCornerRadiusPanel_) drawCornerRadiusPanel(g);
    const K kind = optionsToolbarKind();
    if (showsStrokeStyleMenu_ && (kind == K::shape || kind == K::arrow || kind == K::brush))
        drawStrokeStyleMenu(g);
    if (showsStartArrowTypeMenu_) drawArrowTypeMenus(g, false);
    if (showsEndArrowTypeMenu_) drawArrowTypeMenus(g, true);
    drawNumberTypeDropdown(g);
    drawMagnifierZoomDropdown(g);
    drawTextDropdown(g);
    drawCustomColorPanel(g);
}

void SelectionOverlayView::drawOptionsToolbar(GraphicsContext& g) {
    const auto frame = optionsToolbarFrame();
    if (!frame) return;
    if (currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->intersects(frame->insetBy(-4, -4))) return;
    const Layout layout = optionsToolbarLayout(*frame);
    const K kind = optionsToolbarKind();
    g.saveGState();
    draw::drawRoundedPanel(g, *frame, 0.9);
    drawOptionsToolbarSeparators(g, *frame, layout);
    if (kind != K::mosaic && kind != K::magnifier) drawOptionsStrokeWidths(g, layout);
    switch (kind) {
        case K::shape:
            drawShapeFillToggle(g, layout);
            drawShapeModeButtons(g, layout);
            break;
        case K::arrow:
            drawArrowTypeControls(g, layout);
            break;
        case K::mosaic:
            drawMosaicOptions(g, *frame, layout);
            break;
        case K::text:
            drawTextOptions(g, layout);
            break;
        case K::number:
            drawNumberOptions(g, layout);
            break;
        case K::magnifier:
            drawMagnifierShapeButtons(g, layout);
            draw::drawOptionsDropdownField(g, draw::magnifierZoomText(currentMagnifierZoom_), true,
                                           layout.magnifierZoom);
            break;
        case K::eraser:
            drawEraserModeButtons(g, layout);
            break;
        default:
            break;
    }
    if (kind == K::shape || kind == K::arrow || kind == K::brush) drawStrokeStyleControl(g, layout);
    if (kind != K::mosaic && kind != K::magnifier && kind != K::eraser) drawOptionsColorSwatches(g, layout);
    g.restoreGState();
}

void SelectionOverlayView::drawOptionsToolbarSeparators(GraphicsContext& g, const Rect& frame,
                                                        const Layout& l) {
    if (configuration_.isTeachingPen) return;
    std::vector<double> at;
    auto mid = [](double a, double b) { return a + (b - a) / 2; };
    const bool swatches = !l.colorSwatches.empty();
    switch (optionsToolbarKind()) {
        case K::shape:
            if (l.fillToggle && l.rectangleMode && l.ellipseMode) {
                at.push_back(mid(l.fillToggle->maxX() + 3, l.rectangleMode->minX() - 3));
                at.push_back(mid(l.ellipseMode->maxX() + 3, l.strokeStyle.minX()));
            }
            if (swatches) at.push_back(mid(l.strokeStyle.maxX(), firstSwatchEdge(l)));
            break;
        case K::arrow:
            if (!l.strokeWidths.empty())
                at.push_back(mid(l.strokeWidths.back().maxX(), l.strokeStyle.minX()));
            if (l.startArrowType) at.push_back(mid(l.strokeStyle.maxX(), l.startArrowType->minX()));
            if (l.endArrowType && swatches) at.push_back(mid(l.endArrowType->maxX(), firstSwatchEdge(l)));
            break;
        case K::brush:
            if (!l.strokeWidths.empty())
                at.push_back(mid(l.strokeWidths.back().maxX(), l.strokeStyle.minX()));
            if (swatches) at.push_back(mid(l.strokeStyle.maxX(), firstSwatchEdge(l)));
            break;
        case K::marker:
            if (!l.strokeWidths.empty() && swatches)
                at.push_back(mid(l.strokeWidths.back().maxX(), firstSwatchEdge(l)));
            break;
        case K::text:
            if (swatches) {
                at.push_back(mid(l.textItalic.maxX(), l.textFont.minX()));
                at.push_back(mid(l.textFont.maxX(), l.textSize.minX()));
                at.push_back(mid(l.textSize.maxX(), firstSwatchEdge(l)));
            }
            break;
        case K::number:
            if (swatches) {
                at.push_back(mid(l.numberMarkType.maxX(), l.numberSize.minX()));
                at.push_back(mid(l.numberSize.maxX(), firstSwatchEdge(l)));
            }
            break;
        case K::magnifier:
            if (l.ellipseMode) at.push_back(mid(l.ellipseMode->maxX() + 3, l.magnifierZoom.minX()));
            break;
        case K::eraser:
            if (l.eraserClearAllSeparator) at.push_back(l.eraserClearAllSeparator->minX());
            break;
        case K::mosaic:
            break;
    }
    for (double s : at) drawSeparator(g, s, frame);
}

void SelectionOverlayView::drawOptionsStrokeWidths(GraphicsContext& g, const Layout& l) {
    const std::vector<double> values = SelectionToolbarState::optionsStrokeWidths(optionsToolbarKind());
    const bool marker = currentShapeKind_ == CaptureAnnotationKind::marker && !isEraserToolActive_ &&
                        !isTextToolActive_ && !isNumberToolActive_ && !isMagnifierToolActive_;
    static constexpr double dots[] = {4, 7, 10};
    for (size_t i = 0; i < l.strokeWidths.size() && i < values.size(); ++i) {
        const Rect r = l.strokeWidths[i];
        const Color color = currentStyle_.strokeWidth == values[i] ? draw::kAccent : draw::kLabel;
        if (configuration_.isTeachingPen) {
            g.setFillColor(color);
            g.fillEllipse(centeredSquare(r, dots[i]));
            continue;
        }
        Path line;
        line.moveTo({r.minX() + 4, r.midY()});
        line.lineTo({r.maxX() - 4, r.midY()});
        g.setStrokeColor(color);
        g.setLineWidth(marker ? markerLineWidth(values[i]) : values[i]);
        g.setLineCap(platform::LineCap::round);
        g.strokePath(line);
    }
}

void SelectionOverlayView::drawOptionsColorSwatches(GraphicsContext& g, const Layout& l) {
    const auto& palette = colors();
    const size_t count = size_t(optionsColorCount());
    for (size_t i = 0; i < l.colorSwatches.size(); ++i) {
        Rect r = l.colorSwatches[i];
        if (i >= count) {
            if (configuration_.isTeachingPen) {
                draw::drawCustomColorGradientSwatch(g, r);
            } else if (!draw::drawIcon(g, "palette-tool", std::nullopt, r)) {
                draw::drawCustomColorGradientSwatch(g, r.insetBy(2, 2));
            }
            continue;
        }
        const Color c = palette[i];
        const bool selected = !isCustomColorSwatchActive_ && colorsMatch(c, currentStyle_.strokeColor);
        if (selected && !configuration_.isTeachingPen) r = r.insetBy(-3, -3);
        const Path swatch = Path::roundedRect(r, 2, 2);
        g.setFillColor(c);
        g.fillPath(swatch);
        g.setStrokeColor(selected ? draw::kAccent : draw::kSeparator);
        g.setLineWidth(selected ? 1.5 : 1);
        g.strokePath(swatch);
    }
}

void SelectionOverlayView::drawShapeFillToggle(GraphicsContext& g, const Layout& l) {
    const Rect r = l.fillToggle.value_or(Rect());
    const Rect chip = configuration_.isTeachingPen ? centeredSquare(r, 9) : r.insetBy(4, 4);
    if (chip.isNull()) return;
    g.setFillColor(currentStyle_.fillEnabled ? currentStyle_.fillColor : draw::kSystemGray);
    if (currentShapeKind_ == CaptureAnnotationKind::ellipse) {
        g.fillEllipse(chip);
    } else {
        g.fillPath(Path::roundedRect(chip, 2, 2));
    }
}

void SelectionOverlayView::drawShapeModeButtons(GraphicsContext& g, const Layout& l) {
    const bool pen = configuration_.isTeachingPen;
    if (l.rectangleMode) {
        const Rect r = *l.rectangleMode;
        const double side = pen ? 9 : 13, radius = pen ? 0 : 1.5;
        g.setStrokeColor(currentShapeKind_ == CaptureAnnotationKind::rectangle ? draw::kAccent
                                                                               : draw::kLabel);
        g.setLineWidth(1.5);
        g.strokePath(Path::roundedRect(centeredSquare(r, side), radius, radius));
        if (!pen) {
            // The corner that opens the corner-radius panel.
            const Rect e = r.insetBy(-3, -4);
            g.setFillColor(Color::black());
            g.fillPath(
                Path::polygon({{e.maxX(), e.minY()}, {e.maxX() - 6, e.minY()}, {e.maxX(), e.minY() + 6}}));
        }
    }
    if (l.ellipseMode) {
        g.setStrokeColor(currentShapeKind_ == CaptureAnnotationKind::ellipse ? draw::kAccent : draw::kLabel);
        g.setLineWidth(1.6);
        g.strokeEllipse(centeredSquare(*l.ellipseMode, pen ? 9 : 13));
    }
}

void SelectionOverlayView::drawArrowTypeControls(GraphicsContext& g, const Layout& l) {
    if (!l.startArrowType || !l.endArrowType) return;
    drawArrowTypePicker(g, currentStartArrowType_, false, *l.startArrowType);
    drawArrowTypePicker(g, currentEndArrowType_, true, *l.endArrowType);
}

void SelectionOverlayView::drawStrokeStyleControl(GraphicsContext& g, const Layout& l) {
    const Rect r = l.strokeStyle;
    if (r.isEmpty()) return;
    draw::drawOptionsFieldBox(g, r);
    draw::drawStrokePatternSample(g, currentStyle_.strokePattern, {r.minX() + 10, r.midY()},
                                  {r.maxX() - 22, r.midY()}, draw::kLabel);
    draw::drawDisclosureTriangle(g, Rect(r.maxX() - 16, r.midY() - 3, 7, 5));
}

void SelectionOverlayView::drawEraserModeButtons(GraphicsContext& g, const Layout& l) {
    if (l.eraserPointMode)
        mainToolbar_->drawIcon(g, "toolbar-eraser", true, eraserMode_ == EraserMode::point,
                               *l.eraserPointMode);
    if (l.eraserRectangleMode)
        mainToolbar_->drawIcon(g, "toolbar-screenshot", true, eraserMode_ == EraserMode::rectangle,
                               *l.eraserRectangleMode);
    if (l.eraserClearAll) mainToolbar_->drawIcon(g, "toolbar-trash", true, false, *l.eraserClearAll);
}

void SelectionOverlayView::drawMosaicOptions(GraphicsContext& g, const Rect& frame, const Layout& l) {
    static constexpr double sizes[] = {15, 25, 35};
    for (size_t i = 0; i < l.strokeWidths.size() && i < 3; ++i) {
        const double v = sizes[i];
        const bool selected =
            currentShapeKind_ == CaptureAnnotationKind::mosaicStroke && currentStyle_.strokeWidth == v;
        g.setFillColor(selected ? draw::kAccent : draw::kLabel);
        g.fillEllipse(centeredSquare(l.strokeWidths[i], v < 20 ? 5 : v < 35 ? 8 : 11));
    }
    drawMosaicRectangleIcon(g, currentShapeKind_ == CaptureAnnotationKind::mosaicRectangle,
                            l.rectangleMode.value_or(Rect()));
    const bool pen = configuration_.isTeachingPen;
    const Rect typeIcon =
        pen ? l.fillToggle.value_or(Rect()) : SelectionToolbarState::mosaicTypeToggleRect(frame);
    const int value = mosaicRedactionStrength();
    if (!typeIcon.isEmpty()) {
        if (mosaicRedactionType_ == CaptureMosaicRedactionType::pixelMosaic) {
            draw::drawPixelMosaicTypeIcon(g, value, typeIcon.insetBy(2, 2));
        } else {
            draw::drawBlurTypeIcon(g, value, typeIcon.insetBy(2, 2));
        }
    }
    drawMosaicValueSlider(g, pen ? l.strokeStyle : SelectionToolbarState::mosaicValueSliderRect(frame));
}

void SelectionOverlayView::drawMosaicRectangleIcon(GraphicsContext& g, bool highlighted, const Rect& rect) {
    if (rect.isEmpty()) return;
    const Color tint = highlighted ? draw::kAccent : Color::black();
    if (draw::drawIcon(g, "square_masaike", tint, rect)) return;
    g.setFillColor(highlighted ? draw::kAccent : draw::kLabel);
    g.fillPath(Path::roundedRect(centeredSquare(rect, 15), 1.5, 1.5));
}

void SelectionOverlayView::drawMosaicValueSlider(GraphicsContext& g, const Rect& r) {
    if (r.isEmpty()) return;
    const int v = mosaicRedactionStrength();
    const Rect track = SelectionToolbarState::mosaicValueSliderTrackRect(r);
    const Rect valueArea = SelectionToolbarState::mosaicValueTextRect(r);
    const double t = std::clamp((v - 5) / 15.0, 0.0, 1.0);
    const double knob = track.minX() + t * track.width();
    g.setFillColor(draw::kSeparator.withAlpha(0.8));
    g.fillPath(Path::roundedRect(track, 2, 2));
    g.setFillColor(draw::kAccent);
    g.fillPath(
        Path::roundedRect(Rect(track.minX(), track.minY(), std::max(knob - track.minX(), 0.0), 4), 2, 2));
    const Path knobPath = Path::roundedRect(Rect(knob - 6, r.midY() - 7, 12, 14), 2, 2);
    g.setFillColor(draw::kControlBackground);
    g.fillPath(knobPath);
    g.setStrokeColor(draw::kAccent);
    g.setLineWidth(1.6);
    g.strokePath(knobPath);
    const auto attributes = draw::textAttributes(11, platform::SystemFontWeight::medium, true, draw::kLabel);
    // While digits are typed the number shows them, underlined in the accent colour.
    const auto& typed = mosaicValueEditingText();
    const std::string text = typed ? *typed : std::to_string(v);
    const double w = draw::textWidth(text, attributes);
    draw::drawText(g, text, attributes, Point(valueArea.midX() - w / 2, valueArea.minY() + 4));
    if (typed) {
        g.setFillColor(draw::kAccent);
        g.fillRect(Rect(valueArea.minX() + 2, valueArea.minY() + 2, valueArea.width() - 4, 1.5));
    }
}

void SelectionOverlayView::drawTextOptions(GraphicsContext& g, const Layout& l) {
    // The font list is prepared once the bar is on screen, so that the first opening of the
    // list does not wait for every family's label to be measured and its faces to load.
    if (!textFontMenuCache_ && !isFontMenuWarmUpScheduled_) {
        isFontMenuWarmUpScheduled_ = true;
        std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
        QTimer::singleShot(0, [weak] {
            if (auto alive = weak.lock()) (*alive)->prepareFontList();
        });
    }
    drawTextStyleToggle(g, "bold", currentStyle_.textBold, l.textBold);
    drawTextStyleToggle(g, "italic", currentStyle_.textItalic, l.textItalic);
    const std::string family =
        SelectionToolbarState::displayName(currentTextFontFamily(), settings_.language);
    draw::drawOptionsDropdownField(g, family, false, l.textFont);
    draw::drawOptionsDropdownField(g, std::to_string(std::lround(currentStyle_.textSize)), true, l.textSize);
}

void SelectionOverlayView::drawTextStyleToggle(GraphicsContext& g, std::string_view imageName, bool isOn,
                                               const Rect& rect) {
    if (rect.isEmpty()) return;
    const Rect icon = centeredSquare(rect, configuration_.isTeachingPen ? 13 : 20);
    draw::drawIcon(g, imageName, isOn ? draw::kAccent : draw::kLabel, icon);
}

void SelectionOverlayView::drawNumberOptions(GraphicsContext& g, const Layout& l) {
    drawNumberTypeField(g, l.numberMarkType);
    draw::drawOptionsDropdownField(g, std::to_string(std::lround(currentStyle_.textSize)), true,
                                   l.numberSize);
}

void SelectionOverlayView::drawNumberTypeField(GraphicsContext& g, const Rect& r) {
    if (r.isEmpty()) return;
    draw::drawOptionsFieldBox(g, r);
    const Rect glyph(r.minX() + 8, r.midY() - 7, 14, 14);
    if (currentNumberMarkType_ == CaptureNumberMarkType::number) {
        g.setFillColor(draw::kLabel);
        g.fillEllipse(glyph.insetBy(1.5, 1.5));
        draw::drawTextCentered(g, "1",
                               draw::textAttributes(9, platform::SystemFontWeight::semibold, true,
                                                    draw::contrastingTextColor(draw::kLabel)),
                               glyph);
    } else {
        const char* text = currentNumberMarkType_ == CaptureNumberMarkType::check ? "✓" : "×";
        draw::drawTextCentered(
            g, text,
            draw::textAttributes(glyph.height(), platform::SystemFontWeight::bold, false, draw::kLabel),
            glyph);
    }
    draw::drawDisclosureTriangle(g, Rect(r.maxX() - 14, r.midY() - 3, 7, 5));
}

void SelectionOverlayView::drawMagnifierShapeButtons(GraphicsContext& g, const Layout& l) {
    const double side = configuration_.isTeachingPen ? 12 : 13;
    g.setLineWidth(1.6);
    if (l.rectangleMode) {
        g.setStrokeColor(currentMagnifierShape_ == CaptureMagnifierShape::rectangle ? draw::kAccent
                                                                                    : draw::kLabel);
        g.strokePath(Path::roundedRect(centeredSquare(*l.rectangleMode, side), 1.5, 1.5));
    }
    if (l.ellipseMode) {
        g.setStrokeColor(currentMagnifierShape_ == CaptureMagnifierShape::circle ? draw::kAccent
                                                                                 : draw::kLabel);
        g.strokeEllipse(centeredSquare(*l.ellipseMode, side));
    }
}

}  // namespace tarnix
