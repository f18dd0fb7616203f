/*
 * Edits plain multi-line text in a box, possibly rotated, laid over a parent view. TextEditorView
 * is a thin front: its calls go to a child Widget that holds the text, the cursor and anchor and
 * the input method's marked range, all in UTF-16 units, and lays out and paints the lines. Typing,
 * pasting, mouse events and the public editing calls meet in the same few methods, which end in
 * changed(): it rebuilds the lines if needed, repaints and then calls the owner back. Callbacks
 * may destroy the editor, so the widget outlives the front until the event loop's next turn.
 */
#include "platform/ui/text_editor_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/drawing/qt_color.h"
#include "platform/ui/view.h"

namespace tarnix::platform {

namespace {

// Covers LF, VT, FF, CR, NEL and the Unicode line and paragraph separators. relayout uses the same
// test, so text that was not filtered on its way in breaks at the same characters.
bool isLineBreak(char16_t u) {
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Text as the editor accepts it from the keyboard or the clipboard: every line break becomes
// one line feed (CR LF too), other control characters are dropped.
QString acceptedText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (isLineBreak(u)) {
            // The LF of a CR LF pair is skipped, or one break would become two: "a\r\nb" comes out
            // as "a\nb".
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out.append(QLatin1Char('\n'));
        } else if (u == 0x7F || u < 0x20 || (u >= 0x80 && u < 0xA0)) {
            // The tab (0x09) is among the dropped characters, so a pasted "a\tb" arrives as "ab".
            continue;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

constexpr double kCaretBlinkSeconds = 0.5;

}  // namespace

// The widget: the text model, its layout and its painting, and the events.
class TextEditorView::Widget : public QWidget {
  public:
    Widget(TextEditorView* owner, View& parent) : QWidget(&parent), owner_(owner) {
        setObjectName(QString::fromLatin1(kObjectName));
        setAttribute(Qt::WA_InputMethodEnabled, true);
        setAttribute(Qt::WA_TranslucentBackground, true);
        setAutoFillBackground(false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
        blink_.setInterval(int(kCaretBlinkSeconds * 1000));
        QObject::connect(&blink_, &QTimer::timeout, this, [this] {
            caretVisible_ = !caretVisible_;
            update();
        });
        // lines_ must hold its one empty line before the first query, because caretAt and indexAt
        // index it without checking for an empty list.
        relayout();
    }

    // The overlay window routes every key to the widget that grabbed the keyboard; the
    // editor takes that grab while it has the keys and gives it back when it ends.
    void takeKeyboardGrab() {
        // The grab is taken over just from another widget of the same window. With no grabber,
        // ordinary keyboard focus is enough; a grab held by another window is left alone.
        QWidget* grabber = QWidget::keyboardGrabber();
        if (grabber == nullptr || grabber == this || grabber->window() != window()) return;
        previousGrabber_ = grabber;
        grabKeyboard();
    }

    void returnKeyboardGrab() {
        if (QWidget::keyboardGrabber() != this) return;
        releaseKeyboard();
        // The earlier grabber is held by a QPointer: if it was deleted meanwhile, the keyboard is
        // simply released.
        if (previousGrabber_) previousGrabber_->grabKeyboard();
        previousGrabber_.clear();
    }

    // Cuts the widget off from an owner that is being destroyed. The grab goes back first, then
    // clearing owner_ silences the callbacks. The object name is cleared so that a search by name
    // no longer finds the dying widget, which lives until the event loop deletes it.
    void detach() {
        returnKeyboardGrab();
        owner_ = nullptr;
        blink_.stop();
        hide();
        setObjectName(QString());
        deleteLater();
    }

    // ---- model ----
    QString text_;
    // Cursor and anchor are UTF-16 offsets into text_. The anchor is the end that stays put while
    // a selection is extended and may lie on either side of the cursor; when both are equal there
    // is no selection.
    int cursor_ = 0;
    int anchor_ = 0;
    // Text the input method is still composing. It is already part of text_, so a plain
    // replacement of the text must drop or recompute this range.
    std::optional<std::pair<int, int>> marked_;  // start, length
    TextEditorStyle style_;
    // In the parent's coordinates with y growing upwards; boxTransform and placeWidget flip it for
    // Qt.
    Rect box_ = Rect::zero();
    double rotation_ = 0;
    Color caretColor_ = Color::black();
    double caretWidth_ = 1.5;
    double alpha_ = 1;
    bool editable_ = true;
    // Set while a left press taken by overlayMouseDown is held: the drag and the release then
    // belong to the overlay handlers and do not select text.
    bool forwarding_ = false;

    // One line of the text without its break characters. The layout holds a single unwrapped
    // QTextLine whose offsets count from the line's start, so callers subtract or add `start` when
    // they convert.
    struct Line {
        int start = 0;
        int length = 0;
        std::unique_ptr<QTextLayout> layout;
        QTextLine qline() const { return layout->lineAt(0); }
    };
    std::vector<Line> lines_;
    bool hasExtraLine_ = false;  // the last line is the empty one after a final break

    TextRange selection() const {
        const int a = std::min(cursor_, anchor_), b = std::max(cursor_, anchor_);
        return {size_t(a), size_t(b - a)};
    }

    double lineHeight() const {
        const Font& f = style_.attributes.font;
        // The descender is subtracted because it counts as negative below the baseline: ascender
        // 12, descender -3 and leading 1 give 16.
        return f.ascender() - f.descender() + f.leading();
    }

    Point origin() const { return {style_.horizontalInset, style_.verticalInset}; }

    int clampPosition(int position) const { return std::clamp(position, 0, int(text_.size())); }

    // Finds the next or previous cluster boundary, so that an emoji stored as a surrogate pair is
    // crossed in one step. The finder answers -1 when there is none in that direction, which
    // becomes the end or the start of the text.
    int graphemeBoundary(int position, bool forward) const {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
        finder.setPosition(clampPosition(position));
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0) return forward ? int(text_.size()) : 0;
        return int(next);
    }

    // A position moved onto a grapheme boundary (the start of the cluster it falls in).
    int snapped(int position) const {
        position = clampPosition(position);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
        finder.setPosition(position);
        // With "e" followed by a combining accent, position 1 is inside the cluster and moves to
        // 0, while 0 and 2 stay.
        if (finder.isAtBoundary()) return position;
        const qsizetype previous = finder.toPreviousBoundary();
        return previous < 0 ? 0 : int(previous);
    }

    // Rebuilds the lines from text_; it must run after each change of the text, the style or the
    // marked range, since caret, hit test and painting read lines_. "ab\ncd\n" gives the lines
    // (start 0, length 2), (3, 2) and (6, 0), the last being the extra line. There is at least one
    // line, even for empty text.
    void relayout() {
        lines_.clear();
        int start = 0;
        auto add = [this](int from, int to) {
            Line line;
            line.start = from;
            line.length = to - from;
            lines_.push_back(std::move(line));
        };
        for (int i = 0; i < text_.size(); ++i) {
            if (!isLineBreak(text_[i].unicode())) continue;
            add(start, i);
            // setText does not filter its text, so a CR LF pair can still occur here and must
            // count as one break.
            if (text_[i] == QLatin1Char('\r') && i + 1 < text_.size() && text_[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        add(start, int(text_.size()));
        // Empty text counts as an extra line too, so used() reports no area for it.
        hasExtraLine_ = text_.isEmpty() || isLineBreak(text_.back().unicode());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        for (Line& line : lines_) {
            line.layout = std::make_unique<QTextLayout>(text_.mid(line.start, line.length),
                                                        style_.attributes.font.qfont(), layoutDevice());
            line.layout->setTextOption(option);
            line.layout->setCacheEnabled(true);
            line.layout->setFormats(markedFormats(line));
            line.layout->beginLayout();
            // An empty line gets a valid QTextLine as well, so cursorToX and xToCursor work on it.
            QTextLine q = line.layout->createLine();
            q.setLineWidth(1e7);
            q.setPosition(QPointF(0, 0));
            line.layout->endLayout();
        }
    }

    // Gives the underline for the part of the marked text that lies in this line, in the line's
    // own offsets. Marked text at 4 with length 5, in a line from 6 to 16, is clipped to 6..9 and
    // becomes start 0, length 3.
    QList<QTextLayout::FormatRange> markedFormats(const Line& line) const {
        if (!marked_) return {};
        const int from = std::max(marked_->first, line.start);
        const int to = std::min(marked_->first + marked_->second, line.start + line.length);
        if (to <= from) return {};
        QTextLayout::FormatRange range;
        range.start = from - line.start;
        range.length = to - from;
        range.format.setFontUnderline(true);
        return {range};
    }

    size_t lineIndex(int position) const {
        size_t index = 0;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].start <= position) index = i;
        }
        return index;
    }

    // The area of the real lines, without the insets and without the extra line: for "ab\n" it is
    // one line high, and extraLine() begins right below it.
    Rect used() const {
        const size_t real = hasExtraLine_ ? lines_.size() - 1 : lines_.size();
        if (real == 0) return Rect::zero();
        double width = 0;
        for (size_t i = 0; i < real; ++i) width = std::max(width, lines_[i].qline().horizontalAdvance());
        return Rect(0, 0, width, lineHeight() * double(real));
    }

    std::optional<Rect> extraLine() const {
        if (!hasExtraLine_) return std::nullopt;
        return Rect(0, lineHeight() * double(lines_.size() - 1), 0, lineHeight());
    }

    // A rectangle of zero width in the box's top-down coordinates, insets included. A position
    // that falls within a break, between CR and LF, is shown at the end of the line before it.
    Rect caretAt(int position) const {
        position = clampPosition(position);
        const size_t i = lineIndex(position);
        const Line& line = lines_[i];
        const int offset = std::clamp(position - line.start, 0, line.length);
        const double x = line.qline().cursorToX(offset);
        const Point o = origin();
        return Rect(o.x + x, o.y + lineHeight() * double(i), 0, lineHeight());
    }

    // Points above the first line or below the last are taken to that line. With a line height of
    // 16 and a vertical inset of 4, y = 40 gives floor(36 / 16), which is row 2. The lower bound
    // on the height avoids a division by zero, and the result is snapped so that the caret never
    // lands inside a cluster.
    int indexAt(Point p) const {
        const Point o = origin();
        const double row = std::floor((p.y - o.y) / std::max(lineHeight(), 1.0));
        const size_t i = size_t(std::clamp(row, 0.0, double(lines_.size() - 1)));
        const Line& line = lines_[i];
        const int offset = line.qline().xToCursor(p.x - o.x, QTextLine::CursorBetweenCharacters);
        return snapped(line.start + std::clamp(offset, 0, line.length));
    }

    // ---- geometry ----
    // The transform from the box's own top-down coordinates to the widget's.
    QTransform boxTransform() const {
        // The box's centre is flipped from y-up to y-down and then made relative to the widget: in
        // a parent 600 high, midY 200 lies 400 from the top, and a widget at y 350 sees it at 50.
        // The widget's current position enters here, so the result is valid only after
        // setGeometry.
        const double parentHeight = parentWidget() ? parentWidget()->height() : 0;
        const QPointF centre(box_.midX() - x(), parentHeight - box_.midY() - y());
        QTransform t;
        t.translate(centre.x(), centre.y());
        // QTransform applies the step written last first: a point is moved so that the box's
        // centre is the origin, then turned, then moved into place. The angle is negated because y
        // grows downwards here.
        t.rotateRadians(-rotation_);
        t.translate(-box_.width() / 2, -box_.height() / 2);
        return t;
    }

    QPolygonF boxPolygon(double grow) const {
        const QRectF r(-grow, -grow, box_.width() + 2 * grow, box_.height() + 2 * grow);
        return boxTransform().map(QPolygonF(r));
    }

    void placeWidget() {
        const double parentHeight = parentWidget() ? parentWidget()->height() : 0;
        const double margin = caretWidth_ + 3;
        // The upright rectangle that encloses the turned box: 100 x 20 turned by 90 degrees needs
        // 20 x 100. The margin leaves room for the caret, half of which can lie outside the box,
        // and exceeds the growth of the mask by one point.
        const double c = std::cos(rotation_), s = std::sin(rotation_);
        const double w = std::fabs(box_.width() * c) + std::fabs(box_.height() * s);
        const double h = std::fabs(box_.width() * s) + std::fabs(box_.height() * c);
        const double left = box_.midX() - w / 2 - margin;
        const double top = parentHeight - box_.midY() - h / 2 - margin;
        const QRect frame(int(std::floor(left)), int(std::floor(top)), int(std::ceil(w + 2 * margin)) + 1,
                          int(std::ceil(h + 2 * margin)) + 1);
        // The geometry must be set before the mask, because boxPolygon is computed from the
        // widget's position.
        setGeometry(frame);
        // Presses outside the (rotated) box fall through to the view below.
        setMask(QRegion(boxPolygon(caretWidth_ + 2).toPolygon()));
        update();
        updateMicroFocus();
    }

    Point boxPoint(const QPointF& widgetPoint) const {
        const QPointF p = boxTransform().inverted().map(widgetPoint);
        return {p.x(), p.y()};
    }

    // ---- editing ----
    void changed(bool textChanged) {
        // The lines come first: updateMicroFocus makes the input method ask for the caret
        // rectangle, and the callbacks may ask for geometry, both read from lines_.
        if (textChanged) relayout();
        caretVisible_ = true;
        // Restarting the timer keeps the caret visible for a full interval after each edit or
        // move.
        if (blink_.isActive()) blink_.start();
        update();
        updateMicroFocus();
        // The first callback may destroy the editor. The widget survives that, since detach only
        // schedules its deletion, and the second notify then finds no owner and does nothing.
        if (textChanged) notify(&TextEditorView::textDidChange);
        notify(&TextEditorView::selectionDidChange);
    }

    // Puts `with` in place of from..to and leaves a bare caret after it. The marked range is
    // dropped because its offsets no longer fit the new text. Whether the editor is editable is
    // for the callers to check.
    void replace(int from, int to, const QString& with) {
        from = clampPosition(from);
        to = clampPosition(std::max(from, to));
        text_.replace(from, to - from, with);
        marked_.reset();
        cursor_ = anchor_ = from + int(with.size());
        changed(true);
    }

    void insert(const QString& text) {
        if (!editable_) return;
        const QString accepted = acceptedText(text);
        // Empty text is refused just when there is nothing to replace; with a selection or marked
        // text it deletes that.
        if (accepted.isEmpty() && !marked_ && cursor_ == anchor_) return;
        int from = std::min(cursor_, anchor_), to = std::max(cursor_, anchor_);
        // Marked text is replaced in preference to the selection, so that typed or pasted text
        // does not leave an unfinished composition behind.
        if (marked_) from = marked_->first, to = marked_->first + marked_->second;
        // Noted beforehand, because replace() clears marked_.
        const bool hadMarked = marked_.has_value();
        replace(from, to, accepted);
        if (hadMarked) notify(&TextEditorView::markedTextDidChange);
    }

    void deleteSelectionOr(bool forward) {
        if (!editable_) return;
        if (cursor_ != anchor_) {
            replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), QString());
            return;
        }
        const int other = graphemeBoundary(cursor_, forward);
        // At the start or end of the text there is nothing to delete, and no callback runs.
        if (other == cursor_) return;
        replace(std::min(cursor_, other), std::max(cursor_, other), QString());
    }

    // Cursor moves by key or mouse end here. The position is clamped and snapped, and without
    // `extend` the anchor follows, which clears the selection. selectionDidChange is called even
    // if the cursor stays where it was.
    void moveTo(int position, bool extend) {
        cursor_ = snapped(position);
        if (!extend) anchor_ = cursor_;
        changed(false);
    }

    void moveHorizontally(bool forward, bool extend) {
        // Without `extend`, an arrow key first collapses the selection to its edge: for 3..7,
        // right goes to 7 and left to 3, with no further step.
        if (!extend && cursor_ != anchor_) {
            moveTo(forward ? std::max(cursor_, anchor_) : std::min(cursor_, anchor_), false);
            return;
        }
        moveTo(graphemeBoundary(cursor_, forward), extend);
    }

    // Keeps the caret's horizontal place by looking up its x in the target line. The x is taken
    // afresh at each step, so after a short line the caret goes on from that line's end. Above the
    // first line it goes to the start of the text, below the last to the end.
    void moveVertically(int delta, bool extend) {
        const long target = long(lineIndex(cursor_)) + delta;
        if (target < 0) return moveTo(0, extend);
        if (target >= long(lines_.size())) return moveTo(int(text_.size()), extend);
        const Line& from = lines_[lineIndex(cursor_)];
        const double x = from.qline().cursorToX(cursor_ - from.start);
        const Line& to = lines_[size_t(target)];
        moveTo(to.start + to.qline().xToCursor(x, QTextLine::CursorBetweenCharacters), extend);
    }

    // Calls one of the owner's callbacks through a copy: the owner may go while it runs.
    void notify(std::function<void()> TextEditorView::*callback) {
        if (!owner_ || !(owner_->*callback)) return;
        const std::function<void()> handler = owner_->*callback;
        handler();
    }

    bool isFocused() const {
        // Either way of receiving keys counts: the keyboard grab, or being the window's focus
        // widget, which a window remembers even while it is inactive.
        return QWidget::keyboardGrabber() == this || (window() && window()->focusWidget() == this);
    }

    // Must run after a change of focus, grab or editability. A timer that already runs is left
    // alone, so the rhythm is not disturbed.
    void syncBlink() {
        if (isFocused() && editable_) {
            if (!blink_.isActive()) blink_.start();
        } else {
            blink_.stop();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // A fully transparent editor paints nothing, but it still takes keys and presses.
        if (alpha_ <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setOpacity(std::min(alpha_, 1.0));
        // From here on the painting uses the box's top-down coordinates. The selection goes below
        // the text and the caret on top.
        painter.setTransform(boxTransform());
        paintSelection(painter);
        paintLines(painter);
        paintCaret(painter);
    }

    void paintSelection(QPainter& painter) const {
        if (cursor_ == anchor_) return;
        const int from = std::min(cursor_, anchor_), to = std::max(cursor_, anchor_);
        const Point o = origin();
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& line = lines_[i];
            const int a = std::max(from, line.start), b = std::min(to, line.start + line.length);
            const bool coversBreak = to > line.start + line.length && i + 1 < lines_.size();
            if (b < a || (a == b && !coversBreak)) continue;
            const double x0 = line.qline().cursorToX(a - line.start);
            double x1 = line.qline().cursorToX(b - line.start);
            if (coversBreak) x1 += lineHeight() / 4;
            painter.fillRect(QRectF(o.x + x0, o.y + lineHeight() * double(i), x1 - x0, lineHeight()),
                             QColor::fromRgbF(0.2f, 0.45f, 0.95f, 0.35f));
        }
    }

    // Line i with its baseline at the font's ascender below the line's top, as TextLayout
    // draws it.
    void paintLines(QPainter& painter) const {
        const Point o = origin();
        const double ascender = style_.attributes.font.ascender();
        const double oblique = style_.attributes.obliqueness;
        painter.setPen(toQColor(style_.attributes.foreground));
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& line = lines_[i];
            if (line.length == 0) continue;
            painter.save();
            painter.translate(o.x, o.y + double(i) * lineHeight() + ascender);
            // The slant is applied with the origin on the baseline, so the baseline stays in
            // place. y is negative above it: with an obliqueness of 0.2, a point 10 above moves 2
            // to the right.
            if (oblique != 0 && std::isfinite(oblique)) painter.shear(-oblique, 0);
            // Drawing starts one ascent higher, which puts Qt's own baseline exactly on the
            // translated origin.
            line.layout->draw(&painter, QPointF(0, -line.qline().ascent()));
            painter.restore();
        }
    }

    void paintCaret(QPainter& painter) const {
        if (!editable_ || cursor_ != anchor_ || !caretVisible_ || !isFocused()) return;
        const Rect k = caretAt(cursor_);
        // In a box lower than one line the caret is cut to the box's height, but to no less than
        // 1.
        const double height = std::min(k.height(), std::max(box_.height(), 1.0));
        painter.fillRect(QRectF(k.minX() - caretWidth_ / 2, k.minY(), caretWidth_, height),
                         toQColor(caretColor_));
    }

    void focusInEvent(QFocusEvent* event) override {
        caretVisible_ = true;
        syncBlink();
        update();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        syncBlink();
        update();
        QWidget::focusOutEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!editable_) return event->ignore();
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        // Commands come before the modifier test, which would otherwise turn away Ctrl+C and the
        // other clipboard keys. Events that are ignored travel on to the parent widget.
        if (handleCommandKey(*event, shift)) return event->accept();
        if (event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::MetaModifier))
            return event->ignore();
        // Keys without printable text leave nothing here and are ignored, so the parent gets them.
        const QString accepted = acceptedText(event->text());
        if (accepted.isEmpty()) return event->ignore();
        insert(accepted);
        event->accept();
    }

    bool handleCommandKey(const QKeyEvent& event, bool shift) {
        if (event.matches(QKeySequence::SelectAll)) return selectAllText(), true;
        if (event.matches(QKeySequence::Copy)) return copyText(), true;
        if (event.matches(QKeySequence::Cut)) return cutText(), true;
        if (event.matches(QKeySequence::Paste)) return pasteText(), true;
        switch (event.key()) {
            case Qt::Key_Left:
                return moveHorizontally(false, shift), true;
            case Qt::Key_Right:
                return moveHorizontally(true, shift), true;
            case Qt::Key_Up:
                return moveVertically(-1, shift), true;
            case Qt::Key_Down:
                return moveVertically(1, shift), true;
            case Qt::Key_Home:
                return moveTo(lines_[lineIndex(cursor_)].start, shift), true;
            case Qt::Key_End: {
                const Line& line = lines_[lineIndex(cursor_)];
                return moveTo(line.start + line.length, shift), true;
            }
            case Qt::Key_Backspace:
                return deleteSelectionOr(false), true;
            case Qt::Key_Delete:
                return deleteSelectionOr(true), true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The owner is asked first and can use Return to end the edit; a line feed is
                // inserted only if it does not take the command.
                if (!command("insertNewline:")) insert(QStringLiteral("\n"));
                return true;
            case Qt::Key_Escape:
                // If the owner does not take it, Escape goes on through keyPressEvent, where its
                // control character is dropped and the event is ignored.
                return command("cancelOperation:");
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                return true;  // no tab characters in an annotation, and no focus moves
            default:
                return false;
        }
    }

    bool command(std::string_view selector) {
        if (!owner_ || !owner_->doCommand) return false;
        const auto handler = owner_->doCommand;  // the owner may go while it runs
        return handler(selector);
    }

    // Qt offers Tab to focus movement before keyPressEvent; refusing it here lets the key reach
    // handleCommandKey.
    bool focusNextPrevChild(bool) override { return false; }

    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!editable_) return event->ignore();
        int from = std::min(cursor_, anchor_), to = std::max(cursor_, anchor_);
        // A running composition is replaced as a whole by each event. The event's own replacement
        // range, relative to the cursor, counts only when no text is marked.
        if (marked_) {
            from = marked_->first;
            to = marked_->first + marked_->second;
        } else if (event->replacementLength() > 0) {
            from = clampPosition(cursor_ + event->replacementStart());
            to = clampPosition(from + event->replacementLength());
        }
        const QString commit = acceptedText(event->commitString());
        const QString preedit = event->preeditString();
        // Committed text and the new composition go in together. With from = 5, commit "ab" and
        // preedit "cde", the composition starts at 7, is marked as (7, 3), and the caret is at 10;
        // a cursor attribute with start 1 puts it at 8.
        text_.replace(from, to - from, commit + preedit);
        const int preeditStart = from + int(commit.size());
        int caret = preeditStart + int(preedit.size());
        for (const QInputMethodEvent::Attribute& a : event->attributes()) {
            if (a.type == QInputMethodEvent::Cursor)
                caret = preeditStart + std::clamp(a.start, 0, int(preedit.size()));
        }
        // True also when a composition has just ended, so the owner hears of its disappearance.
        const bool markedChanged = marked_.has_value() || !preedit.isEmpty();
        marked_.reset();
        if (!preedit.isEmpty()) marked_ = std::pair(preeditStart, int(preedit.size()));
        cursor_ = anchor_ = caret;
        // marked_ has to be set by now, since relayout underlines it and the callbacks may read
        // it. This is why replace(), which clears the range and notifies at once, is not used
        // here.
        changed(true);
        if (markedChanged) notify(&TextEditorView::markedTextDidChange);
        event->accept();
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        switch (query) {
            case Qt::ImEnabled:
                return editable_;
            case Qt::ImCursorRectangle:
            case Qt::ImAnchorRectangle: {
                const Rect k = caretAt(cursor_);
                // The input method wants widget coordinates, so the caret is mapped through the
                // rotation to its bounding rectangle. It gets a width of at least 1, because
                // caretAt returns none.
                return boxTransform().mapRect(
                    QRectF(k.minX(), k.minY(), std::max(k.width(), 1.0), k.height()));
            }
            case Qt::ImFont:
                return style_.attributes.font.qfont();
            case Qt::ImCursorPosition:
            // Both positions are the same because the surrounding text below is the whole text.
            case Qt::ImAbsolutePosition:
                return cursor_;
            case Qt::ImAnchorPosition:
                return anchor_;
            case Qt::ImSurroundingText:
                return text_;
            case Qt::ImCurrentSelection:
                return text_.mid(std::min(cursor_, anchor_), std::abs(cursor_ - anchor_));
            case Qt::ImHints:
                return int(Qt::ImhMultiLine);
            default:
                return QWidget::inputMethodQuery(query);
        }
    }

    int windowHeight() const { return window() ? window()->height() : height(); }

    void mousePressEvent(QMouseEvent* event) override {
        const MouseEvent record = mouseEventFromQt(*event, windowHeight(), clicks_);
        // A handler may destroy the editor, and even the widget with its parent; `alive` becomes
        // null in the latter case.
        QPointer<Widget> alive(this);
        if (event->button() == Qt::RightButton) {
            if (owner_ && owner_->overlayRightMouseDown) {
                const auto handler = owner_->overlayRightMouseDown;
                handler(record);
            }
            return;
        }
        if (event->button() != Qt::LeftButton) return;
        // The overlay gets the first say on a left press. If it takes the press, the caret stays
        // where it is and the gesture is forwarded until the release.
        if (owner_ && owner_->overlayMouseDown) {
            const auto handler = owner_->overlayMouseDown;
            if (handler(record)) {
                if (alive) forwarding_ = true;
                return;
            }
        }
        // The handler may have refused the press and still have ended the edit, which clears
        // owner_.
        if (!alive || !owner_) return;
        moveTo(indexAt(boxPoint(event->position())), event->modifiers().testFlag(Qt::ShiftModifier));
    }

    // Qt sends this event in place of the second press, so it must be handled as one or that press
    // would be lost.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!event->buttons().testFlag(Qt::LeftButton)) return;
        const MouseEvent record = mouseEventFromQt(*event, windowHeight(), clicks_);
        if (forwarding_ && owner_ && owner_->overlayMouseDragged) {
            const auto handler = owner_->overlayMouseDragged;
            if (handler(record)) return;
        }
        // A forwarded drag never selects text, even when the drag handler is absent or returns
        // false.
        if (!owner_ || forwarding_) return;
        moveTo(indexAt(boxPoint(event->position())), true);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !forwarding_) return;
        const MouseEvent record = mouseEventFromQt(*event, windowHeight(), clicks_);
        // Cleared before the handler runs, because the handler may destroy the editor.
        forwarding_ = false;
        if (owner_ && owner_->overlayMouseUp) {
            const auto handler = owner_->overlayMouseUp;
            handler(record);
        }
    }

  public:
    void selectAllText() {
        anchor_ = 0;
        cursor_ = int(text_.size());
        changed(false);
    }
    void copyText() const {
        if (cursor_ == anchor_) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text_.mid(std::min(cursor_, anchor_), std::abs(cursor_ - anchor_)));
    }
    void cutText() {
        if (!editable_ || cursor_ == anchor_) return;
        copyText();
        // With a selection the direction does not matter: the selection itself is deleted.
        deleteSelectionOr(false);
    }
    void pasteText() {
        // Clipboard text goes through insert(), which filters it and refuses it in a read-only
        // editor.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) insert(clipboard->text());
    }

    // Null once the editor is gone; code that calls back must check it again after each handler.
    TextEditorView* owner_;
    QPointer<QWidget> previousGrabber_;
    ClickCounter clicks_;
    QTimer blink_;
    bool caretVisible_ = true;
};

// The widget is a child of the parent view and may be deleted with it. The pointer then turns
// null, and the public methods do nothing or answer with a default.
struct TextEditorView::Impl {
    QPointer<Widget> widget;
};

namespace {
// A stand-in answer for an editor whose parent view is already gone.
const TextEditorStyle& defaultStyle() {
    // style() returns a reference, so this default has to outlive the call.
    static const TextEditorStyle style;
    return style;
}
}  // namespace

TextEditorView::TextEditorView(View& parent) : impl_(std::make_unique<Impl>()) {
    impl_->widget = new Widget(this, parent);
    impl_->widget->show();
}

// The widget may be in the middle of one of its own events (a press that ends the edit), so
// it goes on the next turn of the event loop; it stops calling back at once.
TextEditorView::~TextEditorView() {
    if (impl_->widget) impl_->widget->detach();
}

std::string TextEditorView::text() const {
    return impl_->widget ? impl_->widget->text_.toStdString() : std::string();
}

// Replaces the text without calling the owner back and works in a read-only editor too. Line
// breaks and control characters are kept as given. A composition is forgotten, and the caret goes
// to the end.
void TextEditorView::setText(std::string_view text) {
    Widget* w = impl_->widget;
    if (!w) return;
    w->text_ = QString::fromUtf8(text.data(), qsizetype(text.size()));
    w->marked_.reset();
    w->cursor_ = w->anchor_ = int(w->text_.size());
    w->relayout();
    w->update();
}

size_t TextEditorView::length() const {
    // Counted in UTF-16 units, like the positions and ranges, not in the bytes of text(): a single
    // "é" has length 1 but two bytes in UTF-8.
    return impl_->widget ? size_t(impl_->widget->text_.size()) : 0;
}

TextRange TextEditorView::selectedRange() const {
    return impl_->widget ? impl_->widget->selection() : TextRange{};
}

void TextEditorView::setSelectedRange(TextRange range) {
    Widget* w = impl_->widget;
    if (!w) return;
    // The bound is applied before the conversion to int, so an oversized location means the end of
    // the text.
    w->anchor_ = w->snapped(int(std::min(range.location, size_t(w->text_.size()))));
    w->cursor_ = w->snapped(int(std::min(range.end(), size_t(w->text_.size()))));
    if (w->cursor_ != w->anchor_ && range.length > 0) {
        // The end of a selection moves forward to the end of the cluster it falls in.
        const int end = int(std::min(range.end(), size_t(w->text_.size())));
        // In "a", "e" and a combining accent, the range 0..2 ends inside the cluster: the cursor
        // was snapped back to 1 and now moves on to 3, so the accented letter is selected whole.
        if (w->cursor_ < end) w->cursor_ = w->graphemeBoundary(w->cursor_, true);
    }
    w->changed(false);
}

std::optional<TextRange> TextEditorView::markedRange() const {
    if (!impl_->widget || !impl_->widget->marked_) return std::nullopt;
    return TextRange{size_t(impl_->widget->marked_->first), size_t(impl_->widget->marked_->second)};
}

void TextEditorView::setStyle(const TextEditorStyle& style) {
    Widget* w = impl_->widget;
    if (!w) return;
    w->style_ = style;
    // A new font changes the widths within each line, so the lines are laid out again before the
    // widget is placed and repainted.
    w->relayout();
    w->placeWidget();
}

const TextEditorStyle& TextEditorView::style() const {
    return impl_->widget ? impl_->widget->style_ : defaultStyle();
}

void TextEditorView::setBox(const Rect& boxInParent, double rotationRadians) {
    Widget* w = impl_->widget;
    if (!w) return;
    // placeWidget and boxTransform expect non-negative sizes and a finite angle; a NaN would
    // spread through the sine and cosine into the widget's frame.
    w->box_ = boxInParent.standardized();
    w->rotation_ = std::isfinite(rotationRadians) ? rotationRadians : 0;
    w->placeWidget();
}

Rect TextEditorView::box() const {
    return impl_->widget ? impl_->widget->box_ : Rect::zero();
}

double TextEditorView::rotation() const {
    return impl_->widget ? impl_->widget->rotation_ : 0;
}

void TextEditorView::setCaretColor(const Color& color) {
    if (!impl_->widget) return;
    impl_->widget->caretColor_ = color;
    impl_->widget->update();
}

void TextEditorView::setCaretWidth(double width) {
    if (!impl_->widget) return;
    impl_->widget->caretWidth_ = width;
    // The caret's width enters the widget's margin and its mask, so a repaint alone would not do.
    impl_->widget->placeWidget();
}

double TextEditorView::caretWidth() const {
    return impl_->widget ? impl_->widget->caretWidth_ : 0;
}

void TextEditorView::setAlpha(double alpha) {
    if (!impl_->widget) return;
    impl_->widget->alpha_ = alpha;
    impl_->widget->update();
}

double TextEditorView::alpha() const {
    return impl_->widget ? impl_->widget->alpha_ : 0;
}

void TextEditorView::setEditable(bool editable) {
    Widget* w = impl_->widget;
    if (!w) return;
    w->editable_ = editable;
    w->setAttribute(Qt::WA_InputMethodEnabled, editable);
    // A read-only editor must not hold on to the window's keys. The grab goes back before
    // syncBlink, which looks at it to decide whether the caret blinks.
    if (!editable) w->returnKeyboardGrab();
    w->syncBlink();
    w->update();
}

bool TextEditorView::isEditable() const {
    return impl_->widget && impl_->widget->editable_;
}

Point TextEditorView::textOrigin() const {
    return impl_->widget ? impl_->widget->origin() : Point();
}

double TextEditorView::lineHeight() const {
    return impl_->widget ? impl_->widget->lineHeight() : 0;
}

Rect TextEditorView::usedRect() const {
    return impl_->widget ? impl_->widget->used() : Rect::zero();
}

std::optional<Rect> TextEditorView::extraLineFragmentRect() const {
    return impl_->widget ? impl_->widget->extraLine() : std::nullopt;
}

Rect TextEditorView::caretRect(size_t location) const {
    // The location is limited to the text's length while still a size_t; the rectangle is in the
    // box's own coordinates, like the point characterIndex takes.
    return impl_->widget ? impl_->widget->caretAt(int(std::min(location, length()))) : Rect::zero();
}

size_t TextEditorView::characterIndex(Point boxPoint) const {
    return impl_->widget ? size_t(impl_->widget->indexAt(boxPoint)) : 0;
}

bool TextEditorView::makeFirstResponder() {
    Widget* w = impl_->widget;
    // A hidden widget cannot take the focus, so the call fails here without disturbing the present
    // grabber.
    if (!w || !w->isVisible()) return false;
    w->setFocus(Qt::OtherFocusReason);
    w->takeKeyboardGrab();
    w->syncBlink();
    // Reports the state actually reached rather than assuming that the focus request worked.
    return isFirstResponder();
}

bool TextEditorView::isFirstResponder() const {
    return impl_->widget && impl_->widget->isFocused();
}

// Acts like typing, unlike setText: the text is filtered, replaces the selection or the marked
// text, is refused when read-only, and the callbacks run.
void TextEditorView::insertText(std::string_view text) {
    if (impl_->widget) impl_->widget->insert(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void TextEditorView::deleteBackward() {
    if (impl_->widget) impl_->widget->deleteSelectionOr(false);
}

void TextEditorView::deleteForward() {
    if (impl_->widget) impl_->widget->deleteSelectionOr(true);
}

// The four move calls work in a read-only editor as well; with `extend` the anchor stays and the
// selection grows or shrinks.
void TextEditorView::moveLeft(bool extend) {
    if (impl_->widget) impl_->widget->moveHorizontally(false, extend);
}

void TextEditorView::moveRight(bool extend) {
    if (impl_->widget) impl_->widget->moveHorizontally(true, extend);
}

void TextEditorView::moveUp(bool extend) {
    if (impl_->widget) impl_->widget->moveVertically(-1, extend);
}

void TextEditorView::moveDown(bool extend) {
    if (impl_->widget) impl_->widget->moveVertically(1, extend);
}

void TextEditorView::selectAll() {
    if (impl_->widget) impl_->widget->selectAllText();
}

void TextEditorView::copy() const {
    if (impl_->widget) impl_->widget->copyText();
}

void TextEditorView::cut() {
    if (impl_->widget) impl_->widget->cutText();
}

void TextEditorView::paste() {
    if (impl_->widget) impl_->widget->pasteText();
}

}  // namespace tarnix::platform
