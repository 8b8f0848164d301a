#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::test {

// Runs `check` in a child process, as the user nobody when we are root (who
// may write and delete anything), and gives its exit status.
inline int InChild(const std::function<int()>& check, bool asNobody)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (asNobody && ::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace tamsel::test
