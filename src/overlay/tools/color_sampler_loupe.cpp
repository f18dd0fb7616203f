// The colour sampler's loupe: following the pointer, the copy key with its timed notice and
// Shift's switch of the text form, and its drawing beside the pointer: 9 x 9 enlarged pixels,
// the position, the value with a swatch, the copy hint or the copied notice, the switch line.

#include "overlay/tools/color_sampler_loupe.h"

#include <QPainter>
#include <cmath>

#include "overlay/core/overlay_performance_diagnostics.h"
#include "overlay/tools/color_sampler_text.h"
#include "platform/core/system_log.h"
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

// Turns a pointer position into a magnifier panel with a value that can be copied. follow() stores
// the sampled point and colour as a pair, clear() drops both, and drawing and copying read them.
// The panel's frame is not stored but worked out from the point, so the old frame has to be read
// before the point changes. Copying sets a deadline and starts a one-shot timer: the deadline
// decides what is drawn, and the timer brings the redraw that removes the notice. All distances
// have y pointing up, so the top of a rectangle is its maxY.
constexpr double kGridHeight = 96;
// Sets both the deadline and the timer's interval (1200 ms), which have to agree.
constexpr double kCopyNoticeSeconds = 1.2;
constexpr Color kSystemGreen{52.0 / 255, 199.0 / 255, 89.0 / 255, 1};

// A one-line text with one part set in a second font, measured and drawn as three runs.
struct MixedText {
    std::vector<platform::TextLayout> runs;
    Size size() const {
        Size s;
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
            // A run lower than the tallest is centred on it: with heights 16 and 14 it starts 1
            // point further down, which is a smaller y here.
            const double runTop = top - (height - run.usedRect().height()) / 2;
            g.drawUpright(Point(x, runTop), [&](QPainter& painter) { run.draw(painter, 0, 0); });
            x += w;
        }
    }
};

// Splits at the first occurrence of boldPart: "Press C now" with "C" gives the runs "Press ", "C"
// and " now". An empty or absent boldPart gives one plain run, and empty pieces before or after
// the bold part are left out.
MixedText mixedText(const std::string& text, const std::string& boldPart,
                    const platform::TextAttributes& plain, const platform::TextAttributes& bold = {}) {
    MixedText result;
    const size_t at = boldPart.empty() ? std::string::npos : text.find(boldPart);
    if (at == std::string::npos) {
        result.runs.emplace_back(text, plain);
        return result;
    }
    if (at > 0) result.runs.emplace_back(text.substr(0, at), plain);
    result.runs.emplace_back(boldPart, bold);
    if (at + boldPart.size() < text.size())
        result.runs.emplace_back(text.substr(at + boldPart.size()), plain);
    return result;
}

}  // namespace

// The timeout handler captures this, so the timer must not survive the loupe.
ColorSamplerLoupe::~ColorSamplerLoupe() {
    stopCopyNoticeTimer();
}

// Sampling.

void ColorSamplerLoupe::follow(Point p) {
    const ActiveTool& tool = host_.activeSamplingTool();
    if (host_.isScrollCaptureRunning() || tool.isWatermark()) return clear();
    std::optional<Color> color;
    const bool inside = cs::isInsideSelectionInclusive(host_.lockedSelection(), p);
    if (tool.isColorSampler()) {
        // With the eyedropper on, a point over a toolbar leaves the colour empty, and the loupe
        // goes away below.
        if (inside && !host_.isOnToolbars(p)) color = pixels_.sampleColor(p);
    } else if (!tool.isEraser() && host_.allowsPassiveSampling() && !tool.isDrawing() &&
               !host_.hasAnnotations() && inside) {
        // Annotations rule out this branch, so reading the background alone is enough and no patch
        // is rendered.
        color = pixels_.backgroundColor(p);
    }
    if (!color) return clear();
    // Taken before the point changes, since frame() would then give the new place and the old
    // panel would stay on screen.
    const std::optional<Rect> before = frame();
    sampledPointerPoint_ = p;
    sampledColor_ = color;
    // A negative inset grows the rectangle by 8 points on each side, which takes in the outline's
    // stroke. draw() tests the dirty rectangle with the same margin.
    if (before) host_.redisplayRect(before->insetBy(-8, -8));
    // frame() has a value here because the point was set just above.
    host_.redisplayRect(frame()->insetBy(-8, -8));
}

void ColorSamplerLoupe::clear() {
    // Read first: once the point is reset there is no frame left to redraw.
    const std::optional<Rect> before = frame();
    sampledPointerPoint_.reset();
    sampledColor_.reset();
    if (before) host_.redisplayRect(before->insetBy(-8, -8));
}

std::optional<Rect> ColorSamplerLoupe::frame() const {
    if (!sampledPointerPoint_) return std::nullopt;
    return cs::loupeFrame(*sampledPointerPoint_, host_.screenBounds());
}

std::optional<Rect> ColorSamplerLoupe::shownArea() const {
    const std::optional<Rect> selection = host_.lockedSelection();
    if (!selection || !sampledPointerPoint_ || !sampledColor_) return std::nullopt;
    const Rect sel = selection->standardized();
    const Point p = *sampledPointerPoint_;
    const std::optional<Rect> loupe = frame();
    // Points on the edges count as inside, as they do in draw(), so this area and the drawing
    // agree on when the loupe shows.
    if (loupe && p.x >= sel.minX() && p.x <= sel.maxX() && p.y >= sel.minY() && p.y <= sel.maxY())
        return loupe->insetBy(-8, -8);
    return std::nullopt;
}

// The copy key.

bool ColorSamplerLoupe::copySampledColor() {
    std::optional<Color> color = sampledColor_;
    if (!color && sampledPointerPoint_)
        color = host_.activeSamplingTool().isColorSampler() ? pixels_.sampleColor(*sampledPointerPoint_)
                                                            : pixels_.backgroundColor(*sampledPointerPoint_);
    // With no colour the pasteboard and a running notice stay untouched.
    if (!color) return false;
    sampledColor_ = color;
    const auto& bitmap = pixels_.samplingBitmap();
    if (sampledPointerPoint_ && bitmap && !bitmap->isNull()) {
        const auto pixel = pixels_.bitmapPixelCoordinate(*sampledPointerPoint_, *bitmap);
        platform::systemLog("tarnix color sampler " +
                            cs::colorSamplerLogText(pixel.x, pixel.y, *bitmap, *color));
    }
    // Made on the first copy, so a pasteboard set before then is used instead of the platform's.
    if (!pasteboard_) pasteboard_ = platform::makePasteboard();
    // The same call with the same form fills the panel's value line, so the copied text is the one
    // shown.
    pasteboard_->writeText(cs::valueText(*color, copyMode_));
    startCopyFeedback();
    return true;
}

void ColorSamplerLoupe::startCopyFeedback() {
    // A second copy restarts the notice: copies at 0 s and 0.8 s keep it up until 2.0 s. Without
    // the stop the first timer could end it early.
    if (copySuccessTimer_) copySuccessTimer_->stop();
    // Set before the redraw is requested, so that the redraw finds the notice on.
    copySuccessUntil_ = uptimeSeconds() + kCopyNoticeSeconds;
    host_.redisplay();
    copySuccessTimer_ = std::make_unique<QTimer>();
    copySuccessTimer_->setSingleShot(true);
    copySuccessTimer_->setInterval(int(kCopyNoticeSeconds * 1000));
    // The timer goes with the loupe, so the loupe outlives every timeout.
    QObject::connect(copySuccessTimer_.get(), &QTimer::timeout, [this] {
        // Cleared by hand and not left to the clock, because a default QTimer is coarse and may
        // fire slightly early; the redraw below would then still show the notice.
        copySuccessUntil_.reset();
        // Deleting the timer inside its own signal is left to the event loop.
        copySuccessTimer_.release()->deleteLater();
        host_.redisplay();
    });
    copySuccessTimer_->start();
}

bool ColorSamplerLoupe::isCopyNoticeShown() const {
    // The clock is checked as well, so the notice also ends when its timer was stopped and the
    // deadline was left in place.
    return copySuccessUntil_ && uptimeSeconds() < *copySuccessUntil_;
}

// Leaves the deadline alone and can be called repeatedly; after a timeout the pointer is already
// null.
void ColorSamplerLoupe::stopCopyNoticeTimer() {
    if (!copySuccessTimer_) return;
    copySuccessTimer_->stop();
    copySuccessTimer_.reset();
}

// Dropping the deadline hides the notice from the next drawing on. No redraw is requested here, so
// that is up to the caller.
void ColorSamplerLoupe::endCopyNotice() {
    stopCopyNoticeTimer();
    copySuccessUntil_.reset();
}

void ColorSamplerLoupe::toggleCopyMode() {
    if (!sampledColor_ && !sampledPointerPoint_) return;
    // clear() does not reset the form, so the choice holds for the next sampled colour.
    copyMode_ = copyMode_ == CopyMode::hex ? CopyMode::rgb : CopyMode::hex;
    host_.redisplay();
}

// Drawing.

void ColorSamplerLoupe::draw(GraphicsContext& g, const std::optional<Rect>& dirtyRect) {
    const ActiveTool& tool = host_.activeSamplingTool();
    // Most of follow()'s conditions are tested again, since the tool, the selection or the
    // annotations may have changed since the pointer last moved.
    if (host_.isScrollCaptureRunning() || tool.isWatermark() || !sampledPointerPoint_ || !sampledColor_)
        return;
    const Point p = *sampledPointerPoint_;
    const std::optional<Rect> selection = host_.lockedSelection();
    if (!selection) return;
    const Rect sel = selection->standardized();
    if (p.x < sel.minX() || p.x > sel.maxX() || p.y < sel.minY() || p.y > sel.maxY()) return;
    if (tool.isColorSampler()) {
        if (host_.isOnToolbars(p)) return;
    } else if (tool.isDrawing() || host_.hasAnnotations()) {
        return;
    }
    // The point was checked above, so the frame exists.
    const Rect loupe = *frame();
    if (dirtyRect && !dirtyRect->intersects(loupe.insetBy(-8, -8))) return;
    drawContents(g, *sampledColor_, loupe, p);
}

void ColorSamplerLoupe::drawContents(GraphicsContext& g, const Color& color, const Rect& L, Point p) {
    const bool english = host_.isEnglish();
    g.saveGState();
    const Path outline = Path::roundedRect(L, 10, 10);
    g.setFillColor(Color::white());
    g.fillPath(outline);
    g.setStrokeColor(cs::calibratedWhite(0.72));
    g.setLineWidth(1);
    g.strokePath(outline);
    // This inner save limits the clip to the pixel grid; the panel and its texts are drawn after
    // it is lifted.
    g.saveGState();
    g.clipToPath(outline);
    // The grid takes the top 96 points: a loupe from y 100 to 300 has its grid at 204 to 300 and
    // the text panel at 100 to 204.
    drawPixelGrid(g, Rect(L.minX(), L.maxY() - kGridHeight, L.width(), kGridHeight), p);
    g.restoreGState();

    const Rect P(L.minX(), L.minY(), L.width(), L.height() - kGridHeight);
    g.setFillColor(cs::calibratedWhite(0.33, 0.98));
    g.fillRect(P);

    const platform::TextLayout position(cs::coordinateText(p, host_.viewBounds().height()),
                                        cs::labelAttributes(12, SystemFontWeight::medium, Color::white()));
    const double pw = position.usedRect().width();
    cs::drawLabelText(g, position, Rect(P.midX() - pw / 2, P.maxY() - 23, pw, 16));

    const platform::TextLayout value(cs::valueText(color, copyMode_),
                                     cs::labelAttributes(13, SystemFontWeight::semibold, Color::white()));
    const double tw = value.usedRect().width();
    // The 25 is the 18-point swatch plus the 7-point gap before the value, so the pair is centred
    // as one: a value 60 wide makes 85, starting 42.5 left of the middle.
    const Rect S(P.midX() - (25 + tw) / 2, P.minY() + 47, 18, 18);
    const Path swatch = Path::roundedRect(S, 3, 3);
    g.setFillColor(color);
    g.fillPath(swatch);
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.2);
    g.strokePath(swatch);
    cs::drawLabelText(g, value, Rect(S.maxX() + 7, P.minY() + 48, tw, 18));

    const cs::LoupeTexts texts = cs::loupeTexts(english, copyMode_);
    // A line that a wider fallback font would push past the panel is set smaller until it fits.
    const auto fitted = [&](auto make, double maxWidth) {
        // Tries 12, 11.5 and so on, laying the text out again at each size. It stops at 8 even if
        // the line is still too wide, so the loop ends after nine layouts at the latest.
        double size = 12;
        MixedText line = make(size);
        while (line.size().width > maxWidth && size > 8) line = make(size -= 0.5);
        return line;
    };
    // Read once, so that the fitting cannot change from notice to hint halfway if the deadline
    // passes meanwhile.
    const bool copied = isCopyNoticeShown();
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
    // This is the hint's bottom edge, 7 points below the swatch but at least 16 above the panel's
    // bottom. A hint 15 high lands at 47 - 15 - 7 = 25.
    const double hintY = std::max(P.minY() + 16, S.minY() - hs.height - 7);
    // draw() takes the top edge, hence the added height.
    hint.draw(g, P.midX() - hs.width / 2, hintY + hs.height);

    const MixedText switchLine = fitted(
        [&](double z) {
            return mixedText(texts.switchLine, texts.switchBoldPart,
                             cs::labelAttributes(z, SystemFontWeight::regular, Color::white()),
                             cs::labelAttributes(z, SystemFontWeight::semibold, Color::white()));
        },
        L.width() - 20);
    const Size ss = switchLine.size();
    // Placed 6 points under the hint, with a floor of 4 that keeps a taller line inside the panel:
    // with the hint at 25, a height of 18 would give 1 and is raised to 4.
    const double switchY = std::max(P.minY() + 4, hintY - ss.height - 6);
    switchLine.draw(g, P.midX() - ss.width / 2, switchY + ss.height);
    g.restoreGState();
}

void ColorSamplerLoupe::drawPixelGrid(GraphicsContext& g, const Rect& area, Point p) {
    // Square cells, so that a magnified pixel keeps its shape; white beside the grid.
    g.setFillColor(Color::white());
    g.fillRect(area);
    const Rect G = cs::squareGridRect(area);
    const double cw = G.width() / 9, ch = G.height() / 9;
    const bool sampling = host_.activeSamplingTool().isColorSampler();
    // Fetched once for all 81 cells. Without the eyedropper no point is passed, so no patch is
    // rendered while the pointer merely moves.
    const auto source = pixels_.gridSource(sampling ? sampledPointerPoint_ : std::nullopt);
    const Size s = pixels_.resolvedMagnifierPixelStep();
    for (int j = 0; j < 9; ++j) {
        for (int i = 0; i < 9; ++i) {
            // Column 4 of row 4 is the pointer's own pixel. Row 0 lies four pixels below it and is
            // drawn at the grid's bottom, as y points up. With a step of 0.5, column 7 reads 1.5
            // points to the right.
            const Point q(p.x + (i - 4) * s.width, p.y - (4 - j) * s.height);
            std::optional<Color> color;
            // The highlighter comes first, as in sampleColor(), so the centre cell matches the
            // value shown.
            if (sampling) color = pixels_.markerColorOverDarkBackground(q);
            if (!color && source) color = pixels_.sampledColor(*source, q);
            // Only when there is no source at all; a source that gives no colour leaves the cell
            // empty.
            if (!color && !source && sampling) color = pixels_.sampleColor(q);
            // The cell keeps the white laid down before the loop.
            if (!color) continue;
            g.setFillColor(*color);
            g.fillRect(Rect(G.minX() + i * cw, G.minY() + j * ch, cw, ch));
        }
    }
    g.setStrokeColor(cs::calibratedWhite(0.78));
    g.setLineWidth(0.8);
    Path lines;
    // Nine cells need ten lines in each direction, so k runs to 9 inclusive.
    for (int k = 0; k <= 9; ++k) {
        lines.moveTo({G.minX() + k * cw, G.minY()});
        lines.lineTo({G.minX() + k * cw, G.maxY()});
        lines.moveTo({G.minX(), G.minY() + k * ch});
        lines.lineTo({G.maxX(), G.minY() + k * ch});
    }
    g.strokePath(lines);
    g.setStrokeColor(Color::black());
    g.setLineWidth(1.6);
    // Frames the centre cell, whose colour is the one sampled; drawn last so that the grid lines
    // do not cover it.
    g.strokeRect(Rect(G.midX() - cw / 2, G.midY() - ch / 2, cw, ch));
}

}  // namespace tarnix
