#include "cli/play_signals.h"

#include <pthread.h>

#include <ctime>

namespace tamsel::cli {

PlaySignals::PlaySignals()
{
    sigemptyset(&m_Set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&m_Set, signal);
    pthread_sigmask(SIG_BLOCK, &m_Set, &m_Previous);
}

PlaySignals::~PlaySignals()
{
    pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr);
}

std::optional<PlaySignal> PlaySignals::Wait(std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()), static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    switch (sigtimedwait(&m_Set, nullptr, &wait)) {
    case SIGTSTP: return PlaySignal::Suspend;
    case SIGCONT: return PlaySignal::Continue;
    case -1: return std::nullopt;
    default: return PlaySignal::Stop;
    }
}

void PlaySignals::StopProcess()
{
    // SIGTSTP keeps its default action, which stops the whole process once
    // this thread lets it through. A SIGTSTP to a process group that no shell
    // watches (an orphaned one) is dropped by the kernel, and this returns at once.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The SIGCONT that let it go on is answered here, not by the next Wait.
    sigset_t resumed;
    sigemptyset(&resumed);
    sigaddset(&resumed, SIGCONT);
    const timespec now{0, 0};
    sigtimedwait(&resumed, nullptr, &now);
}

}  // namespace tamsel::cli
