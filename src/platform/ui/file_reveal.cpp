/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder when
 * that fails. reveal() works out the URI and the folder, then hands copies of both to a detached
 * thread, which makes the blocking call. An empty string from showItemsOverSessionBus means
 * success; other text is the reason, which is logged before the fallback is queued on the main
 * queue. Neither lambda captures the revealer, so it may be destroyed while a request is still
 * running.
 */
#include "platform/ui/file_reveal.h"

#include <dbus/dbus.h>

#include <QDesktopServices>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"

namespace tarnix::platform {

namespace {

constexpr int kShowItemsTimeoutMilliseconds = 5000;

struct RevealMessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using RevealMessage = std::unique_ptr<DBusMessage, RevealMessageUnref>;

struct RevealConnectionClose {
    // A private connection has to be closed before its last reference is dropped; libdbus does not
    // close it on unref.
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using RevealConnection = std::unique_ptr<DBusConnection, RevealConnectionClose>;

// The file manager's ShowItems on the session bus; the error's text when it did not answer.
std::string showItemsOverSessionBus(const std::string& uri) {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An address is required: libdbus would otherwise try to start a bus of its own.
    if (session == nullptr || session[0] == '\0') return "no session bus";
    DBusError error;
    dbus_error_init(&error);
    // Private, so that closing it at the end cannot disturb a connection shared with other code in
    // the process.
    RevealConnection bus(dbus_connection_open_private(session, &error));
    if (!bus || !dbus_bus_register(bus.get(), &error)) {
        // The text is copied first, because dbus_error_free releases the message it comes from.
        std::string text = error.message != nullptr ? error.message : "cannot connect to the session bus";
        dbus_error_free(&error);
        return text;
    }
    // With this setting on, libdbus would end the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(bus.get(), false);
    RevealMessage request(dbus_message_new_method_call("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems"));
    if (!request) return "out of memory";
    const char* item = uri.c_str();
    // For an array of strings libdbus wants the address of a pointer to the first element, hence
    // the extra level of indirection.
    const char** items = &item;
    const char* startup = "";
    if (!dbus_message_append_args(request.get(), DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &items, 1,
                                  DBUS_TYPE_STRING, &startup, DBUS_TYPE_INVALID))
        return "out of memory";
    RevealMessage reply(dbus_connection_send_with_reply_and_block(bus.get(), request.get(),
                                                                  kShowItemsTimeoutMilliseconds, &error));
    // An error reply also comes back as null with the error filled in, so a non-null reply means
    // that the call succeeded.
    if (reply) return {};
    std::string text = error.message != nullptr ? error.message : "no reply";
    dbus_error_free(&error);
    return text;
}

class DesktopFileRevealer final : public FileRevealing {
  public:
    void reveal(const std::filesystem::path& file) override {
        const std::string uri =
            QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString();
        const std::filesystem::path folder = file.parent_path();
        // The bus call may wait for a file manager to start: off the main thread.
        std::thread([uri, folder] {
            const std::string failure = showItemsOverSessionBus(uri);
            if (failure.empty()) return;
            systemLog("tarnix file manager could not show " + uri + ": " + failure);
            MainQueue::async([folder] {
                if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))))
                    systemLog("tarnix could not open the folder " + folder.string());
            });
        }).detach();
    }
};

}  // namespace

std::unique_ptr<FileRevealing> makeFileRevealer() {
    return std::make_unique<DesktopFileRevealer>();
}

}  // namespace tarnix::platform
