#pragma once
// One number mark as the overlay draws it, with the digits typed into it and its caret while
// its number is edited in place. Main thread only.

#include <cstddef>
#include <optional>
#include <string>

#include "annotation/capture_annotation.h"
#include "platform/drawing/graphics_context.h"

namespace tarnix {

// What an edit in place changes of a mark's look: the digits typed so far (none: the mark's
// own number) and the caret's place among them while the blinking caret shows.
struct NumberMarkEditLook {
    std::optional<std::string> draft;
    std::optional<size_t> caretIndex;
};

// Draws a number, check or cross mark given in view space; `edit` when its number is edited in
// place. With suppressingContent only the caret of a numbered mark is drawn (the frame's tiles
// already show the badge).
void drawOverlayNumberMark(platform::GraphicsContext& g, CaptureAnnotation mark,
                           const std::optional<NumberMarkEditLook>& edit, bool suppressingContent);

}  // namespace tarnix
