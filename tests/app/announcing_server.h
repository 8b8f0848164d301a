#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace tamsel::app::test {

// A server program of a test's own that says where it listens by writing one
// line to a descriptor it is given (Xvfb's display, dbus-daemon's address);
// it ends with the test, even when the test crashes.
class AnnouncingServer {
public:
    // Runs `program` with `arguments`, in which "{fd}" stands for the
    // descriptor's number, and waits for the line.
    AnnouncingServer(const std::string& program, std::vector<std::string> arguments);
    AnnouncingServer(const AnnouncingServer&) = delete;
    AnnouncingServer& operator=(const AnnouncingServer&) = delete;
    ~AnnouncingServer();

    // The line without its end, or empty when none came (see Error()).
    [[nodiscard]] const std::string& Line() const noexcept { return m_Line; }
    [[nodiscard]] const std::string& Error() const noexcept { return m_Error; }

private:
    pid_t m_Pid = -1;
    std::string m_Line;
    std::string m_Error;
};

}  // namespace tamsel::app::test
