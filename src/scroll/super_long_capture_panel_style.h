#pragma once
// What the two super-long capture windows share: their window style, colours and the drawing of
// their rounded background and push buttons (y-up view coordinates).

#include <string>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/window.h"

namespace tarnix {

inline constexpr double kSuperLongPanelWidth = 348;
inline constexpr double kSuperLongPanelHorizontalInset = 24;
inline constexpr double kSuperLongPanelVerticalInset = 22;
inline constexpr double kSuperLongPanelCornerRadius = 18;

inline constexpr platform::Color kSuperLongPanelBackground = platform::Color::rgba(0.925, 0.925, 0.925, 1);
inline constexpr platform::Color kSuperLongLabel = platform::Color::rgba(0, 0, 0, 0.85);
inline constexpr platform::Color kSuperLongSecondaryLabel = platform::Color::rgba(0, 0, 0, 0.5);
inline constexpr platform::Color kSuperLongTertiaryLabel = platform::Color::rgba(0, 0, 0, 0.26);
inline constexpr platform::Color kSuperLongSystemBlue = platform::Color::rgba(0, 122.0 / 255, 1, 1);
inline constexpr platform::Color kSuperLongSystemRed = platform::Color::rgba(1, 59.0 / 255, 48.0 / 255, 1);
inline constexpr platform::Color kSuperLongSystemOrange = platform::Color::rgba(1, 149.0 / 255, 0, 1);

// Frameless, above the capture overlay, never taking the keyboard: Escape and Return keep going
// to the capture, so no key can dismiss or cancel anything here.
platform::WindowStyle superLongCapturePanelStyle(std::string identifier);

void drawSuperLongPanelBackground(platform::GraphicsContext& context, const platform::Rect& bounds);

enum class SuperLongButtonState { normal, pressed, disabled };
// A push button filled with `tint` and a white title.
void drawSuperLongPanelButton(platform::GraphicsContext& context, const platform::Rect& frame,
                              const std::string& title, const platform::Color& tint,
                              SuperLongButtonState state);

}  // namespace tarnix
