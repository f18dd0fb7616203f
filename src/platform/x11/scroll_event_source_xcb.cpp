#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <map>

#include "platform/core/dispatch.h"
#include "platform/x11/scroll_event_source.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {

namespace {

class ScrollEventSourceNull final : public ScrollEventSource {
  public:
    bool start(std::function<void(ScrollEventRecord)>) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
};

double fromFixed(xcb_input_fp3232_t value) {
    return double(value.integral) + double(value.frac) / 4294967296.0;
}

struct CloseScrollConnection {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A vertical scroll valuator of one device.
struct VerticalScrollAxis {
    uint16_t number = 0;
    double increment = 0;
};

// Listens on a connection of its own: XInput selections are kept per client, window and device,
// and the toolkit's connection already selects raw key events on the root window for the key
// monitor, which a second selection there would replace. The connection is read on the main
// thread when the server has written to it.
class ScrollEventSourceXcb final : public ScrollEventSource {
  public:
    ~ScrollEventSourceXcb() override { stop(); }

    bool start(std::function<void(ScrollEventRecord)> onScroll) override {
        if (running_) return true;
        if (!open()) return false;
        onScroll_ = std::make_shared<std::function<void(ScrollEventRecord)>>(std::move(onScroll));
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_.get()),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        running_ = true;
        return true;
    }

    void stop() override {
        if (!running_) return;
        running_ = false;
        notifier_.reset();
        connection_.reset();  // the server drops the selection with the connection
        axes_.clear();
        if (onScroll_) *onScroll_ = nullptr;
        onScroll_.reset();
    }

    bool isRunning() const override { return running_; }

  private:
    bool open() {
        connection_.reset(xcb_connect(nullptr, nullptr));
        xcb_connection_t* c = connection_.get();
        if (xcb_connection_has_error(c)) return fail();
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(c, &xcb_input_id);
        if (input == nullptr || !input->present) return fail();
        opcode_ = input->major_opcode;
        // Scroll valuators and raw events of master devices need XInput 2.1 or later.
        xcb::Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2 ||
            (version->major_version == 2 && version->minor_version < 1))
            return fail();
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Raw events of the master devices (every physical device's scrolls), and changes of the
        // device list, which can only be asked for across all devices.
        struct MaskEntry {
            xcb_input_event_mask_t head;
            uint32_t mask;
        };
        MaskEntry request[2] = {
            {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION},
            {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
        xcb::Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, root_, 2, &request[0].head)));
        if (error) return fail();
        readScrollAxes();
        return true;
    }

    bool fail() {
        connection_.reset();
        return false;
    }

    // The vertical scroll valuators of every device, by device id.
    void readScrollAxes() {
        axes_.clear();
        xcb_connection_t* c = connection_.get();
        xcb::Reply<xcb_input_xi_query_device_reply_t> reply(
            xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
        if (!reply) return;
        for (auto device = xcb_input_xi_query_device_infos_iterator(reply.get()); device.rem;
             xcb_input_xi_device_info_next(&device)) {
            for (auto klass = xcb_input_xi_device_info_classes_iterator(device.data); klass.rem;
                 xcb_input_device_class_next(&klass)) {
                if (klass.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL) continue;
                const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(klass.data);
                if (scroll->scroll_type != XCB_INPUT_SCROLL_TYPE_VERTICAL) continue;
                axes_[device.data->deviceid] = {scroll->number, fromFixed(scroll->increment)};
            }
        }
    }

    void readEvents() {
        xcb_connection_t* c = connection_.get();
        while (running_ && c != nullptr) {
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (event == nullptr) break;
            handle(event);
            std::free(event);
        }
        if (running_ && xcb_connection_has_error(connection_.get())) stop();
    }

    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != opcode_) return;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            readScrollAxes();
            return;
        }
        if (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS && generic->event_type != XCB_INPUT_RAW_MOTION)
            return;
        auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
        // Emulated events repeat a scroll the device reported the other way (buttons from
        // valuators, or valuators from buttons): each scroll is counted once.
        if (raw->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) return;
        std::optional<ScrollEventRecord> record;
        if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            record = scrollRecordForWheelButton(int(raw->detail));
        } else {
            record = verticalScroll(raw);
        }
        if (record) deliver(*record);
    }

    std::optional<ScrollEventRecord> verticalScroll(xcb_input_raw_button_press_event_t* raw) {
        auto axis = axes_.find(raw->sourceid);
        if (axis == axes_.end()) axis = axes_.find(raw->deviceid);
        if (axis == axes_.end()) return std::nullopt;
        // Set bits of the mask name the valuators whose values follow, in order.
        const uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
        const int maskWords = xcb_input_raw_button_press_valuator_mask_length(raw);
        const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues(raw);
        const int valueCount = xcb_input_raw_button_press_axisvalues_length(raw);
        int index = 0;
        for (int bit = 0; bit < maskWords * 32 && index < valueCount; ++bit) {
            if (!(mask[bit / 32] & (1u << (bit % 32)))) continue;
            if (bit == axis->second.number)
                return scrollRecordForValuator(fromFixed(values[index]), axis->second.increment);
            ++index;
        }
        return std::nullopt;
    }

    void deliver(ScrollEventRecord record) {
        MainQueue::async([slot = std::weak_ptr(onScroll_), record] {
            auto handler = slot.lock();
            if (!handler || !*handler) return;
            const auto callback = *handler;  // the handler may stop the source
            callback(record);
        });
    }

    std::unique_ptr<xcb_connection_t, CloseScrollConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    xcb_window_t root_ = 0;
    uint8_t opcode_ = 0;
    bool running_ = false;
    std::map<uint16_t, VerticalScrollAxis> axes_;
    std::shared_ptr<std::function<void(ScrollEventRecord)>> onScroll_;
};

}  // namespace

std::unique_ptr<ScrollEventSource> ScrollEventSource::create() {
    if (qGuiApp != nullptr && qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr)
        return std::make_unique<ScrollEventSourceXcb>();
    return std::make_unique<ScrollEventSourceNull>();
}

}  // namespace tarnix::platform
