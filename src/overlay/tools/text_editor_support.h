#pragma once
// The pieces that keep the live text editor and its text annotation in step: the editor's
// insets for a style, the box size of the edited text, resizing a rotated box about its
// rotated top-left corner, the caret rectangle and the character under a point, styling the
// editor, and the filter of text that reaches an edit from outside the editor.
//
// Annotation boxes are y-up (a box's visual top-left corner is (minX, maxY)); rotations are
// radians, counter-clockwise, about the box centre. Editor answers are in the editor's box
// coordinates (top-down from the box's top-left corner).

#include <optional>
#include <string>
#include <string_view>

#include "annotation/capture_annotation.h"
#include "platform/core/geometry.h"
#include "platform/ui/text_editor_view.h"

namespace tarnix {

// The room between a text box and its text: p = 0 without outline, else ceil(max(w, 0) + 1)
// for a finite outline width w, 3 otherwise; insets (max(p, 8), p); minimum width
// 2 x max(p, 8) + 1.
struct TextEditorInsets {
    double horizontal = 8;
    double vertical = 0;
    double minimumWidth = 17;
    friend bool operator==(const TextEditorInsets&, const TextEditorInsets&) = default;
};
TextEditorInsets textEditorInsets(const CaptureAnnotationStyle& style);

// The annotation box size of the editor's laid-out text in a style (the renderer's text-box
// rule over the used rectangle and the extra empty line after a final line break).
std::optional<platform::Size> measuredTextEditorSize(const platform::TextEditorView& editor,
                                                     const CaptureAnnotationStyle& style);

// The rectangle of a new size whose top-left corner, rotated with the box about its centre,
// stays where the old box's rotated top-left corner was.
platform::Rect resizedRectKeepingRotatedTopLeft(const platform::Rect& rect, platform::Size size,
                                                double rotation);

// The caret rectangle (at least 1 pt wide) for a location, or for the editor's insertion
// point when usesSelection is set, in the editor's box coordinates.
std::optional<platform::Rect> textEditorCaretRect(const platform::TextEditorView& editor, size_t location,
                                                  bool usesSelection = false);

// The caret location for a point in the editor's box coordinates; 0 for an empty text.
size_t textCharacterIndex(const platform::TextEditorView& editor, platform::Point point);

// Makes the editor show and type text in a style: font, colour, insets and minimum width.
void applyTextEditorStyle(const CaptureAnnotationStyle& style, platform::TextEditorView& editor);

// Text arriving at an edit from outside the editor: every line-break character becomes one
// line feed, any other grapheme holding a control character is dropped.
std::string filteredTextInput(std::string_view text);

// The text with white space and line breaks removed at both ends is empty.
bool isBlankText(const std::optional<std::string>& text);

}  // namespace tarnix
