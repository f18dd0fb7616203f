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
#include "overlay/core/selection_geometry.h"
#include "overlay/core/toolbar_state/option_lists.h"
#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/options_drawing.h"
#include "overlay/toolbars/options_toolbar.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using BarKind = OptionsToolbarKind;
using Layout = SelectionToolbarState::OptionsToolbarLayout;
namespace draw = options_drawing;

namespace {

// The sample line for a marker is thinner than its real stroke: width 18 is shown as 5. Widths
// outside the three cases pass through unchanged.
double markerLineWidth(double v) {
    if (v == 14) return 3;
    if (v == 18) return 5;
    if (v == 22) return 7;
    return v;
}

// Shares the centre of the rectangle and ignores its size, so a larger side reaches beyond it. A
// 20 by 20 rectangle at the origin with side 9 gives a square at 5.5, 5.5.
Rect centeredSquare(const Rect& r, double side) {
    return Rect(r.midX() - side / 2, r.midY() - side / 2, side, side);
}

// The position is floored before the offset is added, so separators all start at the same fraction
// of a point and look alike. A position of 100.7 gives a bar from 100.25 to 101.75.
void drawSeparator(GraphicsContext& g, double s, const Rect& frame) {
    g.setFillColor(draw::kTertiaryLabel.withAlpha(draw::kTertiaryLabel.alpha * 0.5));
    g.fillPath(Path::roundedRect(Rect(std::floor(s) + 0.25, frame.midY() - 6, 1.5, 12), 0.75, 0.75));
}

// Takes the smallest left edge, so the result does not depend on the order of the swatches or on
// how they are split into rows. The list must not be empty, which drawSeparators checks before
// each call.
double firstSwatchEdge(const Layout& l) {
    double edge = l.colorSwatches.front().minX();
    for (const Rect& r : l.colorSwatches) edge = std::min(edge, r.minX());
    return edge;
}

}  // namespace

OptionsToolbar::OptionsToolbar(OptionsToolbarHost& host, OverlayToolSettings& settings)
    : host_(host), settings_(settings) {}

OptionsToolbar::~OptionsToolbar() = default;

// Empty while the cached picture is being painted. The picture is reused in later frames, so it
// has to be complete; limiting it to the region dirty now would leave holes that show up later.
std::optional<Rect> OptionsToolbar::dirtyRect() const {
    if (isPaintingPicture_) return std::nullopt;
    return host_.frameDirtyRect();
}

// Falls back from the chosen family to the system's general font, and to a fixed name if Qt
// reports an empty family, so the result is never empty unless the stored choice is.
std::string OptionsToolbar::currentTextFontFamily() const {
    if (settings_.currentStyle.textFontFamily) return *settings_.currentStyle.textFontFamily;
    const std::string system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
    return system.empty() ? "System" : system;
}

// Paints the bar and its pop-ups into one image and reuses it until pictureKey gives a different
// string; most of the cost of a repaint then comes down to one image draw. When the bar is hidden
// the image is released.
void OptionsToolbar::draw(GraphicsContext& g) {
    const std::vector<Rect> surfaces = surfaceRects();
    if (surfaces.empty()) {
        picture_.reset();
        return;
    }
    Rect area = surfaces.front();
    for (const Rect& r : surfaces) area = area.unionWith(r);
    // The margin of 4 points leaves room for edges drawn outside the rectangles and matches the
    // one drawBar tests with. Rounding to whole points keeps the image from starting at a
    // fractional position.
    area = area.insetBy(-4, -4).integral();
    // Leaves before the key is built and keeps the cached picture, which is still there for the
    // next frame that touches this area.
    if (const auto dirty = dirtyRect(); dirty && !dirty->intersects(area)) return;
    const double scale = std::max(1.0, g.deviceScale());
    std::string key = pictureKey(area, scale);
    if (!picture_ || picture_->key != key) {
        // Rounded up so the last partial pixel is kept: a width of 101 at scale 1.5 is 151.5
        // pixels and becomes 152.
        QImage image(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is created, so the painting code can go on working in points
        // while the image holds device pixels.
        image.setDevicePixelRatio(scale);
        // A new QImage has uninitialised pixels, and the gaps between the bar and its pop-ups are
        // never painted, so they must be cleared here.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is moved into the cache; a
            // QPainter must not be active on an image that is moved away.
            QPainter painter(&image);
            GraphicsContext c(painter, area.height());
            // The paint methods use the overlay's own coordinates, so the origin of the area is
            // shifted onto the origin of the image.
            c.translate(-area.minX(), -area.minY());
            // Makes dirtyRect() return nothing for the length of the paint call. It has to be
            // cleared again afterwards, or later calls would go on ignoring the dirty region.
            isPaintingPicture_ = true;
            paint(c);
            isPaintingPicture_ = false;
        }
        picture_ = Picture{std::move(key), std::move(image), area};
    }
    g.drawImage(picture_->image, picture_->area);
}

// Joins the state that the painting reads into one string. Anything new that a paint method
// depends on must be added here, or its change will leave the old picture on screen. Each number
// ends in a semicolon, so 1 and 23 cannot read the same as 12 and 3.
std::string OptionsToolbar::pictureKey(const Rect& area, double scale) const {
    const CaptureAnnotationStyle& s = settings_.currentStyle;
    auto color = [](const platform::Color& c) {
        return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
               std::to_string(c.alpha);
    };
    const auto frame = this->frame();
    std::string key;
    key.reserve(512);
    // The frame is listed beside the area because the bar can move inside a union that a pop-up
    // keeps the same size.
    for (double v : {area.minX(), area.minY(), area.width(), area.height(), scale, frame ? frame->minX() : 0,
                     frame ? frame->minY() : 0, s.strokeWidth, s.cornerRadius, s.textSize,
                     settings_.magnifierZoom, popups_.customColorPanelHue}) {
        key += std::to_string(v);
        key += ';';
    }
    // For the text list, -1 means closed, which keeps it apart from an enumerator equal to 0. The
    // label count of the font cache goes from -1 to a real count once the cache exists, so the
    // picture is then painted again.
    for (int v : {int(settings_.optionsKind(host_.activeTool())),
                  int(settings_.currentShapeKind),
                  int(s.strokePattern),
                  int(s.fillEnabled),
                  int(s.textBold),
                  int(s.textItalic),
                  int(isCustomColorSwatchActive_),
                  int(settings_.startArrowType),
                  int(settings_.endArrowType),
                  int(settings_.eraserMode),
                  int(settings_.magnifierShape),
                  int(settings_.numberMarkType),
                  int(settings_.mosaicRedactionType),
                  settings_.mosaicRedactionStrength(),
                  int(popups_.showsStrokeStyleMenu),
                  int(popups_.showsStartArrowTypeMenu),
                  int(popups_.showsEndArrowTypeMenu),
                  int(popups_.showsCornerRadiusPanel),
                  popups_.activeTextDropdown ? int(*popups_.activeTextDropdown) : -1,
                  textFontDropdownScrollOffset_,
                  textSizeDropdownScrollOffset_,
                  int(popups_.activeNumberDropdown),
                  int(popups_.activeMagnifierZoomDropdown),
                  int(host_.language()),
                  colorCount(),
                  int(host_.configuration().isTeachingPen),
                  int(host_.activeTool().isEraser()),
                  int(host_.activeTool().isText()),
                  int(host_.activeTool().isNumberMark()),
                  int(host_.activeTool().isMagnifier()),
                  textFontMenuCache_ ? int(textFontMenuCache_->labels.size()) : -1}) {
        key += std::to_string(v);
        key += ';';
    }
    key += color(s.strokeColor) + ";" + color(s.fillColor) + ";" + s.textFontFamily.value_or("") + ";";
    // The dash cannot be mistaken for a colour, since a colour is written as four numbers with
    // commas between them.
    key += settings_.customColor ? color(*settings_.customColor) : "-";
    key += ";typed" + settings_.mosaicValueEditingText.value_or("-");
    if (popups_.customColorPanelRect)
        key += ";panel" + std::to_string(popups_.customColorPanelRect->minX()) + "," +
               std::to_string(popups_.customColorPanelRect->minY());
    return key;
}

// Order decides what covers what: the bar is painted first, the pop-ups over it and the custom
// colour panel on top. It runs only to fill the picture, so changes in state reach the screen
// through the key.
void OptionsToolbar::paint(GraphicsContext& g) {
    drawBar(g);
    if (popups_.showsCornerRadiusPanel) drawCornerRadiusPanel(g);
    const BarKind kind = settings_.optionsKind(host_.activeTool());
    if (popups_.showsStrokeStyleMenu &&
        (kind == BarKind::shape || kind == BarKind::arrow || kind == BarKind::brush))
        drawStrokeStyleMenu(g);
    // The flag selects the end of the arrow, false for the start and true for the end, as in
    // arrowTypeMenuRect.
    if (popups_.showsStartArrowTypeMenu) drawArrowTypeMenus(g, false);
    if (popups_.showsEndArrowTypeMenu) drawArrowTypeMenus(g, true);
    // These four are called whether or not their pop-up is open, so deciding if there is anything
    // to draw is left to them.
    drawNumberTypeDropdown(g);
    drawMagnifierZoomDropdown(g);
    drawTextDropdown(g);
    drawCustomColorPanel(g);
}

void OptionsToolbar::drawBar(GraphicsContext& g) {
    const auto frame = this->frame();
    if (!frame) return;
    if (const auto dirty = dirtyRect(); dirty && !dirty->intersects(frame->insetBy(-4, -4))) return;
    const Layout layout = this->layout(*frame);
    const BarKind kind = settings_.optionsKind(host_.activeTool());
    // The control methods below set colours, line widths and caps without putting them back; the
    // saved state keeps those settings from reaching the pop-ups painted next.
    g.saveGState();
    draw::drawRoundedPanel(g, *frame, 0.9);
    drawSeparators(g, *frame, layout);
    // Mosaic sizes are drawn as dots by drawMosaicOptions, with their own values, so the general
    // version is skipped for them.
    if (kind != BarKind::mosaic && kind != BarKind::magnifier) drawStrokeWidths(g, layout);
    // Brush and marker reach the default case because they have nothing beyond the shared widths,
    // stroke style and swatches.
    switch (kind) {
        case BarKind::shape:
            drawShapeFillToggle(g, layout);
            drawShapeModeButtons(g, layout);
            break;
        case BarKind::arrow:
            drawArrowTypeControls(g, layout);
            break;
        case BarKind::mosaic:
            drawMosaicOptions(g, *frame, layout);
            break;
        case BarKind::text:
            drawTextOptions(g, layout);
            break;
        case BarKind::number:
            drawNumberOptions(g, layout);
            break;
        case BarKind::magnifier:
            drawMagnifierShapeButtons(g, layout);
            draw::drawOptionsDropdownField(g, draw::magnifierZoomText(settings_.magnifierZoom), true,
                                           layout.magnifierZoom);
            break;
        case BarKind::eraser:
            drawEraserModeButtons(g, layout);
            break;
        default:
            break;
    }
    // The same three kinds as in the menu tests of paint() and surfaceRects(); the menu opens from
    // this field, so the three places belong together.
    if (kind == BarKind::shape || kind == BarKind::arrow || kind == BarKind::brush)
        drawStrokeStyleControl(g, layout);
    if (kind != BarKind::mosaic && kind != BarKind::magnifier && kind != BarKind::eraser)
        drawColorSwatches(g, layout);
    g.restoreGState();
}

// First gathers the x positions for the current kind, then draws them all. The teaching pen's
// vertical bar gets none, since a position here is a point between controls standing side by side.
void OptionsToolbar::drawSeparators(GraphicsContext& g, const Rect& frame, const Layout& l) {
    if (host_.configuration().isTeachingPen) return;
    std::vector<double> at;
    auto mid = [](double a, double b) { return a + (b - a) / 2; };
    const bool swatches = !l.colorSwatches.empty();
    switch (settings_.optionsKind(host_.activeTool())) {
        case BarKind::shape:
            if (l.fillToggle && l.rectangleMode && l.ellipseMode) {
                // Button icons are counted 3 points wider than their rectangles. Between two icons
                // the shifts cancel out: edges at 40 and 60 still give 50.
                at.push_back(mid(l.fillToggle->maxX() + 3, l.rectangleMode->minX() - 3));
                // Only one side is an icon here, so the separator moves right by 1.5: edges at 100
                // and 115 give 109, not 107.5.
                at.push_back(mid(l.ellipseMode->maxX() + 3, l.strokeStyle.minX()));
            }
            if (swatches) at.push_back(mid(l.strokeStyle.maxX(), firstSwatchEdge(l)));
            break;
        case BarKind::arrow:
            if (!l.strokeWidths.empty())
                at.push_back(mid(l.strokeWidths.back().maxX(), l.strokeStyle.minX()));
            if (l.startArrowType) at.push_back(mid(l.strokeStyle.maxX(), l.startArrowType->minX()));
            if (l.endArrowType && swatches) at.push_back(mid(l.endArrowType->maxX(), firstSwatchEdge(l)));
            break;
        case BarKind::brush:
            if (!l.strokeWidths.empty())
                at.push_back(mid(l.strokeWidths.back().maxX(), l.strokeStyle.minX()));
            if (swatches) at.push_back(mid(l.strokeStyle.maxX(), firstSwatchEdge(l)));
            break;
        case BarKind::marker:
            if (!l.strokeWidths.empty() && swatches)
                at.push_back(mid(l.strokeWidths.back().maxX(), firstSwatchEdge(l)));
            break;
        case BarKind::text:
            if (swatches) {
                at.push_back(mid(l.textItalic.maxX(), l.textFont.minX()));
                at.push_back(mid(l.textFont.maxX(), l.textSize.minX()));
                at.push_back(mid(l.textSize.maxX(), firstSwatchEdge(l)));
            }
            break;
        case BarKind::number:
            if (swatches) {
                at.push_back(mid(l.numberMarkType.maxX(), l.numberSize.minX()));
                at.push_back(mid(l.numberSize.maxX(), firstSwatchEdge(l)));
            }
            break;
        case BarKind::magnifier:
            if (l.ellipseMode) at.push_back(mid(l.ellipseMode->maxX() + 3, l.magnifierZoom.minX()));
            break;
        case BarKind::eraser:
            // The eraser layout supplies this position itself, so no midpoint is taken.
            if (l.eraserClearAllSeparator) at.push_back(l.eraserClearAllSeparator->minX());
            break;
        case BarKind::mosaic:
            break;
    }
    for (double s : at) drawSeparator(g, s, frame);
}

// Pairs each rectangle with the width at the same index and stops at the shorter list, so a
// mismatch between layout and values cannot run past either one.
void OptionsToolbar::drawStrokeWidths(GraphicsContext& g, const Layout& l) {
    const std::vector<double> values =
        SelectionToolbarState::optionsStrokeWidths(settings_.optionsKind(host_.activeTool()));
    // The shape kind can still be marker while the eraser, text, number or magnifier tool is
    // active, so the tool has to be ruled out as well before the thinner sample lines are used.
    const bool marker = settings_.currentShapeKind == CaptureAnnotationKind::marker &&
                        !host_.activeTool().isEraser() && !host_.activeTool().isText() &&
                        !host_.activeTool().isNumberMark() && !host_.activeTool().isMagnifier();
    // Dot diameters for the teaching pen, read with the same index as the widths, so there must be
    // at least as many entries as that bar shows widths.
    static constexpr double dots[] = {4, 7, 10};
    for (size_t i = 0; i < l.strokeWidths.size() && i < values.size(); ++i) {
        const Rect r = l.strokeWidths[i];
        // An exact comparison: a stroke width that is not one of the listed values highlights none
        // of them.
        const Color color = settings_.currentStyle.strokeWidth == values[i] ? draw::kAccent : draw::kLabel;
        if (host_.configuration().isTeachingPen) {
            g.setFillColor(color);
            g.fillEllipse(centeredSquare(r, dots[i]));
            continue;
        }
        // Round caps reach half the line width past each end, and the 4 points left free on both
        // sides take that up for lines up to 8 wide.
        Path line;
        line.moveTo({r.minX() + 4, r.midY()});
        line.lineTo({r.maxX() - 4, r.midY()});
        g.setStrokeColor(color);
        g.setLineWidth(marker ? markerLineWidth(values[i]) : values[i]);
        g.setLineCap(platform::LineCap::round);
        g.strokePath(line);
    }
}

// The first colorCount() rectangles show palette colours, and any after them stand for the custom
// colour. The index test also keeps the palette lookup in range.
void OptionsToolbar::drawColorSwatches(GraphicsContext& g, const Layout& l) {
    const auto& palette = SelectionToolbarState::standardPalette();
    const size_t count = size_t(colorCount());
    for (size_t i = 0; i < l.colorSwatches.size(); ++i) {
        Rect r = l.colorSwatches[i];
        if (i >= count) {
            if (host_.configuration().isTeachingPen) {
                draw::drawCustomColorGradientSwatch(g, r);
            } else if (!draw::drawIcon(g, "palette-tool", std::nullopt, r)) {
                draw::drawCustomColorGradientSwatch(g, r.insetBy(2, 2));
            }
            continue;
        }
        const Color c = palette[i];
        // While the custom swatch is active no palette colour is marked, even if the custom colour
        // equals one of them.
        const bool selected =
            !isCustomColorSwatchActive_ && colorsMatch(c, settings_.currentStyle.strokeColor);
        // The selected swatch grows by 3 points on each side, so one 16 wide is drawn 22 wide.
        // With the teaching pen only the border marks the selection.
        if (selected && !host_.configuration().isTeachingPen) r = r.insetBy(-3, -3);
        const Path swatch = Path::roundedRect(r, 2, 2);
        g.setFillColor(c);
        g.fillPath(swatch);
        g.setStrokeColor(selected ? draw::kAccent : draw::kSeparator);
        g.setLineWidth(selected ? 1.5 : 1);
        g.strokePath(swatch);
    }
}

// The chip previews the fill: the fill colour when filling is on and grey when it is off, as an
// ellipse or a rounded square to match the current shape kind.
void OptionsToolbar::drawShapeFillToggle(GraphicsContext& g, const Layout& l) {
    const Rect r = l.fillToggle.value_or(Rect());
    const Rect chip = host_.configuration().isTeachingPen ? centeredSquare(r, 9) : r.insetBy(4, 4);
    if (chip.isNull()) return;
    g.setFillColor(settings_.currentStyle.fillEnabled ? settings_.currentStyle.fillColor : draw::kSystemGray);
    if (settings_.currentShapeKind == CaptureAnnotationKind::ellipse) {
        g.fillEllipse(chip);
    } else {
        g.fillPath(Path::roundedRect(chip, 2, 2));
    }
}

// The accent follows currentShapeKind, so neither outline is highlighted while the kind is
// something else. The teaching pen gets smaller outlines with square corners and no corner mark.
void OptionsToolbar::drawShapeModeButtons(GraphicsContext& g, const Layout& l) {
    const bool pen = host_.configuration().isTeachingPen;
    if (l.rectangleMode) {
        const Rect r = *l.rectangleMode;
        const double side = pen ? 9 : 13, radius = pen ? 0 : 1.5;
        g.setStrokeColor(settings_.currentShapeKind == CaptureAnnotationKind::rectangle ? draw::kAccent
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
        g.setStrokeColor(settings_.currentShapeKind == CaptureAnnotationKind::ellipse ? draw::kAccent
                                                                                      : draw::kLabel);
        g.setLineWidth(1.6);
        g.strokeEllipse(centeredSquare(*l.ellipseMode, pen ? 9 : 13));
    }
}

// The two pickers are drawn as a pair or not at all. The boolean marks the end of the arrow, which
// is true for the second one.
void OptionsToolbar::drawArrowTypeControls(GraphicsContext& g, const Layout& l) {
    if (!l.startArrowType || !l.endArrowType) return;
    drawArrowTypePicker(g, settings_.startArrowType, false, *l.startArrowType);
    drawArrowTypePicker(g, settings_.endArrowType, true, *l.endArrowType);
}

// An empty rectangle means the control is not drawn. The sample stops 22 points before the right
// edge to leave room for the triangle: in a field from 0 to 80 the line runs from 10 to 58 and the
// triangle from 64 to 71.
void OptionsToolbar::drawStrokeStyleControl(GraphicsContext& g, const Layout& l) {
    const Rect r = l.strokeStyle;
    if (r.isEmpty()) return;
    draw::drawOptionsFieldBox(g, r);
    draw::drawStrokePatternSample(g, settings_.currentStyle.strokePattern, {r.minX() + 10, r.midY()},
                                  {r.maxX() - 22, r.midY()}, draw::kLabel);
    draw::drawDisclosureTriangle(g, Rect(r.maxX() - 16, r.midY() - 3, 7, 5));
}

// One test decides both mode icons, so exactly one of the two modes is marked as chosen; any mode
// other than rectangle counts as point mode. Clearing everything is an action without a state and
// passes false there.
void OptionsToolbar::drawEraserModeButtons(GraphicsContext& g, const Layout& l) {
    const bool isRectangleMode = settings_.eraserMode == OverlayEraserMode::rectangle;
    if (l.eraserPointMode)
        host_.mainToolbar().drawIcon(g, "toolbar-eraser", true, !isRectangleMode, *l.eraserPointMode);
    if (l.eraserRectangleMode)
        host_.mainToolbar().drawIcon(g, "toolbar-screenshot", true, isRectangleMode, *l.eraserRectangleMode);
    if (l.eraserClearAll) host_.mainToolbar().drawIcon(g, "toolbar-trash", true, false, *l.eraserClearAll);
}

void OptionsToolbar::drawMosaicOptions(GraphicsContext& g, const Rect& frame, const Layout& l) {
    static constexpr double sizes[] = {15, 25, 35};
    for (size_t i = 0; i < l.strokeWidths.size() && i < 3; ++i) {
        const double v = sizes[i];
        // Both the kind and the width must match, so no dot is highlighted while the mosaic
        // rectangle is in use, even if the stored width equals one of the sizes.
        const bool selected = settings_.currentShapeKind == CaptureAnnotationKind::mosaicStroke &&
                              settings_.currentStyle.strokeWidth == v;
        g.setFillColor(selected ? draw::kAccent : draw::kLabel);
        // The dots hint at the size without being to scale: 15, 25 and 35 are drawn with diameters
        // 5, 8 and 11.
        g.fillEllipse(centeredSquare(l.strokeWidths[i], v < 20 ? 5 : v < 35 ? 8 : 11));
    }
    drawMosaicRectangleIcon(g, settings_.currentShapeKind == CaptureAnnotationKind::mosaicRectangle,
                            l.rectangleMode.value_or(Rect()));
    const bool pen = host_.configuration().isTeachingPen;
    // The vertical layout has no fields of its own for these controls: its fill toggle rectangle
    // holds the type icon, and its stroke style rectangle holds the slider further down. The
    // horizontal bar derives both from its frame.
    const Rect typeIcon =
        pen ? l.fillToggle.value_or(Rect()) : SelectionToolbarState::mosaicTypeToggleRect(frame);
    const int value = settings_.mosaicRedactionStrength();
    if (!typeIcon.isEmpty()) {
        if (settings_.mosaicRedactionType == CaptureMosaicRedactionType::pixelMosaic) {
            draw::drawPixelMosaicTypeIcon(g, value, typeIcon.insetBy(2, 2));
        } else {
            draw::drawBlurTypeIcon(g, value, typeIcon.insetBy(2, 2));
        }
    }
    drawMosaicValueSlider(g, pen ? l.strokeStyle : SelectionToolbarState::mosaicValueSliderRect(frame));
}

// Tries the tinted icon first and falls back to a filled square of 15 points, so the button stays
// visible and still shows its highlight without the image.
void OptionsToolbar::drawMosaicRectangleIcon(GraphicsContext& g, bool highlighted, const Rect& rect) {
    if (rect.isEmpty()) return;
    const Color tint = highlighted ? draw::kAccent : Color::black();
    if (draw::drawIcon(g, "square_masaike", tint, rect)) return;
    g.setFillColor(highlighted ? draw::kAccent : draw::kLabel);
    g.fillPath(Path::roundedRect(centeredSquare(rect, 15), 1.5, 1.5));
}

void OptionsToolbar::drawMosaicValueSlider(GraphicsContext& g, const Rect& r) {
    if (r.isEmpty()) return;
    const int v = settings_.mosaicRedactionStrength();
    const Rect track = SelectionToolbarState::mosaicValueSliderTrackRect(r);
    const Rect valueArea = SelectionToolbarState::mosaicValueTextRect(r);
    // Maps strengths 5 to 20 onto 0 to 1, and values outside are held at the ends so the knob
    // stays on the track. Strength 11 gives 6 / 15 = 0.4, which is 24 points along a track 60
    // wide. The divisor is a floating-point number because an integer division would leave only
    // whole steps.
    const double t = std::clamp((v - 5) / 15.0, 0.0, 1.0);
    const double knob = track.minX() + t * track.width();
    g.setFillColor(draw::kSeparator.withAlpha(0.8));
    g.fillPath(Path::roundedRect(track, 2, 2));
    g.setFillColor(draw::kAccent);
    g.fillPath(
        Path::roundedRect(Rect(track.minX(), track.minY(), std::max(knob - track.minX(), 0.0), 4), 2, 2));
    // Centred on the knob position, so at either end of the track half of its 12 points hangs over
    // the edge.
    const Path knobPath = Path::roundedRect(Rect(knob - 6, r.midY() - 7, 12, 14), 2, 2);
    g.setFillColor(draw::kControlBackground);
    g.fillPath(knobPath);
    g.setStrokeColor(draw::kAccent);
    g.setLineWidth(1.6);
    g.strokePath(knobPath);
    const auto attributes = draw::textAttributes(11, platform::SystemFontWeight::medium, true, draw::kLabel);
    // While digits are typed the number shows them, underlined in the accent colour.
    const auto& typed = settings_.mosaicValueEditingText;
    // An empty string still counts as typing: the number disappears while the underline stays, so
    // the old strength is not shown as if it had been entered.
    const std::string text = typed ? *typed : std::to_string(v);
    const double w = draw::textWidth(text, attributes);
    draw::drawText(g, text, attributes, Point(valueArea.midX() - w / 2, valueArea.minY() + 4));
    if (typed) {
        g.setFillColor(draw::kAccent);
        g.fillRect(Rect(valueArea.minX() + 2, valueArea.minY() + 2, valueArea.width() - 4, 1.5));
    }
}

void OptionsToolbar::drawTextOptions(GraphicsContext& g, const Layout& l) {
    // The font list is prepared once the bar is on screen, so that the first opening of the
    // list does not wait for every family's label to be measured and its faces to load.
    if (!textFontMenuCache_ && !isFontMenuWarmUpScheduled_) {
        // Set before the timer fires, so repaints that come before the cache is filled do not
        // queue the same work again.
        isFontMenuWarmUpScheduled_ = true;
        // The timer can fire after the toolbar is gone. The weak pointer then fails to lock and
        // the callback does nothing, where a captured this would dangle.
        std::weak_ptr<OptionsToolbar*> weak = lifetime_;
        // A zero timeout runs once control is back in the event loop, so the current paint is
        // finished before the font work starts.
        QTimer::singleShot(0, [weak] {
            if (auto alive = weak.lock()) (*alive)->prepareFontList();
        });
    }
    drawTextStyleToggle(g, "bold", settings_.currentStyle.textBold, l.textBold);
    drawTextStyleToggle(g, "italic", settings_.currentStyle.textItalic, l.textItalic);
    const std::string family = SelectionToolbarState::displayName(currentTextFontFamily(), host_.language());
    draw::drawOptionsDropdownField(g, family, false, l.textFont);
    // Rounded for display only, with halves going away from zero: a stored size of 13.5 reads 14
    // and stays 13.5 in the style.
    draw::drawOptionsDropdownField(g, std::to_string(std::lround(settings_.currentStyle.textSize)), true,
                                   l.textSize);
}

void OptionsToolbar::drawTextStyleToggle(GraphicsContext& g, std::string_view imageName, bool isOn,
                                         const Rect& rect) {
    if (rect.isEmpty()) return;
    const Rect icon = centeredSquare(rect, host_.configuration().isTeachingPen ? 13 : 20);
    draw::drawIcon(g, imageName, isOn ? draw::kAccent : draw::kLabel, icon);
}

// The size field shows textSize, the same style value that the text tool's field shows, so the two
// bars display one shared number.
void OptionsToolbar::drawNumberOptions(GraphicsContext& g, const Layout& l) {
    drawNumberTypeField(g, l.numberMarkType);
    draw::drawOptionsDropdownField(g, std::to_string(std::lround(settings_.currentStyle.textSize)), true,
                                   l.numberSize);
}

void OptionsToolbar::drawNumberTypeField(GraphicsContext& g, const Rect& r) {
    if (r.isEmpty()) return;
    draw::drawOptionsFieldBox(g, r);
    // A box of 14 points for all three marks. The disc behind the digit is inset by 1.5 and so
    // comes out 11 across, while the other marks use the full box height as their font size.
    const Rect glyph(r.minX() + 8, r.midY() - 7, 14, 14);
    if (settings_.numberMarkType == CaptureNumberMarkType::number) {
        g.setFillColor(draw::kLabel);
        g.fillEllipse(glyph.insetBy(1.5, 1.5));
        draw::drawTextCentered(g, "1",
                               draw::textAttributes(9, platform::SystemFontWeight::semibold, true,
                                                    draw::contrastingTextColor(draw::kLabel)),
                               glyph);
    } else {
        // Any type that is neither number nor check is drawn as a cross, so a newly added type
        // would need its own case here.
        const char* text = settings_.numberMarkType == CaptureNumberMarkType::check ? "✓" : "×";
        draw::drawTextCentered(
            g, text,
            draw::textAttributes(glyph.height(), platform::SystemFontWeight::bold, false, draw::kLabel),
            glyph);
    }
    draw::drawDisclosureTriangle(g, Rect(r.maxX() - 14, r.midY() - 3, 7, 5));
}

// Uses the rectangle and ellipse slots of the layout that the shape bar also uses, but takes the
// highlight from magnifierShape, so the choice here is independent of the current shape kind.
void OptionsToolbar::drawMagnifierShapeButtons(GraphicsContext& g, const Layout& l) {
    const double side = host_.configuration().isTeachingPen ? 12 : 13;
    g.setLineWidth(1.6);
    if (l.rectangleMode) {
        g.setStrokeColor(settings_.magnifierShape == CaptureMagnifierShape::rectangle ? draw::kAccent
                                                                                      : draw::kLabel);
        g.strokePath(Path::roundedRect(centeredSquare(*l.rectangleMode, side), 1.5, 1.5));
    }
    if (l.ellipseMode) {
        g.setStrokeColor(settings_.magnifierShape == CaptureMagnifierShape::circle ? draw::kAccent
                                                                                   : draw::kLabel);
        g.strokeEllipse(centeredSquare(*l.ellipseMode, side));
    }
}

}  // namespace tarnix
