#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <set>

#include "platform/core/checked_math.h"
#include "platform/core/dispatch.h"
#include "platform/core/latency_trace.h"
#include "platform/core/screen.h"
#include "platform/drawing/large_mapping.h"
#include "platform/drawing/parallel_rows.h"
#include "platform/drawing/pixel_rows.h"
#include "platform/x11/screen_grabber.h"
#include "platform/x11/screen_grabber_repaint.h"
#include "platform/x11/xcb_properties.h"
#include "platform/x11/xcb_shared_segment.h"

// Xlib last: its macros (Bool, Status, None) break Qt's headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
// clang-format on

namespace tarnix::platform {

const char* describe(ScreenGrabError error) {
    switch (error) {
        case ScreenGrabError::noDisplay:
            return "No X display is available for screen capture.";
        case ScreenGrabError::outsideScreen:
            return "The region lies outside the screen.";
        case ScreenGrabError::requestFailed:
            return "The X server did not deliver the screen's pixels.";
        case ScreenGrabError::tooLarge:
            return "The region is too large to capture.";
    }
    return "Screen capture failed.";
}

namespace {

// How long the windows of other clients uncovered by unmapping ours get to repaint before the
// grab, when no compositing manager keeps their contents off screen.
constexpr std::chrono::milliseconds kRepaintTime{80};

// How long the shared-memory segment of grabs keeps its pages after the last grab.
constexpr std::chrono::milliseconds kSharedMemoryKeptAfterGrab = kCaptureMemoryKeptFor;

// How much of a grab may land on fresh pages of the shared segment before the grab is read
// through the connection instead (a fresh page costs both processes a fault).
constexpr size_t kFreshSegmentBytesAllowed = size_t(1) << 20;

// Reads through the connection: bytes a band, and how many bands are asked for ahead.
constexpr size_t kBandBytes = size_t(256) << 10;
constexpr int kBandsInFlight = 4;

class ScreenGrabberNull final : public ScreenGrabber {
  public:
    std::expected<ShareableContent, ScreenGrabError> shareableContent() override {
        return std::unexpected(ScreenGrabError::noDisplay);
    }
    std::expected<Image, ScreenGrabError> grab(PixelRect, OwnWindows, Composition) override {
        return std::unexpected(ScreenGrabError::noDisplay);
    }
};

// The server's 32-bit Z pixmap (B, G, R, X or A in memory) straight into the images' RGBA
// order, in one pass: no intermediate copy of a whole-desktop picture.
QImage imageFromZPixmap(const uint8_t* data, int width, int height, bool hasAlpha) {
    QImage image = newLargeImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return image;
    // Row bands on every core: this runs between the hot key and the overlay's first frame.
    const uint32_t opaque = hasAlpha ? 0u : 0xFF000000u;
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    forEachRowBand(height, width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // 0xAARRGGBB (or 0xXXRRGGBB) words on a little-endian server.
            const auto* source = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(width) * 4);
            auto* target = reinterpret_cast<uint32_t*>(bits + qsizetype(y) * bytesPerLine);
            pixel_rows::swapRedBlue(source, target, width, opaque);
        }
    });
    return image;
}

class ScreenGrabberXcb final : public ScreenGrabber {
  public:
    explicit ScreenGrabberXcb(xcb::Connection x) : x_(x) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            display_ = x11->display();
    }

    // What the first capture needs from the server, asked for once at launch. No memory is
    // kept ready: fresh pictures take huge pages (a handful of faults each), and memory kept
    // between captures would count against the idle process.
    void warmUp() override {
        readerConnection();
        prepareSharedMemory();
        if (shm_) shm_->ensure(x_.connection, size_t(x_.rootWidth) * size_t(x_.rootHeight) * 4);
        compositorAtom();
    }

    std::expected<ShareableContent, ScreenGrabError> shareableContent() override {
        // The root grows and shrinks with the displays (RandR); the connection's setup keeps
        // the size it had at launch, so the size is read again with the displays.
        refreshRootSize();
        ShareableContent content;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            const double dpr = screen->devicePixelRatio();
            content.displays.push_back(
                {displayNumberForName(screen->name().toStdString()),
                 {int(g.x() * dpr), int(g.y() * dpr), int(g.width() * dpr), int(g.height() * dpr)}});
        }
        std::set<int32_t> pids{int32_t(getpid())};
        const xcb_atom_t pidAtom = xcb::atom(x_.connection, "_NET_WM_PID");
        for (uint32_t client :
             xcb::cardinals(x_.connection, x_.root, xcb::atom(x_.connection, "_NET_CLIENT_LIST"))) {
            auto pid = xcb::cardinals(x_.connection, client, pidAtom);
            if (!pid.empty()) pids.insert(int32_t(pid.front()));
        }
        for (int32_t pid : pids) content.applications.push_back({pid});
        return content;
    }

    std::expected<Image, ScreenGrabError> grab(PixelRect r, OwnWindows ownWindows,
                                               Composition composition) override {
        if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 || r.x + r.width > x_.rootWidth ||
            r.y + r.height > x_.rootHeight)
            return std::unexpected(ScreenGrabError::outsideScreen);
        // Pixels are read as 32-bit little-endian words (every X server on a PC).
        if ((x_.rootDepth != 24 && x_.rootDepth != 32) ||
            xcb_get_setup(x_.connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            return std::unexpected(ScreenGrabError::requestFailed);
        const auto own = ownVisibleWindows(r, ownWindows);
        const bool compositor = compositorRunning();
        if (compositor && composition == Composition::windowTree) {
            auto whole = compose(r, own.frames);
            if (!whole) return std::unexpected(whole.error());
            return Image(std::move(*whole));
        }
        const bool composited = !own.frames.empty() && compositor;
        // The window tree as it is now: without a compositing manager, what windows of ours
        // hidden a moment ago uncovered must be repainted first.
        const bool recentToo = !compositor && composition == Composition::windowTree;
        std::expected<QImage, ScreenGrabError> pixels;
        // Our windows are unmapped even when they have not drawn yet: one may paint (the main
        // thread flushes its backing store) between that check and the server's reply.
        if (!own.frames.empty() && !composited) {
            pixels = grabWithOwnUnmapped(r, own, recentToo);
        } else {
            if (recentToo) QThread::msleep(uint64_t(repaintWaitFor(r, own, true).count()));
            pixels = grabDrawable(x_.root, r.x, r.y, r.width, r.height, false);
        }
        if (!pixels) return std::unexpected(pixels.error());
        if (composited) {
            // Only where our windows are is the picture composed again without them.
            QPainter painter(&*pixels);
            for (const QRect& area : own.areas) {
                auto patch = compose({area.x(), area.y(), area.width(), area.height()}, own.frames);
                if (!patch) return std::unexpected(patch.error());
                painter.drawImage(area.x() - r.x, area.y() - r.y, *patch);
            }
        }
        return Image(std::move(*pixels));
    }

  private:
    void refreshRootSize() {
        xcb::Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x_.connection, xcb_get_geometry(x_.connection, x_.root), nullptr));
        if (!geometry) return;
        x_.rootWidth = geometry->width;
        x_.rootHeight = geometry->height;
    }

    struct OwnWindowSet {
        std::set<xcb_window_t> frames;      // children of the root holding our windows
        std::vector<xcb_window_t> clients;  // our own X windows, to unmap and map again
        std::vector<QRect> areas;           // their frames within the grabbed rectangle
        bool framedByManager = false;       // one of them is held in a window manager's frame
    };

    OwnWindowSet ownVisibleWindows(PixelRect r, OwnWindows ownWindows) {
        OwnWindowSet result;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || !widget->windowHandle()) continue;
            const bool marked = widget->property("tarnixExcludedFromCapture").toBool();
            if (ownWindows == OwnWindows::include && !marked) continue;
            const QRect g = widget->frameGeometry();
            const double dpr = widget->devicePixelRatioF();
            const QRect pixels = QRect(int(g.x() * dpr) - 1, int(g.y() * dpr) - 1, int(g.width() * dpr) + 3,
                                       int(g.height() * dpr) + 3)
                                     .intersected(QRect(r.x, r.y, r.width, r.height));
            if (pixels.isEmpty()) continue;
            const auto client = xcb_window_t(widget->windowHandle()->winId());
            const xcb_window_t frame = xcb::topLevelAncestor(x_.connection, client, x_.root);
            if (frame == XCB_WINDOW_NONE) continue;
            result.frames.insert(frame);
            result.framedByManager = result.framedByManager || frame != client;
            result.clients.push_back(client);
            result.areas.push_back(pixels);
        }
        return result;
    }

    // The segment's pages, written by the server, stay resident while it is attached: it goes a
    // few seconds after the last grab (the next grab in a burst reuses it), and a new one,
    // untouched, is made at once for the next capture.
    void releaseSharedMemoryLater() {
        const uint64_t grab = ++grabs_;
        mainQueueAsyncAfter(kSharedMemoryKeptAfterGrab, WorkItem([this, grab, alive = std::weak_ptr(alive_)] {
                                if (alive.expired() || grab != grabs_ || !shm_) return;
                                shm_->reset();
                                shm_->ensure(x_.connection, size_t(x_.rootWidth) * size_t(x_.rootHeight) * 4);
                            }));
    }

    void prepareSharedMemory() {
        if (shmChecked_) return;
        shmChecked_ = true;
        xcb::Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(x_.connection, xcb_shm_query_version(x_.connection), nullptr));
        if (version) shm_ = std::make_unique<xcb::SharedSegment>();
    }

    std::expected<QImage, ScreenGrabError> grabDrawable(xcb_drawable_t drawable, int x, int y, int w, int h,
                                                        bool hasAlpha) {
        const auto bytes = checkedMul<size_t>(size_t(w), size_t(h), 4);
        if (!bytes) return std::unexpected(ScreenGrabError::tooLarge);
        prepareSharedMemory();
        // The segment only while its pages are warm (written by a grab within the keep time) or
        // the fresh part is small: every fresh page costs the server a fault when it writes the
        // picture and this process another when it reads it, on a virtual machine several
        // hundred milliseconds for a desktop, against a few tens read through the connection.
        if (shm_ && shm_->ensure(x_.connection, *bytes) &&
            shm_->freshBytes(*bytes) <= kFreshSegmentBytesAllowed) {
            xcb::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                x_.connection,
                xcb_shm_get_image(x_.connection, drawable, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h),
                                  ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment(), 0),
                nullptr));
            if (reply) {
                traceLatency("grab_reply");
                shm_->markWritten(*bytes);
                shm_->prefaultForReading(*bytes);
                QImage image = imageFromZPixmap(shm_->data(), w, h, hasAlpha);
                traceLatency("grab_converted");
                releaseSharedMemoryLater();
                return image;
            }
        }
        QImage image = grabInBands(drawable, x, y, w, h, hasAlpha);
        if (image.isNull()) return std::unexpected(ScreenGrabError::requestFailed);
        traceLatency("grab_converted");
        return image;
    }

    // The connection that reads bands: one of the grabber's own, opened once. On the toolkit's
    // connection its event thread reads every reply and hands it over, a wake-up of two threads
    // for each band, which on a busy machine made a desktop's read several times slower. The
    // toolkit's connection when no other can be opened.
    xcb_connection_t* readerConnection() {
        if (!readerTried_) {
            readerTried_ = true;
            const char* name = display_ != nullptr ? DisplayString(display_) : nullptr;
            reader_.reset(xcb_connect(name, nullptr));
            if (reader_ && xcb_connection_has_error(reader_.get())) reader_.reset();
        }
        if (reader_ && xcb_connection_has_error(reader_.get())) reader_.reset();
        return reader_ ? reader_.get() : x_.connection;
    }

    // The drawable read through the connection in bands of rows, a few requests in flight and
    // each band converted as it arrives: no picture-sized buffer on either side but the image
    // itself, and the small reply buffers are reused band after band. A null image when a
    // band cannot be read.
    QImage grabInBands(xcb_drawable_t drawable, int x, int y, int w, int h, bool hasAlpha) {
        QImage image = newLargeImage(w, h, QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) return image;
        xcb_connection_t* connection = readerConnection();
        if (connection != x_.connection) {
            // The server handles two connections' requests in no set order: one round trip on
            // the toolkit's connection makes sure everything asked for there before (unmapped
            // windows, named pixmaps) is done before this connection reads.
            xcb::Reply<xcb_get_input_focus_reply_t> sync(
                xcb_get_input_focus_reply(x_.connection, xcb_get_input_focus(x_.connection), nullptr));
        }
        const size_t rowBytes = size_t(w) * 4;
        const int rowsPerBand = int(std::clamp<size_t>(kBandBytes / rowBytes, 1, size_t(h)));
        const int bands = (h + rowsPerBand - 1) / rowsPerBand;
        const auto bandRows = [&](int band) { return std::min(rowsPerBand, h - band * rowsPerBand); };
        std::deque<xcb_get_image_cookie_t> inFlight;
        int sent = 0;
        bool complete = true;
        const uint32_t opaque = hasAlpha ? 0u : 0xFF000000u;
        uchar* bits = image.bits();
        const qsizetype bytesPerLine = image.bytesPerLine();
        for (int band = 0; band < bands; ++band) {
            // A few bands ahead keep the server busy while this one is converted, without it
            // holding many replies the connection cannot take yet.
            for (; sent < bands && sent < band + kBandsInFlight; ++sent)
                inFlight.push_back(xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(x),
                                                 int16_t(y + sent * rowsPerBand), uint16_t(w),
                                                 uint16_t(bandRows(sent)), ~0u));
            xcb::Reply<xcb_get_image_reply_t> reply(
                xcb_get_image_reply(connection, inFlight.front(), nullptr));
            inFlight.pop_front();
            if (band == 0) traceLatency("grab_reply");
            const int rows = bandRows(band);
            // Every reply is read even after a failed one, so that none is left on the connection.
            if (!complete || !reply ||
                size_t(xcb_get_image_data_length(reply.get())) < rowBytes * size_t(rows)) {
                complete = false;
                continue;
            }
            const uint8_t* data = xcb_get_image_data(reply.get());
            const int top = band * rowsPerBand;
            for (int row = 0; row < rows; ++row)
                pixel_rows::swapRedBlue(
                    reinterpret_cast<const uint32_t*>(data + size_t(row) * rowBytes),
                    reinterpret_cast<uint32_t*>(bits + qsizetype(top + row) * bytesPerLine), w, opaque);
        }
        if (!complete) return {};
        return image;
    }

    xcb_atom_t compositorAtom() {
        if (compositorAtom_ == XCB_ATOM_NONE) compositorAtom_ = xcb::atom(x_.connection, "_NET_WM_CM_S0");
        return compositorAtom_;
    }

    bool compositorRunning() {
        xcb::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            x_.connection, xcb_get_selection_owner(x_.connection, compositorAtom()), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE && display_;
    }

    // The desktop background as the root window's pixmap property publishes it; black without one.
    void drawBackground(QPainter& painter, PixelRect r) {
        if (backgroundAtoms_.empty())
            for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"})
                backgroundAtoms_.push_back(xcb::atom(x_.connection, name));
        for (xcb_atom_t name : backgroundAtoms_) {
            auto ids = xcb::cardinals(x_.connection, x_.root, name);
            if (ids.empty() || ids.front() == XCB_NONE) continue;
            auto background = grabDrawable(ids.front(), r.x, r.y, r.width, r.height, false);
            if (background) {
                painter.drawImage(0, 0, *background);
                return;
            }
        }
        painter.fillRect(QRect(0, 0, r.width, r.height), Qt::black);
    }

    struct TopLevel {
        xcb_window_t window = XCB_WINDOW_NONE;
        QRect outer;  // with its border, in root pixels
        uint8_t depth = 0;
    };

    // The viewable children of the root that draw (not input-only), ours left out, bottom to
    // top. Every window's attributes and geometry are asked for first and the answers read
    // after: one wait for the server, not two a window. Nothing when the tree cannot be read.
    std::optional<std::vector<TopLevel>> viewableTopLevels(const std::set<xcb_window_t>& own) {
        xcb::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x_.connection, xcb_query_tree(x_.connection, x_.root), nullptr));
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        struct Asked {
            xcb_window_t window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
        };
        std::vector<Asked> asked;
        for (int i = 0; i < count; ++i)
            if (!own.contains(children[i]))
                asked.push_back({children[i], xcb_get_window_attributes(x_.connection, children[i]),
                                 xcb_get_geometry(x_.connection, children[i])});
        std::vector<TopLevel> result;
        for (const Asked& window : asked) {
            xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x_.connection, window.attributes, nullptr));
            xcb::Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(x_.connection, window.geometry, nullptr));
            if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            const int border = geometry->border_width;
            result.push_back(
                {window.window,
                 QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border),
                 geometry->depth});
        }
        return result;
    }

    // Composes every viewable top-level window but ours, bottom to top, from the pixmaps the
    // compositing manager keeps them in.
    std::expected<QImage, ScreenGrabError> compose(PixelRect r, const std::set<xcb_window_t>& own) {
        QImage canvas(r.width, r.height, QImage::Format_RGBA8888_Premultiplied);
        if (canvas.isNull()) return std::unexpected(ScreenGrabError::tooLarge);
        QPainter painter(&canvas);
        drawBackground(painter, r);
        const auto windows = viewableTopLevels(own);
        if (!windows) return std::unexpected(ScreenGrabError::requestFailed);
        for (const TopLevel& window : *windows) drawWindow(painter, window, r);
        painter.end();
        return canvas;
    }

    void drawWindow(QPainter& painter, const TopLevel& window, PixelRect r) {
        if (window.depth != 24 && window.depth != 32) return;
        const QRect& outer = window.outer;
        const QRect visible = outer.intersected(QRect(r.x, r.y, r.width, r.height));
        if (visible.isEmpty()) return;
        const Pixmap pixmap = XCompositeNameWindowPixmap(display_, window.window);
        XFlush(display_);
        auto pixels = grabDrawable(pixmap, visible.x() - outer.x(), visible.y() - outer.y(), visible.width(),
                                   visible.height(), window.depth == 32);
        XFreePixmap(display_, pixmap);
        XFlush(display_);
        if (!pixels) return;
        painter.drawImage(visible.x() - r.x, visible.y() - r.y, *pixels);
    }

    // How long other clients get to repaint what ours uncover once unmapped: the windows of ours
    // about to be unmapped (own), and with recentToo those hidden a moment ago. A window of
    // another client under them repaints in its own time; a window manager's frame around one
    // of ours goes only once the manager has seen our window go. Otherwise only the root window
    // is uncovered, and the server paints its background itself while it handles the unmap,
    // before it answers the next request: no wait.
    std::chrono::milliseconds repaintWaitFor(PixelRect r, const OwnWindowSet& own, bool recentToo) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<UnmappedOwnWindow> uncovered;
        for (const QRect& area : own.areas)
            uncovered.push_back({{area.x(), area.y(), area.width(), area.height()}, now});
        if (recentToo)
            for (const UnmappedOwnWindow& window : hideWatcher_.recent(now)) uncovered.push_back(window);
        if (uncovered.empty()) return {};
        if (own.framedByManager) return kRepaintTime;
        const auto windows = viewableTopLevels(own.frames);
        if (!windows) return kRepaintTime;
        std::vector<PixelRect> others;
        for (const TopLevel& window : *windows)
            others.push_back(
                {window.outer.x(), window.outer.y(), window.outer.width(), window.outer.height()});
        return repaintWait(uncovered, others, r, now, kRepaintTime);
    }

    std::expected<QImage, ScreenGrabError> grabWithOwnUnmapped(PixelRect r, const OwnWindowSet& own,
                                                               bool recentToo) {
        const auto wait = repaintWaitFor(r, own, recentToo);
        for (xcb_window_t window : own.clients) xcb_unmap_window(x_.connection, window);
        xcb::Reply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(x_.connection, xcb_get_input_focus(x_.connection), nullptr));
        if (wait.count() > 0) QThread::msleep(uint64_t(wait.count()));
        auto pixels = grabDrawable(x_.root, r.x, r.y, r.width, r.height, false);
        for (xcb_window_t window : own.clients) xcb_map_window(x_.connection, window);
        xcb_flush(x_.connection);
        return pixels;
    }

    xcb::Connection x_;
    Display* display_ = nullptr;
    // A connection of the grabber's own for reads in bands (see readerConnection).
    struct ReaderConnection {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, ReaderConnection> reader_;
    bool readerTried_ = false;
    bool shmChecked_ = false;
    std::unique_ptr<xcb::SharedSegment> shm_;
    uint64_t grabs_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    xcb_atom_t compositorAtom_ = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> backgroundAtoms_;
    OwnWindowHideWatcher hideWatcher_{kRepaintTime};
};

}  // namespace

std::unique_ptr<ScreenGrabber> makeScreenGrabber() {
    if (auto x = xcb::applicationConnection()) return std::make_unique<ScreenGrabberXcb>(*x);
    return std::make_unique<ScreenGrabberNull>();
}

}  // namespace tarnix::platform
