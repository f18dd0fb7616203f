#pragma once
// platform::TextEditorView: a frameless, transparent plain-text editor laid over a box of its
// parent view, at the box's rotation. It does the typing, input-method composition (the
// composed text shown inline, underlined), selection, the caret, copy and paste; its owner
// copies the text out after every change.
//
// The text is laid out exactly as TextLayout lays it out (one unwrapped line per line break,
// line i at i x lineHeight, the baseline at the font's ascender), starting at the style's
// insets from the box's top-left corner, so that the editor shows the text where the final
// image draws it.
//
// Coordinates: setBox() takes the box in the parent view's coordinates (y-up, points).
// Layout answers (caret rectangles, used rectangle, character index of a point) are in the
// box's own coordinates: origin at the box's top-left corner, y growing downwards, before
// rotation. Text positions are UTF-16 code-unit offsets, as a text system counts them; the
// editor only ever puts the caret or a selection end on a grapheme-cluster boundary.
//
// Selection and marked (composed) text are part of the text: text() includes the text being
// composed, markedRange() says where it is.
//
// Main thread only. The editor is a child widget of the parent view (object name
// "tarnix-text-editor"); destroying the object removes it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/text_layout.h"
#include "platform/ui/events.h"

namespace tarnix::platform {

class View;

struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextEditorStyle {
    TextAttributes attributes;
    // From the box's left edge to the start of every line, and from its top to the first line.
    double horizontalInset = 8;
    double verticalInset = 0;
    double minimumWidth = 17;
    friend bool operator==(const TextEditorStyle&, const TextEditorStyle&) = default;
};

class TextEditorView {
  public:
    static constexpr const char* kObjectName = "tarnix-text-editor";

    explicit TextEditorView(View& parent);
    ~TextEditorView();
    TextEditorView(const TextEditorView&) = delete;
    TextEditorView& operator=(const TextEditorView&) = delete;

    // Text, selection and composition.
    std::string text() const;
    void setText(std::string_view text);
    size_t length() const;  // UTF-16 code units
    TextRange selectedRange() const;
    // The range is limited to the text and widened to grapheme boundaries.
    void setSelectedRange(TextRange range);
    std::optional<TextRange> markedRange() const;

    // Appearance and place.
    void setStyle(const TextEditorStyle& style);
    const TextEditorStyle& style() const;
    void setBox(const Rect& boxInParent, double rotationRadians);
    Rect box() const;
    double rotation() const;
    void setCaretColor(const Color& color);
    void setCaretWidth(double width);
    double caretWidth() const;
    // 0 hides the editor's painting (it still receives events); 1 shows it.
    void setAlpha(double alpha);
    double alpha() const;
    void setEditable(bool editable);
    bool isEditable() const;

    // Layout, in box coordinates (see the file comment).
    Point textOrigin() const;
    double lineHeight() const;
    // The laid-out lines relative to textOrigin(), as TextLayout::usedRect() gives them.
    Rect usedRect() const;
    // The empty line after a final line break (or the only line of an empty text), relative
    // to textOrigin(); none otherwise.
    std::optional<Rect> extraLineFragmentRect() const;
    // The caret before the grapheme at a location (at the end after the last one), one line
    // high and of zero width, in box coordinates.
    Rect caretRect(size_t location) const;
    // The caret location nearest to a point in box coordinates.
    size_t characterIndex(Point boxPoint) const;

    // Keyboard focus within the parent's window (the window's focus widget).
    bool makeFirstResponder();
    bool isFirstResponder() const;

    // Editing commands, as the keys run them.
    void insertText(std::string_view text);  // replaces the selection (and any composed text)
    void deleteBackward();                   // the selection, else the grapheme before the caret
    void deleteForward();                    // the selection, else the grapheme after the caret
    void moveLeft(bool extendSelection = false);
    void moveRight(bool extendSelection = false);
    void moveUp(bool extendSelection = false);
    void moveDown(bool extendSelection = false);
    void selectAll();
    void copy() const;
    void cut();
    void paste();

    // After every change of the text (typing, composing, deleting, pasting).
    std::function<void()> textDidChange;
    std::function<void()> selectionDidChange;
    // After every change of the composed text.
    std::function<void()> markedTextDidChange;
    // Commands of keys with a meaning of their own ("cancelOperation:" for Escape,
    // "insertNewline:" for Return); true when the owner performed it, otherwise the editor does.
    std::function<bool(std::string_view selector)> doCommand;
    // Offered every press; true: the owner takes the gesture, whose drags and release then go
    // to overlayMouseDragged and overlayMouseUp instead of the editor. Locations are in the
    // parent's window, y-up.
    std::function<bool(const MouseEvent&)> overlayMouseDown;
    std::function<bool(const MouseEvent&)> overlayMouseDragged;
    std::function<bool(const MouseEvent&)> overlayMouseUp;
    // When set, right presses go here instead of the editor.
    std::function<void(const MouseEvent&)> overlayRightMouseDown;

  private:
    class Widget;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnix::platform
