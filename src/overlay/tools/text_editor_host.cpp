// The live text editor over the edited text annotation: creating and styling it, placing it
// at the annotation's frame and rotation, its caret (position from a click, colour against
// the screenshot) and the mouse events it hands to the overlay.

#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/tools/in_place_text_editor.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

// The caret is a twelfth of the text size, held between 1.5 and 3: size 12 gives 1.5, size 24
// gives 2, size 48 gives 3. A size that is not finite gets the thinnest caret.
double caretWidthForTextSize(double textSize) {
    if (!std::isfinite(textSize)) return 1.5;
    return std::max(1.5, std::min(textSize / 12, 3.0));
}

}  // namespace

// Any earlier editor goes first, before the index is checked, so an index out of range or one of
// another kind of annotation leaves no live editor at all.
void InPlaceTextEditor::installTextEditor(size_t index) {
    removeTextEditor();
    const std::vector<CaptureAnnotation>& annotations = host_.toolAnnotations();
    if (index >= annotations.size() || annotations[index].kind != CaptureAnnotationKind::text) return;
    const CaptureAnnotation& annotation = annotations[index];
    auto editor = std::make_unique<platform::TextEditorView>(host_.editorParentView());
    // The callbacks hold only a weak pointer to the lifetime token. Once the token has expired, a
    // callback does nothing and returns the default value of its action's result type, which is
    // false for those that return bool.
    std::weak_ptr<InPlaceTextEditor*> weak = lifetime_;
    auto withEditor = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto alive = weak.lock()) return action(**alive, std::forward<decltype(args)>(args)...);
            return decltype(action(std::declval<InPlaceTextEditor&>(), args...))();
        };
    };
    editor->textDidChange = withEditor([](InPlaceTextEditor& v) { v.syncTextAnnotationFromEditor(); });
    editor->markedTextDidChange = withEditor([](InPlaceTextEditor& v) { v.syncTextAnnotationFromEditor(); });
    editor->selectionDidChange = withEditor([](InPlaceTextEditor& v) { v.host_.redisplay(); });
    // Cancel is the one command taken over here: it ends the edit and returns true. Each other
    // selector is only logged and returns false.
    editor->doCommand = withEditor([](InPlaceTextEditor& v, std::string_view selector) {
        platform::systemLogf("tarnix text editor command selector=%.*s", int(selector.size()),
                             selector.data());
        if (selector != "cancelOperation:") return false;
        v.cancelTextEditing();
        return true;
    });
    editor->overlayMouseDown = withEditor(
        [](InPlaceTextEditor& v, const platform::MouseEvent& e) { return v.host_.textEditorMouseDown(e); });
    editor->overlayMouseDragged = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
        return v.textEditorMouseDraggedForwardingHandler(e);
    });
    editor->overlayMouseUp = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
        return v.textEditorMouseUpForwardingHandler(e);
    });
    if (host_.isTeachingPen()) {
        editor->overlayRightMouseDown = withEditor([](InPlaceTextEditor& v, const platform::MouseEvent& e) {
            v.textEditorRightMouseDownForwardingHandler(e);
        });
    }
    editor->setText(annotation.text.value_or(""));
    // Style comes before frame. The style step writes a complete new editor style with general
    // insets, and the frame step then replaces those insets with the ones measured for this box.
    // In the other order the text would sit at the general insets.
    applyTextEditorStyle(annotation.style, *editor);
    applyTextEditorFrame(*editor, annotation);
    // Until this move the member is null, which is why the style and frame steps take the editor
    // as a parameter instead of reading the member.
    textEditor_ = std::move(editor);
    host_.invalidateErasedComposites();
    // An empty range at the end of the text puts the caret after the last character.
    textEditor_->setSelectedRange({textEditor_->length(), 0});
}

// The editor starts its text exactly where the final image starts it in the same box, so
// that committing a text never moves it.
void InPlaceTextEditor::applyTextEditorFrame(platform::TextEditorView& editor,
                                             const CaptureAnnotation& annotation) {
    const Rect r = viewRect(annotation);
    const Rect textRect = CaptureAnnotationRenderer::textDrawingRect(annotation.style, r);
    platform::TextEditorStyle style = editor.style();
    // Boxes are y-up, so the top inset is the distance between the two maxY values. A box from
    // (100, 50) to (300, 90) whose text rectangle has minX 108 and maxY 87 gives insets 8 and 3.
    style.horizontalInset = textRect.minX() - r.minX();
    style.verticalInset = r.maxY() - textRect.maxY();
    if (!(style == editor.style())) editor.setStyle(style);
    editor.setCaretWidth(caretWidthForTextSize(annotation.style.textSize));
    editor.setBox(r, annotation.rotationAngle);
    // The colour is chosen last because the caret rectangle is read back from the editor, which by
    // now has its new insets and box. A box without area gives no geometry, and the caret keeps
    // the colour it had.
    if (auto geometry = textCaretGeometry(editor, annotation))
        editor.setCaretColor(host_.textCaretColor(geometry->rotatedCenter));
}

void InPlaceTextEditor::layoutTextEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    applyTextEditorFrame(*textEditor_, host_.toolAnnotations()[*index]);
}

// Turns a view point into the editor's top-down box coordinates: it undoes the box's rotation
// about the centre, then flips y. For a 200 x 40 box at (100, 50) turned by a quarter circle, the
// view point (200, 170) turns back to (300, 70) and gives (200, 20), the middle of the text's
// right edge.
Point InPlaceTextEditor::textEditorPoint(const CaptureAnnotation& annotation, Point viewPoint) const {
    const Rect r = viewRect(annotation);
    const double theta = annotation.rotationAngle;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = viewPoint.x - r.midX(), dy = viewPoint.y - r.midY();
    const double x = r.midX() + dx * c + dy * s;
    const double y = r.midY() - dx * s + dy * c;
    return {x - r.minX(), r.height() - (y - r.minY())};
}

void InPlaceTextEditor::setTextCaret(Point clickPoint) {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const Point p = textEditorPoint(host_.toolAnnotations()[*index], clickPoint);
    const size_t location = textCharacterIndex(*textEditor_, p);
    // The zero length makes this a caret and drops any selected range. The log line below reads
    // the location back from the editor, so it shows what the editor took over.
    textEditor_->setSelectedRange({location, 0});
    platform::systemLogf(
        "tarnix text editor caret setFromClick point=(%.0f, %.0f) editorPoint=(%.0f, %.0f) location=%ld",
        clickPoint.x, clickPoint.y, p.x, p.y, long(textEditor_->selectedRange().location));
}

// Gives the box, the caret before rotation and the caret's centre after rotation, all in view
// coordinates. Only the centre is rotated, so a caller that draws the caret rectangle has to apply
// the box's angle itself.
std::optional<InPlaceTextEditor::TextCaretGeometry> InPlaceTextEditor::textCaretGeometry(
    const platform::TextEditorView& editor, const CaptureAnnotation& annotation) const {
    const Rect r = viewRect(annotation);
    // Written as negated comparisons so that a NaN width or height is refused along with zero and
    // negative ones.
    if (!(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    // The location 0 is ignored here, because the last argument asks for the start of the editor's
    // selection.
    const std::optional<Rect> k = textEditorCaretRect(editor, 0, true);
    if (!k) return std::nullopt;
    const double w = r.width(), h = r.height();
    const double caretHeight = std::min(h, std::max(k->height(), 1.0));
    const double caretWidth = caretWidthForTextSize(annotation.style.textSize);
    // The caret's middle is clamped to the box, not its edges, so at either side it may stand out
    // by half its width.
    const double x = std::min(w, std::max(k->midX(), 0.0)) - caretWidth / 2;
    // Converts the top-down caret to a y-up bottom edge and keeps it inside the box. With a box
    // height of 40 and a caret from 3 to 23 below the top, y is 17 and the caret spans 17 to 37
    // above the bottom.
    const double y = std::min(std::max(h - caretHeight, 0.0), std::max(h - k->maxY(), 0.0));
    const Rect caret(r.minX() + x, r.minY() + y, caretWidth, caretHeight);
    const double theta = annotation.rotationAngle;
    const double dx = caret.midX() - r.midX(), dy = caret.midY() - r.midY();
    const Point rotated(r.midX() + dx * std::cos(theta) - dy * std::sin(theta),
                        r.midY() + dx * std::sin(theta) + dy * std::cos(theta));
    return TextCaretGeometry{r, caret, rotated};
}

bool InPlaceTextEditor::textEditorShowsVisibleText() const {
    if (!textEditor_ || textEditor_->alpha() <= 0) return false;
    return textEditor_->style().attributes.foreground.alpha > 0;
}

void InPlaceTextEditor::removeTextEditor() {
    if (!textEditor_) return;
    // Visibility and keyboard focus are read now because both need the editor, which is destroyed
    // before either answer is used.
    const bool showedText = textEditorShowsVisibleText();
    const bool hadKeys = textEditor_->isFirstResponder();
    // The change callbacks are detached before the editor is destroyed, so its teardown cannot
    // write to the annotation or ask for a redraw.
    textEditor_->textDidChange = nullptr;
    textEditor_->markedTextDidChange = nullptr;
    textEditor_->selectionDidChange = nullptr;
    textEditor_.reset();
    // The keys come back to the overlay itself.
    if (hadKeys) host_.focusOverlay();
    if (showedText) host_.invalidateErasedComposites();
}

bool InPlaceTextEditor::textEditorMouseUpForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    platform::systemLogf("tarnix text editor forwarding mouseUp point=(%.0f, %.0f) mode=%d", p.x, p.y,
                         int(host_.interactionMode()));
    host_.forwardMouseUp(event);
    return true;
}

void InPlaceTextEditor::textEditorRightMouseDownForwardingHandler(const platform::MouseEvent& event) {
    host_.forwardRightMouseDown(event);
}

// A press on the options toolbar took the keyboard: the edited text's editor gets its new
// style and the keys back.
void InPlaceTextEditor::restyleTextEditor(size_t index) {
    // The index must still name the text under edit, so a late call for another text changes
    // nothing and takes no focus.
    if (editingTextAnnotationIndex_ != index || !textEditor_ || index >= host_.toolAnnotations().size())
        return;
    applyTextEditorStyle(host_.toolAnnotations()[index].style, *textEditor_);
    // Needed after each restyle: applying the style resets the insets to general values, and the
    // layout puts back those measured for the box.
    layoutTextEditor();
    textEditor_->makeFirstResponder();
}

}  // namespace tarnix
