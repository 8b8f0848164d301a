/*
 * Starts a private dbus-daemon for one test and reads the address it prints on a pipe. The
 * constructor leaves either m_Address or m_Error set, and the destructor stops and reaps the
 * child. The child asks to be killed when its parent dies, so a crashed test leaves no daemon
 * running.
 */
#include "session_bus.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::app::test {

SessionBus::SessionBus()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        m_Error = "pipe failed";
        return;
    }
    // The daemon writes the bus's address to the descriptor once it listens.
    const std::string printAddress = "--print-address=" + std::to_string(pipeEnds[1]);
    const char* arguments[] = {"dbus-daemon", "--session", "--nofork", printAddress.c_str(), nullptr};
    const pid_t parent = ::getpid();
    m_Pid = ::fork();
    if (m_Pid == 0) {
        // The bus ends with the test even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal will never come, so the
        // child quits instead of starting a daemon.
        if (::getppid() != parent) ::_exit(127);
        ::close(pipeEnds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp("dbus-daemon", const_cast<char**>(arguments));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The write end is closed first so that, once the daemon runs, a read on the pipe can see end
    // of file if it exits without printing.
    if (m_Pid < 0) {
        m_Error = std::string("cannot start dbus-daemon: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        return;
    }

    std::string address;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    // Reads until a newline ends the address; each poll waits up to 20 seconds, and a timeout,
    // poll error, read error or end of file stops the loop.
    while (address.find('\n') == std::string::npos) {
        if (::poll(&wait, 1, 20000) <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        address.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    // end > 0 rejects an empty first line, which would give an empty address.
    if (const auto end = address.find('\n'); end != std::string::npos && end > 0) {
        m_Address = address.substr(0, end);
    } else {
        m_Error = "dbus-daemon did not report an address (is it installed?)";
    }
}

SessionBus::~SessionBus()
{
    // Nothing to stop when fork failed.
    if (m_Pid <= 0) return;
    ::kill(m_Pid, SIGTERM);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the daemon is reaped before the test goes
    // on.
    while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace tamsel::app::test
