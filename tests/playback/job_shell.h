#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace tamsel::test {

// Plays the part of an interactive shell with job control on a
// pseudo-terminal of the test's own: it runs a program (argv) as a job in a
// process group of its own, in the foreground or the background, takes the
// terminal back when the job stops, and hands it over again on Foreground
// (fg). Its terminal has `stty tostop`: a background job that writes to it
// is stopped, as one that sets its modes or reads from it always is.
class JobShell {
public:
    JobShell(std::vector<std::string> argv, bool foreground)
    {
        std::vector<char*> pointers;
        for (auto& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        int commands[2];
        int reports[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(reports, O_CLOEXEC) != 0) return;
        winsize size{24, 100, 0, 0};
        m_Shell = forkpty(&m_Master, nullptr, nullptr, &size);
        if (m_Shell == 0) {
            close(commands[1]);
            close(reports[0]);
            RunShell(pointers.data(), foreground, commands[0], reports[1]);
        }
        close(commands[0]);
        close(reports[1]);
        m_Commands = commands[1];
        m_Reports = reports[0];
        fcntl(m_Master, F_SETFL, O_NONBLOCK);
        fcntl(m_Reports, F_SETFL, O_NONBLOCK);
        WaitFor([&] { return ReadReports(), m_Job > 0; }, std::chrono::seconds(10));
    }
    ~JobShell()
    {
        if (m_Job > 0) kill(m_Job, SIGKILL);
        if (m_Shell > 0) {
            kill(m_Shell, SIGKILL);
            waitpid(m_Shell, nullptr, 0);
        }
        for (const int fd : {m_Master, m_Commands, m_Reports})
            if (fd >= 0) close(fd);
    }
    JobShell(const JobShell&) = delete;
    JobShell& operator=(const JobShell&) = delete;

    [[nodiscard]] pid_t Job() const { return m_Job; }
    // What the job printed on the terminal so far.
    const std::string& Output()
    {
        char buffer[4096];
        for (ssize_t n; (n = read(m_Master, buffer, sizeof buffer)) > 0;) m_Output.append(buffer, static_cast<std::size_t>(n));
        return m_Output;
    }
    void Type(std::string_view keys) { ASSERT_EQ(write(m_Master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    termios Modes() const
    {
        termios modes{};
        tcgetattr(m_Master, &modes);
        return modes;
    }
    // Gives the job the terminal and continues it, as fg does.
    void Foreground() { ASSERT_EQ(write(m_Commands, "f", 1), 1); }
    // Whether the job is stopped now.
    bool Stopped()
    {
        ReadReports();
        return m_Stopped;
    }
    // The job's exit status, or -1 when it did not exit within `timeout`.
    int Wait(std::chrono::milliseconds timeout)
    {
        if (!WaitFor([&] { return Output(), ReadReports(), m_Exit.has_value(); }, timeout)) return -1;
        m_Job = -1;
        return WIFEXITED(*m_Exit) ? WEXITSTATUS(*m_Exit) : -1;
    }

private:
    // The shell's side, in the child of a fork: only async-signal-safe calls.
    [[noreturn]] static void RunShell(char** argv, bool foreground, int commands, int reports)
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTTOU, &ignore, nullptr);
        termios modes{};
        tcgetattr(STDIN_FILENO, &modes);
        modes.c_lflag |= TOSTOP;
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (foreground) tcsetpgrp(STDIN_FILENO, getpid());
            struct sigaction standard{};
            standard.sa_handler = SIG_DFL;
            sigaction(SIGTTOU, &standard, nullptr);
            execv(argv[0], argv);
            _exit(127);
        }
        setpgid(job, job);
        if (foreground) tcsetpgrp(STDIN_FILENO, job);
        Report(reports, 'p', job);
        for (;;) {
            pollfd input{commands, POLLIN, 0};
            if (poll(&input, 1, 10) > 0) {
                char command = 0;
                if (read(commands, &command, 1) != 1) _exit(0);
                tcsetpgrp(STDIN_FILENO, job);
                kill(-job, SIGCONT);
            }
            int status = 0;
            const pid_t changed = waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (changed != job) continue;
            if (WIFSTOPPED(status)) {
                tcsetpgrp(STDIN_FILENO, getpgrp());
                Report(reports, 's', 0);
            } else if (WIFCONTINUED(status)) {
                Report(reports, 'c', 0);
            } else {
                Report(reports, 'x', status);
                _exit(0);
            }
        }
    }
    static void Report(int fd, char kind, int value)
    {
        char message[1 + sizeof value];
        message[0] = kind;
        std::memcpy(message + 1, &value, sizeof value);
        (void)!write(fd, message, sizeof message);
    }
    void ReadReports()
    {
        char buffer[64];
        for (ssize_t n; (n = read(m_Reports, buffer, sizeof buffer)) > 0;) m_Pending.append(buffer, static_cast<std::size_t>(n));
        constexpr std::size_t kSize = 1 + sizeof(int);
        for (; m_Pending.size() >= kSize; m_Pending.erase(0, kSize)) {
            int value = 0;
            std::memcpy(&value, m_Pending.data() + 1, sizeof value);
            switch (m_Pending[0]) {
            case 'p': m_Job = value; break;
            case 's': m_Stopped = true; break;
            case 'c': m_Stopped = false; break;
            default: m_Exit = value; break;
            }
        }
    }

    int m_Master = -1;
    int m_Commands = -1;
    int m_Reports = -1;
    pid_t m_Shell = -1;
    pid_t m_Job = -1;
    bool m_Stopped = false;
    std::optional<int> m_Exit;
    std::string m_Pending;
    std::string m_Output;
};

}  // namespace tamsel::test
