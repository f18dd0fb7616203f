#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

#include "platform/core/checked_math.h"
#include "platform/core/system_log.h"
#include "platform/drawing/pixel_rows.h"
#include "platform/x11/region_frame_stream.h"
#include "platform/x11/xcb_properties.h"
#include "platform/x11/xcb_shared_segment.h"

namespace tarnix::platform {

namespace {

using StreamClock = std::chrono::steady_clock;

struct CloseReaderConnection {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using OwnedConnection = std::unique_ptr<xcb_connection_t, CloseReaderConnection>;

// The reader's own connection: the toolkit's belongs to the main thread, and a read of a
// desktop-sized region must never wait behind (or hold up) the user interface's requests.
struct ReaderConnection {
    OwnedConnection connection;
    xcb_window_t root = 0;
    int rootWidth = 0;
    int rootHeight = 0;
    uint8_t damageEventBase = 0;
    bool hasDamage = false;
};

std::expected<ReaderConnection, RegionFrameStreamError> openReaderConnection() {
    ReaderConnection reader;
    reader.connection.reset(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = reader.connection.get();
    if (xcb_connection_has_error(c)) return std::unexpected(RegionFrameStreamError::streamUnavailable);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen == nullptr) return std::unexpected(RegionFrameStreamError::streamUnavailable);
    reader.root = screen->root;
    reader.rootWidth = screen->width_in_pixels;
    reader.rootHeight = screen->height_in_pixels;
    // The root's pixels must be 32 bits each (depth 24 or 32), the layout frames are made from.
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
    if (!thirtyTwoBits || screen->root_depth < 24)
        return std::unexpected(RegionFrameStreamError::streamUnavailable);
    xcb::Reply<xcb_shm_query_version_reply_t> shm(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm) return std::unexpected(RegionFrameStreamError::streamUnavailable);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage != nullptr && damage->present) {
        xcb::Reply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        reader.hasDamage = version != nullptr;
        reader.damageEventBase = damage->first_event;
    }
    return reader;
}

// Pixel rows of the server's 32-bit Z pixmap (B, G, R, X in memory) as an opaque RGBA image.
Image imageFromRootPixels(const uint8_t* data, int width, int height, Size pointSize) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(width) * 4);
        pixel_rows::swapRedBlue(from, reinterpret_cast<uint32_t*>(image.scanLine(y)), width, 0xFF000000u);
    }
    return Image(std::move(image), pointSize);
}

bool samePixels(const Image& a, const Image& b) {
    if (a.isNull() || b.isNull() || a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    const size_t rowBytes = size_t(a.pixelWidth()) * 4;
    for (int y = 0; y < a.pixelHeight(); ++y)
        if (std::memcmp(a.constRow(y), b.constRow(y), rowBytes) != 0) return false;
    return true;
}

class RegionFrameStreamXcb final : public RegionFrameStream {
  public:
    RegionFrameStreamXcb(RegionFrameStreamPlacement placement, FrameHandler onFrame,
                         RegionFrameStreamOptions options)
        : placement_(std::move(placement)), onFrame_(std::move(onFrame)) {
        const double fps = std::isfinite(options.maximumFramesPerSecond) && options.maximumFramesPerSecond > 0
                               ? options.maximumFramesPerSecond
                               : 10;
        interval_ =
            std::chrono::duration_cast<StreamClock::duration>(std::chrono::duration<double>(1.0 / fps));
    }

    ~RegionFrameStreamXcb() override {
        stopping_ = true;
        if (wake_ >= 0) {
            const uint64_t one = 1;
            (void)!write(wake_, &one, sizeof one);
        }
        if (reader_.joinable()) reader_.join();
        if (wake_ >= 0) close(wake_);
    }

    // Opens the reader's connection and its shared memory, then runs the reader; answers once
    // the reader is ready (or could not get ready).
    std::expected<void, RegionFrameStreamError> start() {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return std::unexpected(RegionFrameStreamError::startFailed);
        std::promise<std::expected<void, RegionFrameStreamError>> ready;
        auto answer = ready.get_future();
        reader_ = std::thread([this, ready = std::move(ready)]() mutable { run(ready); });
        auto result = answer.get();
        if (!result) {
            reader_.join();
            return result;
        }
        return {};
    }

    Rect region() const override { return placement_.clippedRegion; }
    uint64_t framesDelivered() const override { return delivered_.load(); }
    uint64_t framesRead() const override { return read_.load(); }

  private:
    void run(std::promise<std::expected<void, RegionFrameStreamError>>& ready) {
        auto opened = openReaderConnection();
        if (!opened) {
            ready.set_value(std::unexpected(opened.error()));
            return;
        }
        x_ = std::move(*opened);
        const PixelRect& r = placement_.rootPixels;
        if (r.x < 0 || r.y < 0 || r.x + r.width > x_.rootWidth || r.y + r.height > x_.rootHeight) {
            ready.set_value(std::unexpected(RegionFrameStreamError::selectionOutsideDisplay));
            return;
        }
        const auto bytes = checkedMul<size_t>(size_t(r.width), size_t(r.height), 4);
        segment_ = std::make_unique<xcb::SharedSegment>();
        if (!bytes || !segment_->ensure(x_.connection.get(), *bytes)) {
            ready.set_value(std::unexpected(RegionFrameStreamError::startFailed));
            return;
        }
        if (x_.hasDamage) {
            damage_ = xcb_generate_id(x_.connection.get());
            xcb_damage_create(x_.connection.get(), damage_, x_.root,
                              XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES);
            // The server reports the whole window as damaged when the damage object is made; the
            // first read comes next anyway, so that report is dropped (a round trip makes sure it
            // has arrived).
            xcb_connection_t* c = x_.connection.get();
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
        }
        xcb_flush(x_.connection.get());
        ready.set_value({});
        loop();
        if (damage_ != 0) xcb_damage_destroy(x_.connection.get(), damage_);
        segment_.reset();  // detached while the connection is still open
        xcb_flush(x_.connection.get());
    }

    // Reads when the region changed (at once the first time) and the interval since the last
    // read has passed; otherwise sleeps until the server reports a change, the interval ends or
    // the stream stops.
    void loop() {
        bool changed = true;
        StreamClock::time_point lastRead = StreamClock::now() - interval_;
        while (!stopping_) {
            // Events the connection has read already never wake poll(): they are taken first.
            changed = takeDamage() || changed;
            const auto now = StreamClock::now();
            if (changed && now >= lastRead + interval_) {
                lastRead = now;
                changed = !x_.hasDamage;
                if (!readFrame()) break;
                continue;
            }
            int timeout = -1;
            if (changed) {
                timeout =
                    int(std::chrono::ceil<std::chrono::milliseconds>(lastRead + interval_ - now).count());
            }
            if (!waitForEvents(timeout)) break;
        }
    }

    bool waitForEvents(int timeoutMilliseconds) {
        pollfd fds[2] = {{xcb_get_file_descriptor(x_.connection.get()), POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, timeoutMilliseconds) < 0 && errno != EINTR) return false;
        return !xcb_connection_has_error(x_.connection.get());
    }

    // True when a change reported since the last call touches the region. The server's damage is
    // cleared after every batch, so each later drawing is reported again.
    bool takeDamage() {
        bool touches = false;
        bool any = false;
        const PixelRect& r = placement_.rootPixels;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_.connection.get())) {
            if (x_.hasDamage && (event->response_type & 0x7f) == x_.damageEventBase + XCB_DAMAGE_NOTIFY) {
                any = true;
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                const xcb_rectangle_t& a = notify->area;
                touches = touches || (a.x < r.x + r.width && r.x < a.x + a.width && a.y < r.y + r.height &&
                                      r.y < a.y + a.height);
            }
            std::free(event);
        }
        if (any) {
            xcb_damage_subtract(x_.connection.get(), damage_, XCB_NONE, XCB_NONE);
            xcb_flush(x_.connection.get());
        }
        return touches;
    }

    bool readFrame() {
        xcb_connection_t* c = x_.connection.get();
        const PixelRect& r = placement_.rootPixels;
        // Cleared before the read: whatever is drawn while the pixels travel is reported again.
        if (damage_ != 0) xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        xcb::Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, x_.root, int16_t(r.x), int16_t(r.y), uint16_t(r.width), uint16_t(r.height),
                              ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->segment(), 0),
            nullptr));
        if (!reply) {
            // The screen shrank under the region (a display went away): nothing more to read.
            if (xcb_connection_has_error(c)) return false;
            if (!warnedOnce_) systemLog("tarnix scroll-capture frame read failed");
            warnedOnce_ = true;
            return true;
        }
        read_.fetch_add(1);
        Image frame = imageFromRootPixels(segment_->data(), r.width, r.height, placement_.pointSize);
        if (frame.isNull() || stopping_) return !stopping_;
        if (samePixels(frame, lastDelivered_)) return true;
        lastDelivered_ = frame;
        onFrame_(std::move(frame));
        delivered_.fetch_add(1);
        return true;
    }

    RegionFrameStreamPlacement placement_;
    FrameHandler onFrame_;
    StreamClock::duration interval_{};
    ReaderConnection x_;
    std::unique_ptr<xcb::SharedSegment> segment_;
    uint32_t damage_ = 0;
    bool warnedOnce_ = false;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> read_{0};
    Image lastDelivered_;
    std::thread reader_;
};

}  // namespace

RegionFrameStreamStart startRegionFrameStream(Rect regionInScreenPoints, FrameHandler onFrame,
                                              RegionFrameStreamOptions options) {
    auto placement = placeRegionFrameStream(regionInScreenPoints, regionFrameStreamDisplays());
    if (!placement) return std::unexpected(placement.error());
    if (!xcb::applicationConnection()) return std::unexpected(RegionFrameStreamError::streamUnavailable);
    auto stream = std::make_unique<RegionFrameStreamXcb>(std::move(*placement), std::move(onFrame), options);
    if (auto started = stream->start(); !started) return std::unexpected(started.error());
    return stream;
}

}  // namespace tarnix::platform
