// The live text editor over the edited text annotation: creating and styling it, placing it
// at the annotation's frame and rotation, its caret (position from a click, colour against
// the screenshot) and the mouse events it hands to the overlay.

#include <cmath>

#include "annotation/text_annotation.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/tools/text_editor_support.h"
#include "platform/core/system_log.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

namespace {

double caretWidthForTextSize(double textSize) {
    if (!std::isfinite(textSize)) return 1.5;
    return std::max(1.5, std::min(textSize / 12, 3.0));
}

double relativeLuminance(const platform::RGBA8& pixel) {
    if (pixel.a == 0) return 0;
    // Premultiplied samples: undo the alpha before weighing the channels.
    const double a = pixel.a;
    return (0.2126 * pixel.r + 0.7152 * pixel.g + 0.0722 * pixel.b) / a;
}

}  // namespace

void SelectionOverlayView::installTextEditor(size_t index) {
    removeTextEditor();
    if (index >= annotations_.size() || annotations_[index].kind != CaptureAnnotationKind::text) return;
    const CaptureAnnotation& annotation = annotations_[index];
    auto editor = std::make_unique<platform::TextEditorView>(*this);
    std::weak_ptr<SelectionOverlayView*> weak = lifetime_;
    auto withView = [weak](auto action) {
        return [weak, action](auto&&... args) {
            if (auto alive = weak.lock()) return action(**alive, std::forward<decltype(args)>(args)...);
            return decltype(action(std::declval<SelectionOverlayView&>(), args...))();
        };
    };
    editor->textDidChange = withView([](SelectionOverlayView& v) { v.syncTextAnnotationFromEditor(); });
    editor->markedTextDidChange = withView([](SelectionOverlayView& v) { v.syncTextAnnotationFromEditor(); });
    editor->selectionDidChange = withView([](SelectionOverlayView& v) { v.setNeedsDisplay(); });
    editor->doCommand = withView([](SelectionOverlayView& v, std::string_view selector) {
        platform::systemLogf("tarnix text editor command selector=%.*s", int(selector.size()),
                             selector.data());
        if (selector != "cancelOperation:") return false;
        v.cancelTextEditing();
        return true;
    });
    editor->overlayMouseDown = withView([](SelectionOverlayView& v, const platform::MouseEvent& e) {
        return v.textEditorMouseDownForwardingHandler(e);
    });
    editor->overlayMouseDragged = withView([](SelectionOverlayView& v, const platform::MouseEvent& e) {
        return v.textEditorMouseDraggedForwardingHandler(e);
    });
    editor->overlayMouseUp = withView([](SelectionOverlayView& v, const platform::MouseEvent& e) {
        return v.textEditorMouseUpForwardingHandler(e);
    });
    if (configuration_.isTeachingPen) {
        editor->overlayRightMouseDown = withView([](SelectionOverlayView& v, const platform::MouseEvent& e) {
            v.textEditorRightMouseDownForwardingHandler(e);
        });
    }
    editor->setText(annotation.text.value_or(""));
    applyTextEditorStyle(annotation.style, *editor);
    applyTextEditorFrame(*editor, annotation);
    textEditor_ = std::move(editor);
    invalidateEraserComposites(true);
    textEditor_->setSelectedRange({textEditor_->length(), 0});
}

// The editor starts its text exactly where the final image starts it in the same box, so
// that committing a text never moves it.
void SelectionOverlayView::applyTextEditorFrame(platform::TextEditorView& editor,
                                                const CaptureAnnotation& annotation) {
    const Rect r = viewRect(annotation);
    const Rect textRect = CaptureAnnotationRenderer::textDrawingRect(annotation.style, r);
    platform::TextEditorStyle style = editor.style();
    style.horizontalInset = textRect.minX() - r.minX();
    style.verticalInset = r.maxY() - textRect.maxY();
    if (!(style == editor.style())) editor.setStyle(style);
    editor.setCaretWidth(caretWidthForTextSize(annotation.style.textSize));
    editor.setBox(r, annotation.rotationAngle);
    if (auto geometry = textCaretGeometry(editor, annotation))
        editor.setCaretColor(textCaretColor(geometry->rotatedCenter));
}

void SelectionOverlayView::layoutTextEditor() {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    applyTextEditorFrame(*textEditor_, annotations_[*index]);
}

Point SelectionOverlayView::textEditorPoint(const CaptureAnnotation& annotation, Point viewPoint) const {
    const Rect r = viewRect(annotation);
    const double theta = annotation.rotationAngle;
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = viewPoint.x - r.midX(), dy = viewPoint.y - r.midY();
    const double x = r.midX() + dx * c + dy * s;
    const double y = r.midY() - dx * s + dy * c;
    return {x - r.minX(), r.height() - (y - r.minY())};
}

void SelectionOverlayView::setTextCaret(Point clickPoint) {
    if (!textEditor_) return;
    const std::optional<size_t> index = validEditingTextAnnotationIndex();
    if (!index) return;
    const Point p = textEditorPoint(annotations_[*index], clickPoint);
    const size_t location = textCharacterIndex(*textEditor_, p);
    textEditor_->setSelectedRange({location, 0});
    platform::systemLogf(
        "tarnix text editor caret setFromClick point=(%.0f, %.0f) editorPoint=(%.0f, %.0f) location=%ld",
        clickPoint.x, clickPoint.y, p.x, p.y, long(textEditor_->selectedRange().location));
}

std::optional<SelectionOverlayView::TextCaretGeometry> SelectionOverlayView::textCaretGeometry(
    const platform::TextEditorView& editor, const CaptureAnnotation& annotation) const {
    const Rect r = viewRect(annotation);
    if (!(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    const std::optional<Rect> k = textEditorCaretRect(editor, 0, true);
    if (!k) return std::nullopt;
    const double w = r.width(), h = r.height();
    const double caretHeight = std::min(h, std::max(k->height(), 1.0));
    const double caretWidth = caretWidthForTextSize(annotation.style.textSize);
    const double x = std::min(w, std::max(k->midX(), 0.0)) - caretWidth / 2;
    const double y = std::min(std::max(h - caretHeight, 0.0), std::max(h - k->maxY(), 0.0));
    const Rect caret(r.minX() + x, r.minY() + y, caretWidth, caretHeight);
    const double theta = annotation.rotationAngle;
    const double dx = caret.midX() - r.midX(), dy = caret.midY() - r.midY();
    const Point rotated(r.midX() + dx * std::cos(theta) - dy * std::sin(theta),
                        r.midY() + dx * std::sin(theta) + dy * std::cos(theta));
    return TextCaretGeometry{r, caret, rotated};
}

platform::Color SelectionOverlayView::textCaretColor(Point point) {
    if (lockedSelectionRect_) {
        if (auto luminance = averageBackgroundLuminance(lockedSelectionRect_->standardized()))
            return *luminance < 0.5 ? platform::Color::white() : platform::Color::black();
    }
    if (!backgroundImage_ || backgroundImage_->isNull()) return platform::Color::black();
    const platform::Size points = backgroundSamplingImageSize_;
    const platform::Image& image = *backgroundImage_;
    const double px = point.x * image.pixelWidth() / std::max(1.0, points.width);
    const double py = (points.height - point.y) * image.pixelHeight() / std::max(1.0, points.height);
    const int x = std::clamp(int(px), 0, image.pixelWidth() - 1);
    const int y = std::clamp(int(py), 0, image.pixelHeight() - 1);
    return relativeLuminance(image.pixel(x, y)) < 0.18 ? platform::Color::white() : platform::Color::black();
}

bool SelectionOverlayView::textEditorShowsVisibleText() const {
    if (!textEditor_ || textEditor_->alpha() <= 0) return false;
    return textEditor_->style().attributes.foreground.alpha > 0;
}

void SelectionOverlayView::removeTextEditor() {
    if (!textEditor_) return;
    const bool showedText = textEditorShowsVisibleText();
    const bool hadKeys = textEditor_->isFirstResponder();
    textEditor_->textDidChange = nullptr;
    textEditor_->markedTextDidChange = nullptr;
    textEditor_->selectionDidChange = nullptr;
    textEditor_.reset();
    // The keys come back to the overlay itself.
    if (hadKeys) setFocus();
    if (showedText) invalidateEraserComposites(true);
}

bool SelectionOverlayView::textEditorMouseUpForwardingHandler(const platform::MouseEvent& event) {
    const Point p = event.locationInWindow;
    platform::systemLogf("tarnix text editor forwarding mouseUp point=(%.0f, %.0f) mode=%d", p.x, p.y,
                         int(interactionMode_));
    mouseUp(event);
    return true;
}

void SelectionOverlayView::textEditorRightMouseDownForwardingHandler(const platform::MouseEvent& event) {
    rightMouseDown(event);
}

// Before the overlay hands its result back or goes: the edit keeps its text, the watermark
// panel reports its pending change.
void SelectionOverlayView::finishTextAndWatermarkEditing() {
    commitTextEditing();
    if (watermarkPanel_ || activeTool_.isWatermark()) closeWatermarkPanel();
}

}  // namespace tarnix
