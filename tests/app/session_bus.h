#pragma once

#include <string>

#include <sys/types.h>

namespace tamsel::app::test {

// A D-Bus session bus of a test's own: dbus-daemon, started by the test and
// ended by its process id.
class SessionBus {
public:
    SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    ~SessionBus();

    // For DBUS_SESSION_BUS_ADDRESS; empty when the daemon could not be started (see Error()).
    [[nodiscard]] const std::string& Address() const noexcept { return m_Address; }
    [[nodiscard]] const std::string& Error() const noexcept { return m_Error; }

private:
    pid_t m_Pid = -1;
    std::string m_Address;
    std::string m_Error;
};

}  // namespace tamsel::app::test
