/*
 * Builds the window style and draws the rounded background and filled buttons that both super-long
 * capture windows use. Nothing is kept between calls: each view passes its context, geometry and
 * button state when it draws, so a change here alters both windows at once.
 */
#include "scroll/super_long_capture_panel_style.h"

#include "platform/drawing/font.h"
#include "scroll/scroll_capture_presentation_text.h"

namespace tarnix {

platform::WindowStyle superLongCapturePanelStyle(std::string identifier) {
    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    style.hasShadow = true;
    // The rounded background leaves the corners unpainted, so the window cannot be declared
    // opaque.
    style.isOpaque = false;
    style.excludedFromCapture = true;
    style.level = platform::WindowLevel::overlay;
    style.identifier = std::move(identifier);
    return style;
}

void drawSuperLongPanelBackground(platform::GraphicsContext& context, const platform::Rect& bounds) {
    context.setFillColor(kSuperLongPanelBackground);
    context.fillPath(
        platform::Path::roundedRect(bounds, kSuperLongPanelCornerRadius, kSuperLongPanelCornerRadius));
    context.setStrokeColor(platform::Color::rgba(0, 0, 0, 0.12));
    context.setLineWidth(1);
    // A stroke is centred on its path. Insetting by half the line width keeps the border inside
    // the bounds, and the radius shrinks equally, from 18 to 17.5, to follow the filled edge.
    context.strokePath(platform::Path::roundedRect(
        bounds.insetBy(0.5, 0.5), kSuperLongPanelCornerRadius - 0.5, kSuperLongPanelCornerRadius - 0.5));
}

void drawSuperLongPanelButton(platform::GraphicsContext& context, const platform::Rect& frame,
                              const std::string& title, const platform::Color& tint,
                              SuperLongButtonState state) {
    platform::Color fill = tint;
    // Pressing darkens the tint, so a channel of 1 becomes 0.8; disabling keeps the colour and
    // lowers only its alpha.
    if (state == SuperLongButtonState::pressed)
        fill = platform::Color::rgba(tint.red * 0.8, tint.green * 0.8, tint.blue * 0.8, 1);
    if (state == SuperLongButtonState::disabled) fill.alpha = 0.45;
    context.setFillColor(fill);
    context.fillPath(platform::Path::roundedRect(frame, 8, 8));
    drawPanelTextLine(context, title, platform::Font::system(13, platform::SystemFontWeight::medium),
                      platform::Color::rgba(1, 1, 1, state == SuperLongButtonState::disabled ? 0.8 : 1),
                      frame, PanelTextAlignment::center);
}

}  // namespace tarnix
