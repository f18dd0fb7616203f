#include "platform/ui/window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPalette>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/core/screen.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {

namespace {

// The ease-in-ease-out timing curve: a cubic Bezier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

bool isModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
           qtKey == Qt::Key_Meta || qtKey == Qt::Key_Super_L || qtKey == Qt::Key_Super_R;
}

// While the window holds the keyboard grab the toolkit delivers keys to the window itself,
// not to its content view: presses and releases of the modifier keys are handed on to the
// view, whose modifier changes (flagsChanged) follow them. Other keys reach the view through
// the key monitors.
class ModifierKeyForwarder : public QObject {
  public:
    ModifierKeyForwarder(QWidget* host, std::function<QWidget*()> content)
        : QObject(host), host_(host), content_(std::move(content)) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver != host_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        if (!isModifierKey(static_cast<QKeyEvent*>(event)->key())) return false;
        QWidget* content = content_();
        if (content == nullptr) return false;
        QApplication::sendEvent(content, event);
        return true;
    }

  private:
    QWidget* host_;
    std::function<QWidget*()> content_;
};

// The X11 window of a top-level widget as it is now: the toolkit may make its native window
// anew inside a show, which the widget's own cached id does not follow.
xcb_window_t nativeWindowOf(QWidget* host) {
    host->winId();
    QWindow* handle = host->windowHandle();
    return xcb_window_t(handle != nullptr ? handle->winId() : host->winId());
}

// Marks an unmapped window for every desktop: the sticky state and the all-desktops number,
// which the window manager reads when it maps the window. Written before each show, since a
// window manager drops both when a window is withdrawn; the toolkit merges its own states into
// the ones it finds. Nothing off X11.
void markOnAllDesktops(QWidget* host) {
    const auto x = xcb::applicationConnection();
    if (!x) return;
    xcb_connection_t* c = x->connection;
    const xcb_window_t window = nativeWindowOf(host);
    const xcb_atom_t state = xcb::atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = xcb::atom(c, "_NET_WM_STATE_STICKY");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE) return;
    std::vector<uint32_t> states = xcb::cardinals(c, window, state);
    if (std::find(states.begin(), states.end(), sticky) == states.end()) {
        states.push_back(sticky);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.data());
    }
    const uint32_t allDesktops = 0xFFFFFFFF;
    if (const xcb_atom_t desktop = xcb::atom(c, "_NET_WM_DESKTOP"); desktop != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    xcb_flush(c);
}

// For a native window the toolkit made anew while showing it (after a change of its stays-on-
// top flag), which has none of the old one's properties: writes its role and, when it belongs
// on every desktop, asks the window manager for that (the EWMH requests for the desktop and the
// sticky state of a mapped window). Nothing off X11.
void remarkShownWindow(QWidget* host, const std::string& role, bool onAllDesktops) {
    const auto x = xcb::applicationConnection();
    if (!x) return;
    xcb_connection_t* c = x->connection;
    const xcb_window_t window = nativeWindowOf(host);
    if (const xcb_atom_t property = xcb::atom(c, "WM_WINDOW_ROLE");
        property != XCB_ATOM_NONE && !role.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8,
                            uint32_t(role.size()), role.data());
    if (onAllDesktops) {
        auto request = [&](const char* type, std::array<uint32_t, 5> data) {
            const xcb_atom_t atom = xcb::atom(c, type);
            if (atom == XCB_ATOM_NONE) return;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atom;
            std::copy(data.begin(), data.end(), event.data.data32);
            xcb_send_event(c, 0, x->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        };
        // The last value of each: the request comes from an application.
        request("_NET_WM_DESKTOP", {0xFFFFFFFF, 1, 0, 0, 0});
        if (const xcb_atom_t sticky = xcb::atom(c, "_NET_WM_STATE_STICKY"); sticky != XCB_ATOM_NONE)
            request("_NET_WM_STATE", {1 /* add */, sticky, 0, 1, 0});
    }
    xcb_flush(c);
}

// The page-aligned part of a hidden window's backing store pixels, or nothing.
std::pair<char*, size_t> backingStorePages(QWidget* host) {
    QBackingStore* store = host->backingStore();
    if (store == nullptr || host->isVisible()) return {nullptr, 0};
    auto* image = dynamic_cast<QImage*>(store->paintDevice());
    if (image == nullptr || image->isNull()) return {nullptr, 0};
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(image->constBits());
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + uintptr_t(image->sizeInBytes())) / page * page;
    if (last <= first) return {nullptr, 0};
    return {reinterpret_cast<char*>(first), size_t(last - first)};
}

// Gives a hidden window's backing store pages back: the store is shared memory with the X
// server (freed for both by MADV_REMOVE) or, without shared memory, private memory of this
// process. Its content reads as zero afterwards; a window shown again is painted whole.
void releaseBackingStorePages(QWidget* host) {
    const auto [pages, length] = backingStorePages(host);
    if (pages == nullptr) return;
    if (::madvise(pages, length, MADV_REMOVE) != 0) ::madvise(pages, length, MADV_DONTNEED);
}

}  // namespace

// Watches the native window's expose events: the keyboard grab is asked for as soon as the
// window is viewable, right after its first frame, instead of on the next retry. A window
// that stops being viewable (unmapped for a moment, as the screen grabber does to read what
// is below without a compositor) loses its grab at the server: it is taken again as soon as
// the window shows again.
class Window::ExposeWatcher final : public QObject {
  public:
    explicit ExposeWatcher(Window& window) : window_(window) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            if (auto* handle = qobject_cast<QWindow*>(receiver); handle && !handle->isExposed()) {
                window_.holdsKeyboardGrab_ = false;
                return false;
            }
            traceLatency("window_expose");
            window_.grabKeyboardAfterExpose();
        }
        return false;
    }

  private:
    Window& window_;
};

// ---- the reserve ---------------------------------------------------------------------------

struct WindowReserve::Kept {
    std::unique_ptr<QWidget> host;
    QRect geometry;
    WindowStyle style;
};

WindowReserve::WindowReserve(std::chrono::milliseconds keptPixelsTime)
    : keptPixelsTime_(keptPixelsTime), screenWatch_(std::make_unique<QObject>()) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::screenAdded, screenWatch_.get(),
                         [this] { release(); });
        QObject::connect(application, &QGuiApplication::screenRemoved, screenWatch_.get(),
                         [this] { release(); });
    }
}

WindowReserve::~WindowReserve() {
    finishPrefault();
}

void WindowReserve::prepare(const Rect& frame, const WindowStyle& style) {
    if (holdsWindow(frame, style)) return;
    finishPrefault();
    // A window made only to be kept: its native window and backing store stay in the reserve.
    auto reserve = std::shared_ptr<WindowReserve>(this, [](WindowReserve*) {});
    Window window(frame, style, reserve);
    window.prepareBackingStore();
}

void WindowReserve::prefaultKeptPixels() {
    finishPrefault();
    if (!kept_) return;
    const auto [pages, length] = backingStorePages(kept_->host.get());
    if (pages == nullptr) return;
    // MADV_POPULATE_WRITE (only advice: before Linux 5.14 the touches below fault the pages in
    // themselves) maps the pages for the kernel; on a virtual machine with shadow page tables
    // the first access from user space to each page still costs a fault of its own, so the
    // threads also read and write back one byte a page, which changes no pixel. The mapping
    // stays while they run: everything that could free or resize the store waits for it.
    // Two threads, each with half the pages: the faults of one process are handled in
    // parallel, and one thread alone took longer than the grab it runs beside.
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t half = (length / page + 1) / 2 * page;
    for (size_t begin = 0; begin < length; begin += half) {
        const size_t count = std::min(half, length - begin);
        try {
            prefault_.emplace_back([part = pages + begin, count, page] {
                ::madvise(part, count, MADV_POPULATE_WRITE);
                volatile char* bytes = part;
                for (size_t offset = 0; offset < count; offset += page) bytes[offset] = bytes[offset];
            });
        } catch (const std::system_error&) {
        }
    }
}

void WindowReserve::finishPrefault() {
    for (std::thread& thread : prefault_) thread.join();
    prefault_.clear();
}

size_t WindowReserve::keptPixelBytesResident() const {
    if (!kept_) return 0;
    const auto [pages, length] = backingStorePages(kept_->host.get());
    if (pages == nullptr) return 0;
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (::mincore(pages, length, resident.data()) != 0) return 0;
    size_t count = 0;
    for (unsigned char flag : resident) count += flag & 1;
    return count * page;
}

void WindowReserve::release() {
    finishPrefault();
    kept_.reset();
}

bool WindowReserve::holdsWindow(const Rect& frame, const WindowStyle& style) const {
    return kept_ && kept_->geometry == rectToQt(frame).toAlignedRect() && kept_->style == style;
}

std::unique_ptr<QWidget> WindowReserve::take(const QRect& geometry, const WindowStyle& style) {
    finishPrefault();
    if (!kept_) return nullptr;
    auto kept = std::move(kept_);
    if (kept->geometry != geometry || !(kept->style == style)) return nullptr;
    return std::move(kept->host);
}

void WindowReserve::keep(std::unique_ptr<QWidget> host, const QRect& geometry, const WindowStyle& style) {
    finishPrefault();
    host->hide();
    // The next window starts whole and taking the pointer as its style says.
    host->clearMask();
    if (QWindow* handle = host->windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, style.ignoresMouseEvents);
    host->setWindowOpacity(1);
    host->setProperty("tarnixWindow", QVariant());
    kept_ = std::make_unique<Kept>(Kept{std::move(host), geometry, style});
    QTimer::singleShot(keptPixelsTime_, screenWatch_.get(), [this, kept = kept_.get()] {
        if (kept_.get() != kept) return;
        finishPrefault();
        releaseBackingStorePages(kept->host.get());
    });
}

// ---- the window ----------------------------------------------------------------------------

Window::Window(const Rect& frame, WindowStyle style, std::weak_ptr<WindowReserve> reserve)
    : style_(std::move(style)), reserve_(std::move(reserve)) {
    if (auto kept = reserve_.lock()) host_ = kept->take(rectToQt(frame).toAlignedRect(), style_);
    if (!host_) host_ = std::make_unique<QWidget>();
    applyStyle(host_.get());
    setFrame(frame);
    // Once per native window: a window taken from a reserve has its forwarder already, which
    // finds the content view of whichever window holds the native window now.
    if (!host_->property("tarnixModifierKeyForwarder").toBool()) {
        host_->setProperty("tarnixModifierKeyForwarder", true);
        QWidget* host = host_.get();
        host_->installEventFilter(new ModifierKeyForwarder(host, [host]() -> QWidget* {
            Window* window = fromWidget(host);
            return window != nullptr ? window->content_ : nullptr;
        }));
    }
}

Window::~Window() {
    if (animation_) animation_->stop();
    releaseKeyboardGrab();
    exposeWatcher_.reset();
    auto reserve = reserve_.lock();
    if (!reserve) return;
    // The content view goes with this window; the native window stays for the next one.
    delete content_;
    content_ = nullptr;
    reserve->keep(std::move(host_), rectToQt(frame_).toAlignedRect(), style_);
}

void Window::prepareBackingStore() {
    host_->winId();
    QBackingStore* store = host_->backingStore();
    if (store == nullptr) return;
    // Allocated, not touched: the first frame writes every pixel of it anyway.
    store->resize(host_->size());
}

void Window::applyStyle(QWidget* widget) const {
    Qt::WindowFlags flags = Qt::Window;
    if (style_.borderless) flags |= Qt::FramelessWindowHint;
    if (style_.level != WindowLevel::normal) flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
    if (style_.level == WindowLevel::overlay) flags |= Qt::X11BypassWindowManagerHint;
    if (style_.takesNoFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    if (style_.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
    if (!style_.hasShadow) flags |= Qt::NoDropShadowWindowHint;
    // Setting the flags again would make a kept native window anew.
    if (widget->windowFlags() != flags) widget->setWindowFlags(flags);
    if (style_.takesNoFocus) {
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        widget->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    }
    if (!style_.isOpaque) {
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setAutoFillBackground(false);
    }
    if (style_.ignoresMouseEvents) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (style_.level == WindowLevel::overlay) {
        // The same colours active or not: Qt repaints a window whose palette differs when it is
        // activated, which for an overlay is a second full frame right after its first.
        QPalette palette = widget->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            if (r == QPalette::NoRole) continue;
            palette.setColor(QPalette::Inactive, r, palette.color(QPalette::Active, r));
        }
        widget->setPalette(palette);
    }
    widget->setObjectName(QString::fromStdString(style_.identifier));
    widget->setWindowRole(QString::fromStdString(style_.identifier));
    widget->setProperty("tarnixExcludedFromCapture", style_.excludedFromCapture);
    widget->setProperty("tarnixWindow", QVariant::fromValue(static_cast<void*>(const_cast<Window*>(this))));
}

void Window::setContentView(std::unique_ptr<View> view) {
    if (content_) delete content_;
    content_ = view.release();
    if (!content_) return;
    content_->setParent(host_.get());
    content_->window_ = this;
    if (style_.ignoresMouseEvents) content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content_->setGeometry(0, 0, host_->width(), host_->height());
    content_->show();
}

void Window::setFrame(const Rect& frame) {
    frame_ = frame;
    const QRect qt = rectToQt(frame).toAlignedRect();
    host_->setGeometry(qt);
    if (content_) content_->setGeometry(0, 0, qt.width(), qt.height());
    if (outputHole_) applyShapes();
}

Rect Window::frame() const {
    return frame_;
}

void Window::setAlphaValue(double alpha) {
    if (animation_) animation_->stop();  // its completion still runs (see animateAlpha)
    alpha_ = alpha;
    host_->setWindowOpacity(alpha);
}

double Window::alphaValue() const {
    return alpha_;
}

std::vector<Rect> Window::applicationControlFrames(const Window* except) {
    std::vector<Rect> frames;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        Window* window = fromWidget(widget);
        if (window == nullptr || window->host_.get() != widget) {
            frames.push_back(rectFromQt(QRectF(widget->frameGeometry())));
            continue;
        }
        if (window == except) continue;
        if (!window->controlRectsProvider_) {
            frames.push_back(window->frame());
            continue;
        }
        for (const Rect& r : window->controlRectsProvider_())
            frames.push_back(window->convertRectToScreen(r));
    }
    return frames;
}

// Bubbles (overlay-level windows that take no focus, such as the shortcut feedback) stay above
// an overlay ordered front after them: the key that shows a bubble also opens the capture
// overlay.
void Window::raiseBubblesAbove() {
    if (style_.level != WindowLevel::overlay || style_.takesNoFocus) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        Window* other = widget->isVisible() ? fromWidget(widget) : nullptr;
        if (other == nullptr || other == this || other->host_.get() != widget) continue;
        if (other->style_.level == WindowLevel::overlay && other->style_.takesNoFocus) widget->raise();
    }
}

// Qt posts every widget it shows a low-priority request to repaint the whole of it, which is
// handled only after the first expose has painted the window, and paints it all a second
// time. The repaint is asked for at once instead: the first expose paints the frame, once.
void Window::showHost() {
    if (!host_->isVisible()) {
        // A window that takes the keyboard (a capture overlay), shown while one of our modal
        // alerts runs, would be blocked from all input by it: it becomes modal itself, above
        // the alert, until it is hidden.
        const bool grabs = style_.level == WindowLevel::overlay && !style_.takesNoFocus;
        QWidget* modal = QApplication::activeModalWidget();
        host_->setWindowModality(grabs && modal != nullptr && modal != host_.get() ? Qt::ApplicationModal
                                                                                   : Qt::NonModal);
        if (style_.onAllDesktops) markOnAllDesktops(host_.get());
    }
    host_->show();
    if (std::exchange(rewritesRoleOnShow_, false))
        remarkShownWindow(host_.get(), style_.identifier, style_.onAllDesktops);
    QCoreApplication::removePostedEvents(host_.get(), QEvent::UpdateLater);
    for (QWidget* child : host_->findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(child, QEvent::UpdateLater);
    host_->update();
}

void Window::orderFrontRegardless() {
    showHost();
    host_->raise();
}

void Window::orderOut() {
    releaseKeyboardGrab();
    host_->hide();
}

void Window::makeKeyAndOrderFront() {
    const bool grabs = style_.level == WindowLevel::overlay && !style_.takesNoFocus;
    if (grabs && !exposeWatcher_) {
        host_->winId();
        exposeWatcher_ = std::make_unique<ExposeWatcher>(*this);
        host_->windowHandle()->installEventFilter(exposeWatcher_.get());
    }
    showHost();
    host_->raise();
    raiseBubblesAbove();
    host_->activateWindow();
    if (content_) content_->setFocus(Qt::ActiveWindowFocusReason);
    if (style_.level != WindowLevel::overlay || style_.takesNoFocus) return;
    wantsKeyboardGrab_ = true;
    if (!tryGrabKeyboard()) scheduleGrabRetry(50);
}

bool Window::tryGrabKeyboard() {
    if (!wantsKeyboardGrab_ || !host_->isVisible()) return false;
    QWindow* handle = host_->windowHandle();
    if (handle == nullptr || !handle->isExposed()) return false;
    // QWidget::grabKeyboard routes Qt's key delivery to the window; the QWindow grab is the
    // server-side one, which reports whether the X server granted it.
    host_->grabKeyboard();
    holdsKeyboardGrab_ = handle->setKeyboardGrabEnabled(true);
    if (holdsKeyboardGrab_) traceLatency("keyboard_grabbed");
    if (!holdsKeyboardGrab_) host_->releaseKeyboard();
    return holdsKeyboardGrab_;
}

// After the expose event has been handled, which paints the first frame.
void Window::grabKeyboardAfterExpose() {
    if (!wantsKeyboardGrab_ || holdsKeyboardGrab_) return;
    std::weak_ptr<Window*> weak = lifetime_;
    QTimer::singleShot(0, host_.get(), [weak] {
        auto alive = weak.lock();
        if (alive && !(*alive)->holdsKeyboardGrab_) (*alive)->tryGrabKeyboard();
    });
}

// The window becomes viewable some turns of the event loop after show(); until then the
// server refuses a grab. Retries every 10 ms for half a second.
void Window::scheduleGrabRetry(int attemptsLeft) {
    if (attemptsLeft <= 0) return;
    std::weak_ptr<Window*> weak = lifetime_;
    QTimer::singleShot(10, host_.get(), [weak, attemptsLeft] {
        auto alive = weak.lock();
        if (!alive) return;
        Window* self = *alive;
        if (self->holdsKeyboardGrab_ || !self->wantsKeyboardGrab_) return;
        if (!self->tryGrabKeyboard()) self->scheduleGrabRetry(attemptsLeft - 1);
    });
}

void Window::releaseKeyboardGrab() {
    wantsKeyboardGrab_ = false;
    if (!holdsKeyboardGrab_) return;
    holdsKeyboardGrab_ = false;
    if (QWindow* handle = host_->windowHandle()) handle->setKeyboardGrabEnabled(false);
    host_->releaseKeyboard();
}

void Window::retakeKeyboardGrab() {
    if (style_.level != WindowLevel::overlay || style_.takesNoFocus || !host_->isVisible()) return;
    if (holdsKeyboardGrab_) return;
    wantsKeyboardGrab_ = true;
    if (!tryGrabKeyboard()) scheduleGrabRetry(50);
}

bool Window::holdsKeyboardGrab() const {
    return holdsKeyboardGrab_;
}

Window* Window::fromWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    const QVariant value = widget->window()->property("tarnixWindow");
    return value.isValid() ? static_cast<Window*>(value.value<void*>()) : nullptr;
}

Window* Window::keyWindow() {
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
        if (Window* window = fromWidget(grabber)) return window;
    }
    return fromWidget(QApplication::activeWindow());
}

void Window::setStaysOnTop(bool staysOnTop) {
    const bool visible = host_->isVisible();
    host_->setWindowFlag(Qt::WindowStaysOnTopHint, staysOnTop);
    // The new native window has none of the old one's properties, and the toolkit does not
    // give it the role again: it is written when the window is next shown (which also marks it
    // for every desktop again).
    rewritesRoleOnShow_ = true;
    if (visible) showHost();
}

void Window::setIgnoresMouseEvents(bool ignores) {
    style_.ignoresMouseEvents = ignores;
    host_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    if (content_) content_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // The input shape on the server lets the pointer reach the windows below.
    if (QWindow* handle = host_->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, ignores);
}

void Window::setInputPassthrough(bool passthrough) {
    if (inputPassthrough_ == passthrough) return;
    inputPassthrough_ = passthrough;
    applyShapes();
}

void Window::setOutputHole(std::optional<Rect> holeInWindowPoints) {
    if (holeInWindowPoints) holeInWindowPoints = holeInWindowPoints->standardized();
    if (outputHole_ == holeInWindowPoints) return;
    outputHole_ = holeInWindowPoints;
    applyShapes();
}

void Window::setOutputRegion(std::optional<std::vector<Rect>> rectsInWindowPoints) {
    if (outputRegion_ == rectsInWindowPoints) return;
    outputRegion_ = std::move(rectsInWindowPoints);
    applyShapes();
}

// The toolkit keeps both shapes on the native window: the mask becomes the X bounding shape
// (what the window shows and where it takes input), the input transparency an empty XFixes
// input shape. Both outlive a change of the window's flags.
void Window::applyShapes() {
    const bool transparent = inputPassthrough_ || style_.ignoresMouseEvents;
    host_->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    if (content_) content_->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    host_->winId();
    if (QWindow* handle = host_->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, transparent);
    const bool hasHole = outputHole_ && !outputHole_->isEmpty();
    if (!hasHole && !outputRegion_) {
        host_->clearMask();
        return;
    }
    const double height = frame_.height();
    auto toQt = [height](const Rect& r) {
        return QRectF(r.minX(), height - r.maxY(), r.width(), r.height()).toAlignedRect();
    };
    QRegion shown(QRect(QPoint(), host_->size()));
    if (outputRegion_) {
        QRegion drawn;
        for (const Rect& r : *outputRegion_) drawn += toQt(r.standardized());
        shown &= drawn;
    }
    if (hasHole) shown -= toQt(*outputHole_);
    // An empty mask would show the whole window: one pixel off screen stands for nothing.
    if (shown.isEmpty()) shown = QRegion(-1, -1, 1, 1);
    host_->setMask(shown);
}

void Window::displayNow() {
    if (!host_->isVisible()) return;
    if (content_) {
        content_->repaint();
    } else {
        host_->repaint();
    }
}

Rect Window::convertRectToScreen(const Rect& rect) const {
    return rect.standardized().offsetBy(frame_.minX(), frame_.minY());
}

Point Window::convertPointToScreen(Point point) const {
    return {point.x + frame_.minX(), point.y + frame_.minY()};
}

Point Window::convertPointFromScreen(Point point) const {
    return {point.x - frame_.minX(), point.y - frame_.minY()};
}

bool Window::isVisible() const {
    return host_->isVisible();
}

void Window::animateAlpha(double target, double seconds, std::function<void()> completion) {
    if (animation_) animation_->stop();
    auto* animation = new QPropertyAnimation(host_.get(), "windowOpacity");
    animation->setStartValue(host_->windowOpacity());
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEasingCurve(easeInEaseOut());
    alpha_ = target;
    // Stopped or finished, the completion runs once, on a later turn of the main loop.
    QObject::connect(animation, &QAbstractAnimation::stateChanged, animation,
                     [animation, completion = std::move(completion)](QAbstractAnimation::State state) {
                         if (state != QAbstractAnimation::Stopped) return;
                         if (completion) MainQueue::async(completion);
                         animation->deleteLater();
                     });
    animation_ = animation;
    animation->start();
}

uint64_t Window::windowNumber() const {
    return host_->isVisible() ? static_cast<uint64_t>(host_->winId()) : 0;
}

}  // namespace tarnix::platform
