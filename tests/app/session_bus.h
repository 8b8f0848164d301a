#pragma once

#include <string>

#include "announcing_server.h"

namespace tamsel::app::test {

// A D-Bus session bus of a test's own: dbus-daemon.
class SessionBus {
public:
    SessionBus() : m_Server("dbus-daemon", {"--session", "--nofork", "--print-address={fd}"}) {}

    // For DBUS_SESSION_BUS_ADDRESS; empty when the daemon could not be started (see Error()).
    [[nodiscard]] const std::string& Address() const noexcept { return m_Server.Line(); }
    [[nodiscard]] const std::string& Error() const noexcept { return m_Server.Error(); }

private:
    AnnouncingServer m_Server;
};

}  // namespace tamsel::app::test
