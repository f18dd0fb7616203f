// The accessibility reader over AT-SPI 2, speaking its D-Bus protocol on a private connection to
// the accessibility bus.
//
// Not through libatspi: libatspi attaches its bus connections to GLib's default main context,
// which the toolkit's event loop runs on the main thread, and its signal handlers there make
// blocking calls from inside the connection's dispatch, which deadlocks the main thread (seen
// with Chromium as soon as its page changes). Here nothing is dispatched behind the caller's
// back: each operation is a few blocking method calls, each bounded by the messaging timeout,
// on a connection that asks for no signals. One lock serialises the connection.
//
// Objects are (bus name, object path) pairs; the path "/org/a11y/atspi/null" means none.
// Coordinates are screen coordinates (coordinate type 0): root-window pixels.

#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/x11/accessibility_reader.h"

namespace tarnix::platform {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr uint32_t kScreenCoordinates = ATSPI_COORD_TYPE_SCREEN;

// Until a caller sets one: short, so that a hung application never holds a caller for long.
constexpr int kDefaultTimeoutMilliseconds = 500;
// How long the accessibility bus's address may take (the session bus may start its launcher).
constexpr int kBusAddressTimeoutMilliseconds = 2000;
// The deepest descent from a window to the element under a point.
constexpr int kMaximumDepth = 64;
// The children searched for a scroll bar; scroll bars are among the first few children of their
// scroll pane, and a container of thousands of rows must not cost thousands of calls.
constexpr int kMaximumScrollBarSearch = 64;

struct ObjectRef {
    std::string bus;
    std::string path;
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// What a handle stands for: the object itself, or the vertical scroll position of a web document
// that has no scroll bar of its own (see documentScroll below).
enum class HandleKind { object, documentScroll };

class AtspiHandle final : public AccessibleElement::Handle {
  public:
    AtspiHandle(ObjectRef ref, HandleKind kind) : ref_(std::move(ref)), kind_(kind) {
        hash_ = std::hash<std::string>()(ref_.bus + '\n' + ref_.path +
                                         (kind_ == HandleKind::documentScroll ? "#" : ""));
    }
    bool sameElement(const Handle& other) const override {
        auto* o = dynamic_cast<const AtspiHandle*>(&other);
        return o != nullptr && o->kind_ == kind_ && o->ref_ == ref_;
    }
    size_t hash() const override { return hash_; }
    const ObjectRef& ref() const { return ref_; }
    HandleKind kind() const { return kind_; }

  private:
    ObjectRef ref_;
    HandleKind kind_;
    size_t hash_ = 0;
};

const AtspiHandle* handleOf(const AccessibleElement& element) {
    return dynamic_cast<const AtspiHandle*>(&element.handle());
}

std::optional<AccessibleElement> elementOf(std::optional<ObjectRef> ref,
                                           HandleKind kind = HandleKind::object) {
    if (!ref) return std::nullopt;
    return AccessibleElement(std::make_shared<AtspiHandle>(std::move(*ref), kind));
}

struct UnrefMessage {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

struct CloseBusConnection {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using BusConnection = std::unique_ptr<DBusConnection, CloseBusConnection>;

// Reads an (so) structure, or a variant holding one.
std::optional<ObjectRef> readObjectRef(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(iter, &inner);
        return readObjectRef(&inner);
    }
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(iter, &fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    const char* bus = nullptr;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    const char* path = nullptr;
    dbus_message_iter_get_basic(&fields, &path);
    if (bus == nullptr || path == nullptr || std::strcmp(path, kNullPath) == 0 || bus[0] == '\0')
        return std::nullopt;
    return ObjectRef{bus, path};
}

// The first argument of a reply, unwrapped from a variant.
bool firstArgument(DBusMessage* reply, DBusMessageIter* iter) {
    if (reply == nullptr || !dbus_message_iter_init(reply, iter)) return false;
    if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter outer = *iter;
        dbus_message_iter_recurse(&outer, iter);
    }
    return true;
}

class AccessibilityReaderAtspi final : public AccessibilityReader {
  public:
    std::optional<AccessibleElement> applicationElement(int32_t processIdentifier) override {
        std::lock_guard lock(mutex_);
        if (!connect()) return std::nullopt;
        for (const ObjectRef& application :
             children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
            const char* name = application.bus.c_str();
            Message reply = call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                 "GetConnectionUnixProcessID", DBUS_TYPE_STRING, &name);
            DBusMessageIter iter;
            if (!firstArgument(reply.get(), &iter) ||
                dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32)
                continue;
            uint32_t pid = 0;
            dbus_message_iter_get_basic(&iter, &pid);
            if (int32_t(pid) == processIdentifier) return elementOf(application);
        }
        return std::nullopt;
    }

    bool setMessagingTimeout(const AccessibleElement& element, double seconds) override {
        std::lock_guard lock(mutex_);
        if (handleOf(element) == nullptr || !std::isfinite(seconds) || seconds <= 0 || !connect())
            return false;
        timeoutMilliseconds_ = std::max(1, int(std::lround(std::min(seconds, 60.0) * 1000)));
        return true;
    }

    std::optional<AccessibleElement> elementAtPoint(const AccessibleElement& application,
                                                    Point rootPixels) override {
        std::lock_guard lock(mutex_);
        const AtspiHandle* app = handleOf(application);
        if (app == nullptr || !std::isfinite(rootPixels.x) || !std::isfinite(rootPixels.y) || !connect())
            return std::nullopt;
        const int32_t x = int32_t(std::floor(rootPixels.x)), y = int32_t(std::floor(rootPixels.y));
        std::optional<ObjectRef> hit;
        for (const ObjectRef& window : children(app->ref())) {
            if (contains(window, x, y)) {
                hit = window;
                break;
            }
        }
        for (int depth = 0; hit && depth < kMaximumDepth; ++depth) {
            Message reply = call(hit->bus, hit->path, kComponent, "GetAccessibleAtPoint", DBUS_TYPE_INT32, &x,
                                 DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &kScreenCoordinates);
            DBusMessageIter iter;
            auto deeper = firstArgument(reply.get(), &iter) ? readObjectRef(&iter) : std::nullopt;
            if (!deeper || *deeper == *hit) break;
            hit = deeper;
        }
        return elementOf(hit);
    }

    std::optional<AccessibleElement> parent(const AccessibleElement& element) override {
        std::lock_guard lock(mutex_);
        const AtspiHandle* handle = handleOf(element);
        if (handle == nullptr || !connect()) return std::nullopt;
        Message reply = property(handle->ref(), kAccessible, "Parent");
        DBusMessageIter iter;
        if (!reply || !dbus_message_iter_init(reply.get(), &iter)) return std::nullopt;
        auto parent = readObjectRef(&iter);
        // The registry's desktop is above every application: not an element of it.
        if (parent && parent->path == "/org/a11y/atspi/accessible/root" &&
            parent->bus == "org.a11y.atspi.Registry")
            return std::nullopt;
        return elementOf(parent);
    }

    std::optional<AccessibleElement> verticalScrollBar(const AccessibleElement& element) override {
        std::lock_guard lock(mutex_);
        const AtspiHandle* handle = handleOf(element);
        if (handle == nullptr || handle->kind() != HandleKind::object || !connect()) return std::nullopt;
        const ObjectRef& ref = handle->ref();
        // Web documents (Chromium's and Firefox's pages) have no scroll bar child; see documentScroll.
        if (role(ref) == ATSPI_ROLE_DOCUMENT_WEB) return elementOf(ref, HandleKind::documentScroll);
        int searched = 0;
        for (const ObjectRef& child : children(ref)) {
            if (++searched > kMaximumScrollBarSearch) break;
            if (role(child) != ATSPI_ROLE_SCROLL_BAR) continue;
            auto states = this->states(child);
            if (states && hasState(*states, ATSPI_STATE_VERTICAL)) return elementOf(child);
        }
        return std::nullopt;
    }

    std::optional<double> minimumValue(const AccessibleElement& element) override {
        return readValue(element, "MinimumValue", [](const DocumentScroll&) { return 0.0; });
    }
    std::optional<double> maximumValue(const AccessibleElement& element) override {
        return readValue(element, "MaximumValue", [](const DocumentScroll& s) { return s.maximum; });
    }
    std::optional<double> currentValue(const AccessibleElement& element) override {
        return readValue(element, "CurrentValue", [](const DocumentScroll& s) { return s.value; });
    }

    std::optional<bool> isEnabled(const AccessibleElement& element) override {
        std::lock_guard lock(mutex_);
        const AtspiHandle* handle = handleOf(element);
        if (handle == nullptr || !connect()) return std::nullopt;
        auto states = this->states(handle->ref());
        if (!states || hasState(*states, ATSPI_STATE_DEFUNCT)) return std::nullopt;
        // A page scrolls when it is taller than its viewport.
        if (handle->kind() == HandleKind::documentScroll) {
            auto scroll = documentScroll(handle->ref());
            return scroll ? std::optional(scroll->maximum > 0) : std::nullopt;
        }
        return hasState(*states, ATSPI_STATE_ENABLED) || hasState(*states, ATSPI_STATE_SENSITIVE);
    }

    std::optional<Point> position(const AccessibleElement& element) override {
        auto extents = readExtents(element);
        return extents ? std::optional(extents->origin) : std::nullopt;
    }
    std::optional<Size> size(const AccessibleElement& element) override {
        auto extents = readExtents(element);
        return extents ? std::optional(extents->size) : std::nullopt;
    }

  private:
    // ---- the connection ----

    // Connects once (again after the bus went away). Without a session bus, or the accessibility
    // bus's address in the environment, there is nothing to ask.
    bool connect() {
        if (connection_ && dbus_connection_get_is_connected(connection_.get())) return true;
        connection_.reset();
        std::string address;
        if (const char* direct = std::getenv("AT_SPI_BUS_ADDRESS")) address = direct;
        if (address.empty()) address = accessibilityBusAddress();
        if (address.empty()) return false;
        DBusError error;
        dbus_error_init(&error);
        BusConnection connection(dbus_connection_open_private(address.c_str(), &error));
        if (!connection || !dbus_bus_register(connection.get(), &error)) {
            dbus_error_free(&error);
            return false;
        }
        dbus_connection_set_exit_on_disconnect(connection.get(), false);
        connection_ = std::move(connection);
        return true;
    }

    // Asked of the session bus's accessibility service; empty when there is no session bus (an
    // address is required: libdbus would otherwise try to start a bus of its own).
    static std::string accessibilityBusAddress() {
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (session == nullptr || session[0] == '\0') return {};
        DBusError error;
        dbus_error_init(&error);
        BusConnection bus(dbus_connection_open_private(session, &error));
        if (!bus || !dbus_bus_register(bus.get(), &error)) {
            dbus_error_free(&error);
            return {};
        }
        dbus_connection_set_exit_on_disconnect(bus.get(), false);
        Message request(
            dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        Message reply(dbus_connection_send_with_reply_and_block(bus.get(), request.get(),
                                                                kBusAddressTimeoutMilliseconds, &error));
        dbus_error_free(&error);
        const char* address = nullptr;
        if (!reply ||
            !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) ||
            address == nullptr)
            return {};
        return address;
    }

    // A blocking method call with the arguments given as libdbus's (type, pointer) pairs; none on
    // an error reply or when the timeout passes.
    template <typename... Arguments>
    Message call(const std::string& bus, const std::string& path, const char* interface, const char* method,
                 Arguments... arguments) {
        Message request(dbus_message_new_method_call(bus.c_str(), path.c_str(), interface, method));
        if (!request) return nullptr;
        if constexpr (sizeof...(arguments) > 0) {
            if (!dbus_message_append_args(request.get(), arguments..., DBUS_TYPE_INVALID)) return nullptr;
        }
        DBusError error;
        dbus_error_init(&error);
        Message reply(dbus_connection_send_with_reply_and_block(connection_.get(), request.get(),
                                                                timeoutMilliseconds_, &error));
        dbus_error_free(&error);
        return reply;
    }

    Message property(const ObjectRef& ref, const char* interface, const char* name) {
        return call(ref.bus, ref.path, kProperties, "Get", DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                    &name);
    }

    // ---- the reads ----

    std::vector<ObjectRef> children(const ObjectRef& ref) {
        std::vector<ObjectRef> result;
        Message reply = call(ref.bus, ref.path, kAccessible, "GetChildren");
        DBusMessageIter iter;
        if (!reply || !dbus_message_iter_init(reply.get(), &iter) ||
            dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
            return result;
        DBusMessageIter items;
        dbus_message_iter_recurse(&iter, &items);
        while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
            if (auto child = readObjectRef(&items)) result.push_back(std::move(*child));
            dbus_message_iter_next(&items);
        }
        return result;
    }

    uint32_t role(const ObjectRef& ref) {
        Message reply = call(ref.bus, ref.path, kAccessible, "GetRole");
        DBusMessageIter iter;
        if (!firstArgument(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32)
            return ATSPI_ROLE_INVALID;
        uint32_t value = 0;
        dbus_message_iter_get_basic(&iter, &value);
        return value;
    }

    // The state set: two 32-bit words of state bits.
    std::optional<std::vector<uint32_t>> states(const ObjectRef& ref) {
        Message reply = call(ref.bus, ref.path, kAccessible, "GetState");
        DBusMessageIter iter;
        if (!firstArgument(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
            return std::nullopt;
        DBusMessageIter words;
        dbus_message_iter_recurse(&iter, &words);
        std::vector<uint32_t> result;
        while (dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32) {
            uint32_t word = 0;
            dbus_message_iter_get_basic(&words, &word);
            result.push_back(word);
            dbus_message_iter_next(&words);
        }
        return result;
    }

    static bool hasState(const std::vector<uint32_t>& words, AtspiStateType state) {
        const size_t index = size_t(state) / 32;
        return index < words.size() && (words[index] & (1u << (uint32_t(state) % 32))) != 0;
    }

    bool contains(const ObjectRef& ref, int32_t x, int32_t y) {
        Message reply = call(ref.bus, ref.path, kComponent, "Contains", DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32,
                             &y, DBUS_TYPE_UINT32, &kScreenCoordinates);
        DBusMessageIter iter;
        if (!firstArgument(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_BOOLEAN)
            return false;
        dbus_bool_t inside = false;
        dbus_message_iter_get_basic(&iter, &inside);
        return inside;
    }

    std::optional<Rect> extents(const ObjectRef& ref) {
        Message reply =
            call(ref.bus, ref.path, kComponent, "GetExtents", DBUS_TYPE_UINT32, &kScreenCoordinates);
        DBusMessageIter iter;
        if (!firstArgument(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
            return std::nullopt;
        DBusMessageIter fields;
        dbus_message_iter_recurse(&iter, &fields);
        int32_t values[4] = {};
        for (int32_t& value : values) {
            if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return std::nullopt;
            dbus_message_iter_get_basic(&fields, &value);
            dbus_message_iter_next(&fields);
        }
        return Rect(values[0], values[1], values[2], values[3]);
    }

    std::optional<double> doubleProperty(const ObjectRef& ref, const char* interface, const char* name) {
        Message reply = property(ref, interface, name);
        DBusMessageIter iter;
        if (!firstArgument(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_DOUBLE)
            return std::nullopt;
        double value = 0;
        dbus_message_iter_get_basic(&iter, &value);
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }

    // Web documents expose no scroll bar: their viewport is the document element, and its
    // children keep their places in the page, so the first child's top lies above the viewport
    // by as much as the page is scrolled. The scroll position is read from that, in pixels:
    // minimum 0, maximum the page's height less the viewport's, value the distance from the
    // page's top to the viewport's top.
    struct DocumentScroll {
        double maximum = 0;
        double value = 0;
    };

    std::optional<DocumentScroll> documentScroll(const ObjectRef& document) {
        auto viewport = extents(document);
        const auto items = children(document);
        if (!viewport || items.empty()) return std::nullopt;
        auto top = extents(items.front());
        auto bottom = extents(items.back());
        if (!top || !bottom) return std::nullopt;
        const double pageTop = std::min(top->minY(), viewport->minY());
        const double pageBottom = std::max(bottom->maxY(), viewport->maxY());
        DocumentScroll scroll;
        scroll.maximum = std::max(0.0, (pageBottom - pageTop) - viewport->height());
        scroll.value = std::clamp(viewport->minY() - pageTop, 0.0, scroll.maximum);
        return scroll;
    }

    std::optional<double> readValue(const AccessibleElement& element, const char* name,
                                    double (*fromDocument)(const DocumentScroll&)) {
        std::lock_guard lock(mutex_);
        const AtspiHandle* handle = handleOf(element);
        if (handle == nullptr || !connect()) return std::nullopt;
        if (handle->kind() == HandleKind::documentScroll) {
            auto scroll = documentScroll(handle->ref());
            return scroll ? std::optional(fromDocument(*scroll)) : std::nullopt;
        }
        return doubleProperty(handle->ref(), kValue, name);
    }

    std::optional<Rect> readExtents(const AccessibleElement& element) {
        std::lock_guard lock(mutex_);
        const AtspiHandle* handle = handleOf(element);
        if (handle == nullptr || !connect()) return std::nullopt;
        return extents(handle->ref());
    }

    std::mutex mutex_;
    BusConnection connection_;
    int timeoutMilliseconds_ = kDefaultTimeoutMilliseconds;
};

}  // namespace

std::unique_ptr<AccessibilityReader> AccessibilityReader::create() {
    return std::make_unique<AccessibilityReaderAtspi>();
}

}  // namespace tarnix::platform
