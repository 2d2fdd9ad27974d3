#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <string>

struct DBusConnection;

// The address of the session bus the environment names, never one started for us: asking
// libdbus for "the session bus" without an address would autolaunch a daemon. The program
// names one before anything asks (useOnlyARunningSessionBus, where the per-user bus is found);
// where it pointed Qt away from a bus that did not answer (setSessionBusAddress), that bus.
std::optional<QString> sessionBusAddress();
// Names the session bus for the desktop's services once the environment no longer does.
// Call it before any thread runs.
void setSessionBusAddress(const QString& address);

// A connection of its own to the bus at the address, registered on it; null when the bus
// refuses or is not there. It takes as long as the bus does to answer, without end for a
// daemon that has stopped: for threads of their own only.
DBusConnection* openSessionBus(const std::string& address);
void closeSessionBus(DBusConnection* bus);

enum class BusAnswer { Answered, Refused, Silent };
// Whether the bus at the address answers a new connection within the time: Silent when it
// has not by then (the connection goes on trying on a thread of its own, and is dropped once
// the bus answers).
BusAnswer askSessionBus(const QString& address, std::chrono::milliseconds within);
