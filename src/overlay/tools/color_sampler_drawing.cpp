// Drawing of the colour sampler's loupe beside the pointer: 9 x 9 enlarged pixels, the
// position, the value with a swatch, the copy hint or the copied notice, the switch line.

#include <QPainter>
#include <cmath>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/color_sampler_text.h"
#include "platform/drawing/text_layout.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::SystemFontWeight;
namespace cs = color_sampler;

namespace {

// The pixel grid takes this much from the top of the loupe, and the dark text panel takes the
// remaining height.
constexpr double kGridHeight = 96;
constexpr Color kSystemGreen{52.0 / 255, 199.0 / 255, 89.0 / 255, 1};

// A one-line text with one part set in a second font, measured and drawn as three runs.
struct MixedText {
    // The runs are kept in reading order and draw() places them left to right.
    std::vector<platform::TextLayout> runs;
    Size size() const {
        Size s;
        // Widths add up and the tallest run sets the height: runs of 40 x 15 and 30 x 16 measure
        // 70 x 16.
        for (const auto& run : runs) {
            s.width += run.usedRect().width();
            s.height = std::max(s.height, run.usedRect().height());
        }
        return s;
    }
    // Draws with the text's top-left corner at (x, top).
    void draw(GraphicsContext& g, double x, double top) const {
        const double height = size().height;
        for (const auto& run : runs) {
            const double w = run.usedRect().width();
            const double runTop = top - (height - run.usedRect().height()) / 2;
            g.drawUpright(Point(x, runTop), [&](QPainter& painter) { run.draw(painter, 0, 0); });
            x += w;
        }
    }
};

MixedText mixedText(const std::string& text, const std::string& boldPart,
                    const platform::TextAttributes& plain, const platform::TextAttributes& bold = {}) {
    MixedText result;
    // Only the first occurrence is set in the second font. An empty part must be ruled out
    // beforehand, because searching for an empty string succeeds at position 0 and would add an
    // empty run. With no match the text stays one plain run.
    const size_t at = boldPart.empty() ? std::string::npos : text.find(boldPart);
    if (at == std::string::npos) {
        result.runs.emplace_back(text, plain);
        return result;
    }
    // The plain runs before and after are added when they hold text, so a bold part at either end
    // of the line leaves no empty run.
    if (at > 0) result.runs.emplace_back(text.substr(0, at), plain);
    result.runs.emplace_back(boldPart, bold);
    if (at + boldPart.size() < text.size())
        result.runs.emplace_back(text.substr(at + boldPart.size()), plain);
    return result;
}

}  // namespace

void SelectionOverlayView::drawColorSamplerLoupe(GraphicsContext& g) {
    if (scrollCaptureOverlayState_.isActive() || activeTool_.isWatermark() || !sampledPointerPoint_ ||
        !sampledColor_)
        return;
    const Point p = *sampledPointerPoint_;
    if (!lockedSelectionRect_) return;
    const Rect sel = lockedSelectionRect_->standardized();
    // Points exactly on the edge of the selection still count as inside.
    if (p.x < sel.minX() || p.x > sel.maxX() || p.y < sel.minY() || p.y > sel.maxY()) return;
    // With the sampler active, the toolbar area hides the loupe. With another tool, the loupe
    // shows as long as that tool does not draw and no annotation exists.
    if (activeTool_.isColorSampler()) {
        if (isPointInToolbarArea(p)) return;
    } else if (activeTool_.isDrawing() || !annotations_.empty()) {
        return;
    }
    const Rect frame = *colorSamplerLoupeFrame();
    // The frame is grown by 8 pt before the test, so a dirty area just beside it still causes a
    // redraw. With no dirty rectangle set, the loupe is drawn unconditionally.
    if (currentDrawingDirtyRect_ && !currentDrawingDirtyRect_->intersects(frame.insetBy(-8, -8))) return;
    drawColorSamplerLoupeContents(g, *sampledColor_, frame, p);
}

void SelectionOverlayView::drawColorSamplerLoupeContents(GraphicsContext& g, const Color& color,
                                                         const Rect& L, Point p) {
    const bool english = settings_.language == AppLanguage::english;
    g.saveGState();
    const Path outline = Path::roundedRect(L, 10, 10);
    g.setFillColor(Color::white());
    g.fillPath(outline);
    g.setStrokeColor(cs::calibratedWhite(0.72));
    g.setLineWidth(1);
    g.strokePath(outline);
    // The clip to the rounded outline is meant for the grid alone, so it has its own saved state
    // and ends before the panel is drawn.
    g.saveGState();
    g.clipToPath(outline);
    // The y axis points up, so the strip measured down from maxY is the top of the loupe.
    drawColorSamplerPixelGrid(g, Rect(L.minX(), L.maxY() - kGridHeight, L.width(), kGridHeight), p);
    g.restoreGState();

    const Rect P(L.minX(), L.minY(), L.width(), L.height() - kGridHeight);
    g.setFillColor(cs::calibratedWhite(0.33, 0.98));
    g.fillRect(P);

    const platform::TextLayout position(cs::coordinateText(p, bounds().height()),
                                        cs::labelAttributes(12, SystemFontWeight::medium, Color::white()));
    const double pw = position.usedRect().width();
    cs::drawLabelText(g, position, Rect(P.midX() - pw / 2, P.maxY() - 23, pw, 16));

    const platform::TextLayout value(cs::valueText(color, colorSamplerCopyMode_),
                                     cs::labelAttributes(13, SystemFontWeight::semibold, Color::white()));
    const double tw = value.usedRect().width();
    // Swatch and value are centred as one unit, where 25 is the 18 pt swatch plus the 7 pt gap.
    // With a text 75 wide and the middle at 100, the swatch starts at 50 and the text runs from 75
    // to 150.
    const Rect S(P.midX() - (25 + tw) / 2, P.minY() + 47, 18, 18);
    const Path swatch = Path::roundedRect(S, 3, 3);
    g.setFillColor(color);
    g.fillPath(swatch);
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.2);
    g.strokePath(swatch);
    cs::drawLabelText(g, value, Rect(S.maxX() + 7, P.minY() + 48, tw, 18));

    const cs::LoupeTexts texts = cs::loupeTexts(english, colorSamplerCopyMode_);
    // A line that a wider fallback font would push past the panel is set smaller until it fits.
    const auto fitted = [&](auto make, double maxWidth) {
        // Each try lays the line out again half a point smaller, down to 8. That is the floor: a
        // line still too wide at 8 is used as it is.
        double size = 12;
        MixedText line = make(size);
        while (line.size().width > maxWidth && size > 8) line = make(size -= 0.5);
        return line;
    };
    const bool copied = isColorSamplerCopyNoticeShown();
    // The copied notice takes the place of the hint and passes no bold part, so it becomes a
    // single green run.
    const MixedText hint = fitted(
        [&](double z) {
            return copied ? mixedText(texts.copied, "",
                                      cs::labelAttributes(z, SystemFontWeight::medium, kSystemGreen))
                          : mixedText(texts.hint, texts.hintBoldPart,
                                      cs::labelAttributes(z, SystemFontWeight::medium, Color::white()),
                                      cs::labelAttributes(z, SystemFontWeight::bold, Color::white()));
        },
        L.width() - 24);
    const Size hs = hint.size();
    // This is the bottom edge of the hint, 7 pt below the swatch but at least 16 above the panel's
    // bottom. A hint 15 high lands at 47 - 15 - 7 = 25; one 30 high would land at 10 and is raised
    // to 16. The height is added when drawing because draw() expects the top.
    const double hintY = std::max(P.minY() + 16, S.minY() - hs.height - 7);
    hint.draw(g, P.midX() - hs.width / 2, hintY + hs.height);

    const MixedText switchLine = fitted(
        [&](double z) {
            return mixedText(texts.switchLine, texts.switchBoldPart,
                             cs::labelAttributes(z, SystemFontWeight::regular, Color::white()),
                             cs::labelAttributes(z, SystemFontWeight::semibold, Color::white()));
        },
        L.width() - 20);
    const Size ss = switchLine.size();
    const double switchY = std::max(P.minY() + 4, hintY - ss.height - 6);
    switchLine.draw(g, P.midX() - ss.width / 2, switchY + ss.height);
    g.restoreGState();
}

std::optional<SelectionOverlayView::ColorSamplerPixelSource>
SelectionOverlayView::colorSamplerGridPixelSource() {
    // The patch around the pointer comes first, but just for the sampler tool; when there is none,
    // the search goes on to the sources below.
    if (activeTool_.isColorSampler() && sampledPointerPoint_) {
        if (auto patch = colorSamplerPatchSource(*sampledPointerPoint_)) return patch;
    }
    // Before the plain background: the redactions the user sees, never the pixels they hide.
    if (auto redacted = colorSamplerRedactionSource()) return redacted;
    // The image prepared for sampling is preferred and the plain background stands in for it. If
    // the chosen one is missing or null there is no source, and the caller decides what each cell
    // shows.
    const auto& bitmap = backgroundSamplingImage_ ? backgroundSamplingImage_ : backgroundImage_;
    if (bitmap && !bitmap->isNull())
        return ColorSamplerPixelSource{backgroundSamplingImageSize_, *bitmap, {}};
    return std::nullopt;
}

void SelectionOverlayView::drawColorSamplerPixelGrid(GraphicsContext& g, const Rect& area, Point p) {
    // Square cells, so that a magnified pixel keeps its shape; white beside the grid.
    g.setFillColor(Color::white());
    g.fillRect(area);
    const Rect G = cs::squareGridRect(area);
    const double cw = G.width() / 9, ch = G.height() / 9;
    const auto source = colorSamplerGridPixelSource();
    const Size s = resolvedMagnifierPixelStep();
    for (int j = 0; j < 9; ++j) {
        for (int i = 0; i < 9; ++i) {
            // The cell with i = 4 and j = 4 samples the pointer's own position. Row 0 is the
            // lowest both in the picture and in the sampling: with a step of 0.5, i = 0 and j = 8
            // samples 2 left of and 2 above the pointer and fills the top left cell.
            const Point q(p.x + (i - 4) * s.width, p.y - (4 - j) * s.height);
            std::optional<Color> color;
            // With the sampler active, a marker's colour goes before the source. Direct sampling
            // is tried when there is no source at all, so a point the source has no colour for is
            // left white.
            if (activeTool_.isColorSampler()) color = markerColorOverDarkBackground(q);
            if (!color && source) color = sampledColor(*source, q);
            if (!color && !source && activeTool_.isColorSampler()) color = sampleColor(q);
            if (!color) continue;
            g.setFillColor(*color);
            g.fillRect(Rect(G.minX() + i * cw, G.minY() + j * ch, cw, ch));
        }
    }
    g.setStrokeColor(cs::calibratedWhite(0.78));
    g.setLineWidth(0.8);
    Path lines;
    // Nine cells need ten lines each way, hence the inclusive bound. They are gathered in one path
    // and stroked together.
    for (int k = 0; k <= 9; ++k) {
        lines.moveTo({G.minX() + k * cw, G.minY()});
        lines.lineTo({G.minX() + k * cw, G.maxY()});
        lines.moveTo({G.minX(), G.minY() + k * ch});
        lines.lineTo({G.maxX(), G.minY() + k * ch});
    }
    g.strokePath(lines);
    // The middle cell is framed last, so that its outline lies over the grid lines.
    g.setStrokeColor(Color::black());
    g.setLineWidth(1.6);
    g.strokeRect(Rect(G.midX() - cw / 2, G.midY() - ch / 2, cw, ch));
}

}  // namespace tarnix
