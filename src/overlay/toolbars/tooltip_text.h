#pragma once
// Texts and fonts of the toolbar tooltips: the title of a control in the interface language,
// and the overlay's label font.

#include <optional>
#include <string>
#include <string_view>

#include "platform/drawing/font.h"
#include "settings/app_language.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

// "Watermark" / "水印" for "watermark", "Finish Scroll Capture" / "完成滚动截图" for the
// finish button during a scrolling capture, else the toolbar title of the key; absent for a
// key without a title.
std::optional<std::string> toolbarTooltipTitle(std::string_view key, AppLanguage language);

// Arial of the size (its bold face from semibold up), or the system font of that size and
// weight when Arial is missing.
platform::Font overlayLabelFont(double size, platform::SystemFontWeight weight);

// A toolbar shortcut as Linux shows keys: "Ctrl+Z", "Ctrl+Shift+Z", "S", "ESC".
std::string linuxShortcutText(const SelectionToolbarState::ToolbarShortcut& shortcut);

}  // namespace tarnix
