#pragma once

#include <QString>
#include <optional>

// The address of the session bus the environment names, never one started for us: asking
// libdbus for "the session bus" without an address would autolaunch a daemon.
std::optional<QString> sessionBusAddress();
