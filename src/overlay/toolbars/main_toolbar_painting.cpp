// Painting the main toolbar: the rounded panel, the drag grips, the group separators and one
// icon per button, coloured by its state (blue when active, dimmed when disabled).

#include <QPainter>
#include <cmath>

#include "overlay/core/toolbar_state/tool_styles.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/toolbar_icon_cache.h"
#include "platform/drawing/text_layout.h"

namespace tarnix {

using platform::Color;
using platform::GraphicsContext;
using platform::Path;
using platform::Rect;
namespace TS = SelectionToolbarState;
using B = MainToolbarButton;

namespace {

// The desktop's light appearance.
constexpr Color kLabelColor{0, 0, 0, 0.85};
constexpr Color kDisabledControlTextColor{0, 0, 0, 0.25};
// Opaque as a constant; drawContents lowers it to 0.9, so a little of the desktop shows through
// the panel.
constexpr Color kWindowBackgroundColor{0.925, 0.925, 0.925, 1};
constexpr Color kSeparatorColor{0, 0, 0, 0.1};
constexpr Color kTertiaryLabelColor{0, 0, 0, 0.26};

// Undo and redo have a picture for each state, while the other buttons use one picture and show
// their state by colour alone. The switch has no default, which lets the compiler warn when a new
// button lacks a picture.
const char* iconResource(B button, bool isEnabled) {
    switch (button) {
        case B::watermark:
            return "toolbar-water";
        case B::rectangle:
            return "toolbar-screenshot";
        case B::polyline:
            return "toolbar-arrow";
        case B::pen:
            return "toolbar-pencil-tool";
        case B::marker:
            return "toolbar-highlighter-tool";
        case B::eyedropper:
            return "toolbar-straw-ranging";
        case B::mosaic:
            return "toolbar-masaike2";
        case B::text:
            return "toolbar-text-tool";
        case B::number:
            return "toolbar-number-sequence";
        case B::magnifier:
            return "toolbar-zoom-in-tool";
        case B::eraser:
            return "toolbar-eraser";
        case B::undo:
            return isEnabled ? "toolbar-undo-enabled" : "toolbar-undo-disabled";
        case B::redo:
            return isEnabled ? "toolbar-redo-enabled" : "toolbar-redo-disabled";
        case B::cancel:
            return "toolbar-cancel-capture";
        case B::pin:
            return "toolbar-pin-to-screen";
        case B::save:
            return "toolbar-save-to-file";
        case B::copy:
            return "toolbar-copy-to-clipboard";
        case B::scroll:
            return "toolbar-scroll-screen2";
        case B::finishEditing:
            return "done";
        case B::clearAll:
            return "toolbar-trash";
    }
    return "";
}

Color iconColor(std::string_view name, bool isEnabled, bool isActive) {
    if (name == "toolbar-scroll-screen2") {
        // Active is tested before enabled here. During a scrolling capture this button is disabled
        // and active at once, and it must stay blue.
        if (isActive) return TS::systemBlueColor;
        return isEnabled ? Color::black() : kDisabledControlTextColor;
    }
    // For the other icons disabled wins: a tool that is still active when a scrolling capture
    // starts turns grey, not blue.
    if (!isEnabled) return kDisabledControlTextColor;
    return isActive ? TS::systemBlueColor : kLabelColor;
}

// Removes the prefix wherever it occurs, so "toolbar-undo-enabled" becomes "undo-enabled". The
// bare name is what the inset and the tinting rule are looked up by.
std::string withoutPrefix(std::string_view name) {
    std::string result(name);
    static constexpr std::string_view prefix = "toolbar-";
    for (size_t at; (at = result.find(prefix)) != std::string::npos;) result.erase(at, prefix.size());
    return result;
}

int pixels(double points, double scale) {
    // Rounds to the nearest device pixel but gives at least 1, so a tiny rectangle never asks for
    // an empty picture: 20 points at scale 1.5 give 30, and 0.3 points at scale 1 give 1.
    return std::max(1, static_cast<int>(std::lround(points * scale)));
}

}  // namespace

// The false result lets the caller paint something in place of a missing picture, as drawContents
// does with its tick.
bool MainToolbar::drawTintedImage(GraphicsContext& g, std::string_view name, const Color& color,
                                  const Rect& rect) {
    const double scale = g.deviceScale();
    const QImage* image =
        iconCache_.image({name}, pixels(rect.width(), scale), pixels(rect.height(), scale), color);
    if (image == nullptr) return false;
    g.drawImage(*image, rect);
    return true;
}

void MainToolbar::drawIcon(GraphicsContext& g, std::string_view name, bool isEnabled, bool isActive,
                           const Rect& rect) {
    const std::string bare = withoutPrefix(name);
    const double inset = TS::toolbarIconInset(bare);
    const bool tinted = TS::usesTemplateRendering(bare, isActive);
    // The picture is requested at the size left after the inset, so it is drawn without rescaling
    // beyond the pixel rounding: a 28-point cell with an inset of 4 asks for 20 points, or 40
    // pixels at scale 2.
    const Rect r = rect.insetBy(inset, inset);
    const double scale = g.deviceScale();
    // No colour means the picture keeps its own colours.
    const std::optional<Color> color =
        tinted ? std::optional<Color>(iconColor(name, isEnabled, isActive)) : std::nullopt;
    // The cache is offered both the bare and the full name. If it has no picture for them, the
    // cell stays empty and the button still works.
    if (const QImage* image =
            iconCache_.image({bare, name}, pixels(r.width(), scale), pixels(r.height(), scale), color))
        g.drawImage(*image, r);
}

void MainToolbar::drawGrip(GraphicsContext& g, bool isEnabled, const Rect& rect) {
    const Color color = isEnabled ? Color{0.48, 0.48, 0.48, 0.75} : kDisabledControlTextColor;
    const Rect r = rect.insetBy(2, 2);
    const double scale = g.deviceScale();
    if (const QImage* image = iconCache_.image({"settings-more", "toolbar-settings-more"},
                                               pixels(r.width(), scale), pixels(r.height(), scale), color))
        g.drawImage(*image, r);
}

// Paints the toolbar through a cached picture: the key describes the present state, a different
// key renders the picture anew through drawContents, and the picture is then copied to the frame.
void MainToolbar::draw(GraphicsContext& g) {
    const std::optional<Rect> placed = frame();
    if (!placed) return;
    const Rect f = *placed;
    const std::optional<Rect> dirty = host_.frameDirtyRect();
    // The frame is grown by 1 because the border is stroked along the panel's edge, and half of
    // its width lies outside. Without this, a dirty area touching just the border would be
    // skipped.
    if (dirty && !dirty->intersects(f.insetBy(-1, -1))) return;
    const double scale = g.deviceScale();
    // Everything the picture shows: its size, the scale, and each button's state.
    std::string key =
        std::to_string(f.width()) + "x" + std::to_string(f.height()) + "@" + std::to_string(scale);
    // Whatever drawContents makes depend on further state must be added to this key, or the old
    // picture stays on screen. An enabled, inactive button adds its number, then "ei", then its
    // position.
    for (const auto& [button, rect] : buttonRects(f)) {
        key += ' ';
        key += std::to_string(static_cast<int>(button));
        key += isButtonEnabled(button) ? 'e' : 'd';
        key += isButtonActive(button) ? 'a' : 'i';
        // Positions are relative to the frame, so dragging the toolbar leaves the key unchanged
        // and the picture is reused.
        key += std::to_string(rect.minX() - f.minX()) + "," + std::to_string(rect.minY() - f.minY());
    }
    // A running capture also changes which separators are drawn.
    key += host_.isScrollCaptureActive() ? " scrolling" : "";
    ToolbarIconCache& cache = iconCache_;
    if (cache.toolbarPictureKey != key) {
        // One point of margin on each side holds the outer half of the border: a 400 by 36 frame
        // at scale 2 gives 804 by 76 pixels.
        const int w = pixels(f.width() + 2, scale), h = pixels(f.height() + 2, scale);
        QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and the corners outside the rounded panel are
        // never painted, so it has to be cleared first.
        picture.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is moved into the cache; a
            // QImage must not be moved while a painter is active on it.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            GraphicsContext pg(painter, f.height() + 2);
            // Moves the frame's corner to (1, 1), so drawContents can use view coordinates and
            // still land inside the margin.
            pg.translate(1 - f.minX(), 1 - f.minY());
            drawContents(pg, f);
        }
        cache.toolbarPicture = std::move(picture);
        cache.toolbarPictureKey = std::move(key);
    }
    // The target is grown by the same margin, so the picture is copied at its own size.
    g.drawImage(cache.toolbarPicture, f.insetBy(-1, -1));
}

// The buttons are laid out from f but the grips from frame(), so f has to be the toolbar's current
// frame for the two to line up.
void MainToolbar::drawContents(GraphicsContext& g, const Rect& f) {
    g.saveGState();
    const Path panel = Path::roundedRect(f, 6, 6);
    g.setFillColor(kWindowBackgroundColor.withAlpha(0.9));
    g.fillPath(panel);
    g.setStrokeColor(kSeparatorColor);
    g.setLineWidth(1);
    g.strokePath(panel);
    const auto rects = buttonRects(f);
    // Gives no value for a button that isn't shown, which makes the separators beside it drop out.
    auto rectOf = [&rects](B button) -> std::optional<Rect> {
        for (const auto& [b, r] : rects) {
            if (b == button) return r;
        }
        return std::nullopt;
    };
    const bool isTeachingPen = host_.configuration().isTeachingPen;
    if (isTeachingPen) {
        const auto copy = rectOf(B::copy), save = rectOf(B::save);
        if (copy && save) {
            // With y up, this is 4 points above the row of copy and save: a top edge at 100.6
            // gives 104. Rounding down keeps the thin line on a whole point.
            const double y = std::floor(std::max(copy->maxY(), save->maxY()) + 4);
            const Rect line(f.minX() + 7, y, f.width() - 14, 1);
            g.setFillColor(kSeparatorColor.withAlpha(0.1));
            g.fillPath(Path::roundedRect(line, 0.5, 0.5));
            // A light line one point below the dark one makes the separator look engraved.
            g.setFillColor(Color::white().withAlpha(0.48));
            g.fillPath(Path::roundedRect(line.offsetBy(0, -1), 0.5, 0.5));
        }
    } else {
        const std::vector<Rect> grips = dragHandleRects();
        if (!grips.empty()) drawGrip(g, true, grips.front());
        // The last button of the middle group, chosen by the same rule as in groupGaps; the two
        // must change together or the line leaves its gap.
        const B middle = host_.isScrollCaptureActive() ? B::finishEditing : B::scroll;
        const std::pair<B, B> pairs[] = {{B::eraser, B::scroll}, {middle, B::undo}, {B::redo, B::cancel}};
        g.setFillColor(kTertiaryLabelColor.withAlpha(0.5));
        for (const auto& [left, right] : pairs) {
            const auto l = rectOf(left), r = rectOf(right);
            if (!l || !r) continue;
            const double x = std::floor(l->maxX() + (r->minX() - l->maxX()) / 2);
            g.fillPath(Path::roundedRect(Rect(x + 0.25, f.midY() - 6, 1.5, 12), 0.75, 0.75));
        }
        // Asks for more than one grip, so that a single grip is not painted twice and made darker
        // by its translucent colour.
        if (grips.size() > 1) drawGrip(g, true, grips.back());
    }
    for (const auto& [button, rect] : rects) {
        const bool enabled = isButtonEnabled(button);
        // This button is painted black in either state and skips iconColor, so it is neither blue
        // nor dimmed.
        if (button == B::finishEditing && !isTeachingPen) {
            if (!drawTintedImage(g, "done", Color::black(), rect)) {
                platform::TextAttributes attributes;
                attributes.font = platform::Font::system(14, platform::SystemFontWeight::bold);
                attributes.foreground = Color::black();
                const platform::TextLayout check("\u2713", attributes);
                const Rect used = check.usedRect();
                // The point is the tick's top left corner in y-up coordinates, hence half the
                // width is subtracted and half the height added to centre it in the cell.
                g.drawUpright({rect.midX() - used.width() / 2, rect.midY() + used.height() / 2},
                              [&check](QPainter& painter) { check.draw(painter, 0, 0); });
            }
            continue;
        }
        drawIcon(g, iconResource(button, enabled), enabled, isButtonActive(button), rect);
    }
    g.restoreGState();
}

}  // namespace tarnix
