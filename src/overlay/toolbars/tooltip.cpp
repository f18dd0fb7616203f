// Tooltips of the toolbars: the control under the pointer, its title in the interface
// language with its shortcut in the Linux form ("Ctrl+Z"), and the dark bubble above it.

#include <QPainter>
#include <map>

#include "overlay/core/selection_geometry.h"
#include "overlay/toolbars/main_toolbar.h"
#include "overlay/toolbars/tooltip_text.h"
#include "platform/drawing/text_layout.h"
#include "settings/l10n.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

std::optional<std::string> toolbarTooltipTitle(std::string_view key, AppLanguage language) {
    if (key == "watermark") return std::string(language == AppLanguage::english ? "Watermark" : "水印");
    if (key == "finishScrollCapture")
        return std::string(language == AppLanguage::english ? "Finish Scroll Capture" : "完成滚动截图");
    // The two keys above are answered before this lookup, and there any language other than
    // English gets the Chinese text. An absent result can therefore come only from L10n.
    return L10n::toolbarTitle(key, language);
}

platform::Font overlayLabelFont(double size, platform::SystemFontWeight weight) {
    // Looking a family up walks the font database: remember each size and weight.
    static std::map<std::pair<double, int>, platform::Font> fonts;
    // Medium does not count as bold, so the tooltip's own label uses the regular face.
    const bool bold =
        weight == platform::SystemFontWeight::semibold || weight == platform::SystemFontWeight::bold;
    const auto key = std::make_pair(size, static_cast<int>(weight));
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    std::optional<platform::Font> font = platform::Font::ofFamily("Arial", size, bold ? 9 : 5);
    if (font && bold) font = font->withBoldTrait();
    // The fallback font is remembered under the same key, so a missing Arial is also searched for
    // once per size and weight. value_or builds its argument even when Arial was found, which the
    // map likewise limits to the first call.
    return fonts.emplace(key, font.value_or(platform::Font::system(size, weight))).first->second;
}

// Works on the display text in two steps: the "command" icon name becomes "Ctrl+", then a shift
// sign in the text is cut out and becomes "Shift+". With that icon, "⇧Z" turns into
// "Ctrl+Shift+Z"; a plain "S" without it stays "S".
std::string linuxShortcutText(const SelectionToolbarState::ToolbarShortcut& shortcut) {
    std::string text = shortcut.displayText;
    std::string prefix;
    if (shortcut.iconName == "command") prefix = "Ctrl+";
    static constexpr std::string_view shiftSign = "\u21E7";
    if (const size_t at = text.find(shiftSign); at != std::string::npos) {
        // The sign takes several bytes in UTF-8; size() counts them all, so no partial character
        // is left behind.
        text.erase(at, shiftSign.size());
        prefix += "Shift+";
    }
    return prefix + text;
}

std::optional<HoveredTooltip> MainToolbar::tooltipAt(Point p) const {
    const std::optional<Rect> locked = host_.lockedSelectionRect();
    if (!locked) return std::nullopt;
    // An open pop-up lies over whatever it covers: the pointer is on the pop-up.
    if (host_.isPointOverOptionsPopup(p)) return std::nullopt;
    const AppLanguage language = host_.language();
    const SelectionOverlayConfiguration& configuration = host_.configuration();
    auto titled = [language](std::string key, const Rect& anchor) -> std::optional<HoveredTooltip> {
        // The text is made before the key is moved into the result; the other order would look up
        // an emptied string. A key without a title shows itself.
        std::string text = toolbarTooltipTitle(key, language).value_or(key);
        return HoveredTooltip{std::move(key), std::move(text), anchor};
    };
    if (configuration.showsMainToolbar) {
        if (const std::optional<Rect> f = frame()) {
            for (const auto& [button, rect] : buttonRects(*f)) {
                if (!rect.contains(p)) continue;
                // While a scrolling capture runs, the finish button gets a key of its own. That
                // key is kept as the identifier, so retitling and the shortcut lookup follow it as
                // well.
                if (button == Button::finishEditing && host_.isScrollCaptureActive())
                    return titled("finishScrollCapture", rect);
                return titled(std::string(identifier(button)), rect);
            }
        }
    }
    if (configuration.showsSelectionMeasurementControl) {
        const MeasurementControlLayout m = measurementControlLayout(*locked);
        if (m.cornerStyleButtonRect.contains(p)) return titled("cornerStyle", m.cornerStyleButtonRect);
        if (m.aspectRatioButtonRect.contains(p))
            return titled(
                host_.isSelectionAspectRatioLocked() ? "aspectRatioLockedOn" : "aspectRatioLockedOff",
                m.aspectRatioButtonRect);
        if (m.refreshButtonRect.contains(p)) return titled("refreshCapture", m.refreshButtonRect);
    }
    // Asked last, so the main toolbar's buttons and the measurement controls win where they
    // contain the point.
    if (auto target = host_.optionsTooltipTarget(p)) return titled(std::move(target->key), target->anchor);
    return std::nullopt;
}

// Refreshes the text for the current interface language and leaves the anchor alone. A key without
// a title keeps the text it had.
void MainToolbar::retitleHoveredTooltip() {
    if (!hoveredTooltip_) return;
    if (auto title = toolbarTooltipTitle(hoveredTooltip_->identifier, host_.language()))
        hoveredTooltip_->text = *title;
}

void MainToolbar::drawHoveredTooltip(platform::GraphicsContext& g) {
    if (!hoveredTooltip_) return;
    const HoveredTooltip& tip = *hoveredTooltip_;
    platform::TextAttributes attributes;
    attributes.font = overlayLabelFont(12, platform::SystemFontWeight::medium);
    attributes.foreground = platform::Color::white();
    const std::string action =
        tip.identifier == "finishScrollCapture" ? std::string("finishScrollCapture") : tip.identifier;
    const auto shortcut =
        SelectionToolbarState::toolbarShortcut(action, host_.configuration().pinToolbarShortcut);
    const std::string text = shortcut ? tip.text + " (" + linuxShortcutText(*shortcut) + ")" : tip.text;
    const platform::TextLayout layout(text, attributes);
    const Rect used = layout.usedRect();
    // The extra 16 and 10 are the padding of 8 at each side and 5 above and below, which the inset
    // of the content takes off again. Text of 80.3 x 14.2 gives a bubble of 97 x 25.
    const double w = std::ceil(used.width()) + 16, h = std::ceil(used.height()) + 10;
    const Rect area = host_.windowScreenBounds().insetBy(8, 8);
    Rect bubble(tip.anchor.midX() - w / 2, tip.anchor.maxY() + 8, w, h);
    // y grows upward here, so the bubble starts 8 above the control. When its top would pass the
    // area, it goes 8 below the control instead; the clamp then pulls in whatever still sticks
    // out, such as a wide bubble at a side edge.
    if (bubble.maxY() > area.maxY()) bubble.origin.y = tip.anchor.minY() - 8 - h;
    bubble = clampedRect(bubble, area);
    g.saveGState();
    g.setFillColor(platform::Color{0.08, 0.08, 0.08, 0.94});
    g.fillPath(platform::Path::roundedRect(bubble, 5, 5));
    const Rect content = bubble.insetBy(8, 5);
    // The upper left corner of the content, maxY being the top, is where the layout's own origin
    // is placed.
    g.drawUpright(Point(content.minX(), content.maxY()),
                  [&](QPainter& painter) { layout.draw(painter, 0, 0); });
    g.restoreGState();
}

}  // namespace tarnix
