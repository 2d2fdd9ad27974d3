/*
 * Settles which bus address applies, the program's own choice before the environment's, and opens
 * registered connections to it. askSessionBus() tries such a connection on a detached thread and
 * hears the outcome through a promise, which bounds its caller's wait.
 */
#include "SessionBus.h"

#include <QtGlobal>
#include <dbus/dbus.h>
#include <future>
#include <thread>

namespace {

std::optional<QString>& namedByTheProgram() {
    static std::optional<QString> address;
    return address;
}

} // namespace

std::optional<QString> sessionBusAddress() {
    if (namedByTheProgram())
        return namedByTheProgram();
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

void setSessionBusAddress(const QString& address) {
    namedByTheProgram() = address;
}

DBusConnection* openSessionBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection is shared with no other libdbus user in the process, so it may be
    // closed here.
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus) {
        // A bus that goes away ends the connection, never the program.
        dbus_connection_set_exit_on_disconnect(bus, false);
        // The bus accepts no other calls before registration, so a connection that fails it is
        // closed and reported as null.
        if (!dbus_bus_register(bus, &error)) {
            closeSessionBus(bus);
            bus = nullptr;
        }
    }
    dbus_error_free(&error);
    return bus;
}

void closeSessionBus(DBusConnection* bus) {
    // libdbus requires a private connection to be closed before its last reference goes.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

BusAnswer askSessionBus(const QString& address, std::chrono::milliseconds within) {
    std::promise<bool> answer;
    std::future<bool> answered = answer.get_future();
    // Left to itself when the bus is silent: it ends when the bus answers, or with the program.
    std::thread([address = address.toStdString(), answer = std::move(answer)]() mutable {
        DBusConnection* bus = openSessionBus(address);
        if (bus)
            closeSessionBus(bus);
        answer.set_value(bus != nullptr);
    }).detach();
    // After a timeout the thread's promise keeps the shared state alive, so its late set_value()
    // is harmless.
    if (answered.wait_for(within) != std::future_status::ready)
        return BusAnswer::Silent;
    return answered.get() ? BusAnswer::Answered : BusAnswer::Refused;
}
