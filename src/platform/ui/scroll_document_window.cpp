/*
 * Shows a tall image in a window of its own, scaled to the viewport's width and scrolled
 * vertically, and can hold other platform windows as child widgets. Host is the top-level widget
 * and Area the scroll area inside it; both reach back to the owner for the image and the handlers,
 * and turn Qt events into handler calls. The scroll bar's value is the only record of the scroll
 * position, in view points, and its range has to be recomputed whenever the image or the area's
 * size changes. Handlers are optional, so each is tested before it is called.
 */
#include "platform/ui/scroll_document_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/core/screen.h"
#include "platform/ui/window.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {

namespace {

// One wheel notch or arrow key, in view points.
constexpr int kDocumentLineStep = 48;
constexpr int kDocumentMinimumWidth = 240;
constexpr int kDocumentMinimumHeight = 160;

// The top-level widget of an embeddable platform window: the parent of its content view.
QWidget* hostWidgetOf(Window& child) {
    // Null when the child has no content view or that view has no parent; the callers then do
    // nothing.
    View* content = child.contentView();
    return content != nullptr ? content->parentWidget() : nullptr;
}

}  // namespace

// The scrolled view: draws the visible rows of the image scaled to the viewport's width.
class ScrollDocumentWindow::Area final : public QAbstractScrollArea {
  public:
    explicit Area(ScrollDocumentWindow& owner) : owner_(owner) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer clears the viewport before a paint, so paintEvent must fill the whole dirty
        // rectangle itself, including any part below the image.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        verticalScrollBar()->setSingleStep(kDocumentLineStep);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
            // Runs for every change of the value, whether it comes from the user, from scrollTo or
            // from a shrinking range that pulls the position back.
            if (owner_.handlers_.scrolled) owner_.handlers_.scrolled();
        });
    }

    // The viewport's size, worked out from the area's own: Qt lays a hidden area's viewport
    // out only when it is shown, and the editor needs its geometry before that.
    QSize viewportExtent() const {
        // The bar is always on, so its width is always taken off: an area 500 wide with a 16 wide
        // bar leaves 484.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return {std::max(0, width() - bar), height()};
    }
    double scale() const {
        const double width = owner_.image_.pointSize().width;
        // An image without width gets scale 1, which avoids a division by zero.
        return width > 0 ? viewportExtent().width() / width : 1.0;
    }
    double documentHeight() const { return owner_.image_.pointSize().height * scale(); }

    void updateRange() {
        const int height = viewportExtent().height();
        // An image of 1000 by 5000 points in a viewport of 500 by 400 has scale 0.5 and height
        // 2500, so the maximum is 2100. An image that fits gives 0, and no scrolling.
        const int maximum = std::max(0, int(std::floor(documentHeight())) - height);
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(std::max(1, height));
        bar->setRange(0, maximum);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }

    // The rows already drawn move with the view; only the uncovered band is drawn again.
    void scrollContentsBy(int dx, int dy) override { viewport()->scroll(dx, dy); }

    void paintEvent(QPaintEvent* event) override {
        const double ratio = viewport()->devicePixelRatioF();
        // The first paint only records the ratio; later ones report a change, for example after a
        // move to a screen of another density. The handler runs before the painter is opened.
        if (lastRatio_ != 0 && ratio != lastRatio_ && owner_.handlers_.backingChanged)
            owner_.handlers_.backingChanged();
        lastRatio_ = ratio;
        QPainter painter(viewport());
        const QRect dirty = event->rect();
        painter.fillRect(dirty, palette().color(QPalette::Window));
        const Image& image = owner_.image_;
        if (image.isNull() || image.pointSize().width <= 0) return;
        const double s = scale();
        const double top = verticalScrollBar()->value();
        const double docHeight = documentHeight();
        // The dirty band in document points, then in image pixels.
        const double y0 = std::max(0.0, top + dirty.top());
        // QRect's bottom() is the last row inside the rectangle, so one is added to get the band's
        // end.
        const double y1 = std::min(docHeight, top + dirty.bottom() + 1.0);
        if (y1 <= y0) return;
        // Only the band's part of the image is drawn. For 10000 pixels shown 2500 points high the
        // factor is 4: at scroll position 100, a dirty band of rows 0 to 49 covers document rows
        // 100 to 150, taken from pixel row 400 on for 200 rows.
        const double pixelsPerViewPoint = image.pixelHeight() / docHeight;
        const QRectF source(0, y0 * pixelsPerViewPoint, image.pixelWidth(), (y1 - y0) * pixelsPerViewPoint);
        const QRectF target(0, y0 - top, owner_.image_.pointSize().width * s, y1 - y0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image.qimage(), source);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Modifier keys go to flagsChanged alone and never reach keyDown. The pressed key's own
        // flag is added here, and removed in keyReleaseEvent, so that the reported state includes
        // this very change whatever the event's modifiers say.
        if (const uint64_t flag = modifierFlagOfQtKey(event->key())) {
            if (owner_.handlers_.flagsChanged)
                owner_.handlers_.flagsChanged(modifierFlagsFromQt(event->modifiers().toInt()) | flag);
            return;
        }
        // A handler that returns true consumes the key; otherwise the scroll area gets it and may
        // scroll, as with the arrow keys.
        if (owner_.handlers_.keyDown && owner_.handlers_.keyDown(keyEventFromQt(*event))) return;
        QAbstractScrollArea::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent* event) override {
        if (const uint64_t flag = modifierFlagOfQtKey(event->key())) {
            if (owner_.handlers_.flagsChanged)
                owner_.handlers_.flagsChanged(modifierFlagsFromQt(event->modifiers().toInt()) & ~flag);
            return;
        }
        QAbstractScrollArea::keyReleaseEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (owner_.handlers_.contextMenu)
            owner_.handlers_.contextMenu(pointFromQt(QPointF(event->globalPos())));
    }

  private:
    ScrollDocumentWindow& owner_;
    double lastRatio_ = 0;
};

// The top-level window: reports moves, resizes, state changes and the close button.
class ScrollDocumentWindow::Host final : public QWidget {
  public:
    explicit Host(ScrollDocumentWindow& owner) : QWidget(nullptr, Qt::Window), owner_(owner) {
        // The owner holds this widget in a smart pointer, so Qt must not delete it on close as
        // well.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMinimumSize(kDocumentMinimumWidth, kDocumentMinimumHeight);
    }

  protected:
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (owner_.handlers_.moved) owner_.handlers_.moved();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Resizes can arrive before the area exists, while the window is still being built.
        if (owner_.area_ != nullptr) {
            owner_.area_->setGeometry(rect());
            owner_.area_->updateRange();
        }
        if (owner_.handlers_.resized) owner_.handlers_.resized();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange) return;
        const bool minimized = windowState().testFlag(Qt::WindowMinimized);
        // State changes also come from maximizing and the like; only a flip of the minimized bit
        // is reported, once for each flip.
        if (minimized == wasMinimized_) return;
        wasMinimized_ = minimized;
        if (minimized && owner_.handlers_.minimized) owner_.handlers_.minimized();
        if (!minimized && owner_.handlers_.restored) owner_.handlers_.restored();
    }
    void closeEvent(QCloseEvent* event) override {
        if (!owner_.closing_) {
            // Set before the handler runs, so that a handler which closes the window again does
            // not get a second willClose.
            owner_.closing_ = true;
            if (owner_.handlers_.willClose) owner_.handlers_.willClose();
        }
        event->accept();
    }

  private:
    ScrollDocumentWindow& owner_;
    bool wasMinimized_ = false;
};

// The host has to exist before the area, which becomes its child and is deleted with it; area_ is
// therefore a plain pointer. The range is computed here already, so geometry and scroll queries
// work before the window is shown.
ScrollDocumentWindow::ScrollDocumentWindow(const Rect& contentFrame, const std::string& title, Image image)
    : image_(std::move(image)), host_(std::make_unique<Host>(*this)) {
    area_ = new Area(*this);
    area_->setParent(host_.get());
    host_->setWindowTitle(QString::fromStdString(title));
    host_->setObjectName("tarnix-long-image-editor");
    host_->setWindowRole("tarnix-long-image-editor");
    setContentFrame(contentFrame);
    area_->updateRange();
}

ScrollDocumentWindow::~ScrollDocumentWindow() {
    // Destroying the widgets can still raise events; with the handlers emptied first, none of them
    // reaches a receiver that may be gone.
    handlers_ = {};
}

void ScrollDocumentWindow::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
}

void ScrollDocumentWindow::setTitle(const std::string& title) {
    host_->setWindowTitle(QString::fromStdString(title));
}

std::string ScrollDocumentWindow::title() const {
    return host_->windowTitle().toStdString();
}

// The scroll position is kept where the new range allows it; a shorter document pulls it back to
// the new maximum, which then reports a scroll.
void ScrollDocumentWindow::setImage(Image image) {
    image_ = std::move(image);
    area_->updateRange();
    area_->viewport()->update();
}

Size ScrollDocumentWindow::viewportSize() const {
    const QSize size = area_->viewportExtent();
    return {double(size.width()), double(size.height())};
}

double ScrollDocumentWindow::documentScale() const {
    return area_->scale();
}

double ScrollDocumentWindow::documentHeight() const {
    return area_->documentHeight();
}

double ScrollDocumentWindow::scrollY() const {
    return area_->verticalScrollBar()->value();
}

double ScrollDocumentWindow::maximumScrollY() const {
    // Recomputed on demand, so that the answer fits the current image and size even if no resize
    // event has come yet.
    area_->updateRange();
    return area_->verticalScrollBar()->maximum();
}

void ScrollDocumentWindow::scrollTo(double y) {
    area_->updateRange();
    const double clamped = std::clamp(y, 0.0, maximumScrollY());
    area_->verticalScrollBar()->setValue(int(std::lround(clamped)));
}

Rect ScrollDocumentWindow::contentFrame() const {
    return rectFromQt(QRectF(host_->geometry()));
}

// The frame is that of the content, without the window manager's decorations. Sizes below the
// minimum are raised to it, so contentFrame() may return a larger one than was asked for.
void ScrollDocumentWindow::setContentFrame(const Rect& frame) {
    const QRect qt = rectToQt(frame).toAlignedRect();
    host_->setGeometry(qt.x(), qt.y(), std::max(qt.width(), host_->minimumWidth()),
                       std::max(qt.height(), host_->minimumHeight()));
    // A hidden window gets its resize event only when it is shown, so the area is laid out here
    // rather than left to Host's resizeEvent.
    area_->setGeometry(host_->rect());
    area_->updateRange();
}

// The content's top left corner with the viewport's extent, which leaves the scroll bar out, so
// that a child placed here does not cover it.
Rect ScrollDocumentWindow::viewportFrameOnScreen() const {
    const QRect content = host_->geometry();
    return rectFromQt(QRectF(QPointF(content.topLeft()), QSizeF(area_->viewportExtent())));
}

Size ScrollDocumentWindow::minimumContentSize() const {
    return {double(host_->minimumWidth()), double(host_->minimumHeight())};
}

// The bar's width is added to turn a viewport size into a window size, and the fixed minimum still
// holds: with a 16 wide bar, 300 by 200 gives 316 by 200, while 100 by 100 gives 240 by 160.
void ScrollDocumentWindow::setMinimumViewportSize(Size size) {
    const int bar = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
    const int width = int(std::ceil(std::max(size.width, 0.0))) + bar;
    const int height = int(std::ceil(std::max(size.height, 0.0)));
    // A window smaller than the new minimum grows to it (and reports the resize).
    host_->setMinimumSize(std::max(width, kDocumentMinimumWidth), std::max(height, kDocumentMinimumHeight));
}

double ScrollDocumentWindow::backingScaleFactor() const {
    return host_->devicePixelRatioF();
}

void ScrollDocumentWindow::show() {
    host_->show();
}

void ScrollDocumentWindow::makeKeyAndOrderFront() {
    host_->show();
    host_->raise();
    host_->activateWindow();
}

void ScrollDocumentWindow::focusDocument() {
    area_->setFocus(Qt::OtherFocusReason);
}

void ScrollDocumentWindow::orderOut() {
    host_->hide();
}

bool ScrollDocumentWindow::isVisible() const {
    return host_->isVisible();
}

bool ScrollDocumentWindow::isMinimized() const {
    return host_->isMinimized();
}

void ScrollDocumentWindow::performClose() {
    host_->close();
}

// Qt hides a widget when its parent changes, and raise() does not show it again, so a child that
// was visible has to be shown anew. It starts out covering the viewport; placeEmbedded moves it
// later.
void ScrollDocumentWindow::embed(Window& child) {
    QWidget* widget = hostWidgetOf(child);
    if (widget == nullptr) return;
    // A plain child widget of the top-level, above the scroll area (a child of the viewport
    // would move with every scroll of its pixels), with a native window of its own.
    widget->setParent(host_.get(), Qt::Widget);
    // X composites only top-level windows: a child paints every pixel of itself, opaque.
    widget->setAttribute(Qt::WA_TranslucentBackground, false);
    widget->setAttribute(Qt::WA_NoSystemBackground, false);
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors, false);
    placeEmbedded(child, viewportFrameOnScreen());
    widget->raise();
}

void ScrollDocumentWindow::placeEmbedded(Window& child, const Rect& screenFrame) {
    QWidget* widget = hostWidgetOf(child);
    if (widget == nullptr) return;
    // The platform window keeps its screen frame (its conversions use it); the widget itself
    // is placed relative to this window.
    child.setFrame(screenFrame);
    const QRect global = rectToQt(screenFrame).toAlignedRect();
    // The widget's position counts from this window's content corner: with the content at (100,
    // 50) on the screen, a frame starting at (120, 80) lands at (20, 30).
    const QPoint local = host_->mapFromGlobal(global.topLeft());
    widget->setGeometry(QRect(local, global.size()));
    // The content view fills its host widget, so it sits at the widget's origin rather than at the
    // screen position.
    if (View* content = child.contentView()) content->setGeometry(0, 0, global.width(), global.height());
    widget->raise();
}

// Undoes embed: the child becomes a hidden, frameless top-level widget again. A child that is not
// inside this window is left alone, so a second release does nothing.
void ScrollDocumentWindow::release(Window& child) {
    QWidget* widget = hostWidgetOf(child);
    if (widget == nullptr || widget->parentWidget() != host_.get()) return;
    // The keyboard focus comes back to the document before the child leaves: the window's
    // focus chain must not keep a widget that is no longer inside it.
    if (QWidget* focus = QApplication::focusWidget(); focus == widget || widget->isAncestorOf(focus))
        area_->setFocus(Qt::OtherFocusReason);
    for (QWidget* descendant : widget->findChildren<QWidget*>()) descendant->clearFocus();
    widget->clearFocus();
    // The window remembers its focus widget even while it is inactive and the application has
    // none, so this memory is checked separately from the application's focus above.
    if (host_->focusWidget() == widget || widget->isAncestorOf(host_->focusWidget()))
        area_->setFocus(Qt::OtherFocusReason);
    widget->hide();
    widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
}

// The window keeps ownership; the pointer is valid only as long as this object lives.
QWidget* ScrollDocumentWindow::widget() const {
    return host_.get();
}

}  // namespace tarnix::platform
