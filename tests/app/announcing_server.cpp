/*
 * Starts a program, passes it the pipe's write end by putting that end's number in its arguments,
 * and reads the read end until a line ends, the pipe closes or twenty seconds pass without data.
 * The child is killed when its parent dies, and its output is discarded. The destructor stops it
 * and waits for it.
 */
#include "announcing_server.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::app::test {

AnnouncingServer::AnnouncingServer(const std::string& program, std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        m_Error = "pipe failed";
        return;
    }
    // Only the first "{fd}" in each argument is replaced.
    for (std::string& argument : arguments)
        if (const auto at = argument.find("{fd}"); at != std::string::npos) argument.replace(at, 4, std::to_string(pipeEnds[1]));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    m_Pid = ::fork();
    if (m_Pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the child has been reparented and quits.
        if (::getppid() != parent) ::_exit(127);
        ::close(pipeEnds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (m_Pid < 0) {
        m_Error = "cannot start " + program + ": " + std::strerror(errno);
        ::close(pipeEnds[0]);
        return;
    }

    // The parent closed its own write end first, so read returns 0 once the child's copy is closed
    // instead of blocking.
    std::string text;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    while (text.find('\n') == std::string::npos) {
        if (::poll(&wait, 1, 20000) <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    // An empty first line counts as no line; anything after the newline is dropped.
    if (const auto end = text.find('\n'); end != std::string::npos && end > 0) {
        m_Line = text.substr(0, end);
    } else {
        m_Error = program + " did not say where it listens (is it installed?)";
    }
}

AnnouncingServer::~AnnouncingServer()
{
    if (m_Pid <= 0) return;
    ::kill(m_Pid, SIGTERM);
    int status = 0;
    // Retries when a signal interrupts the wait, so the child is reaped.
    while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace tamsel::app::test
