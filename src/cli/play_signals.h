#pragma once

#include <signal.h>

#include <chrono>
#include <optional>

namespace tamsel::cli {

enum class PlaySignal {
    Stop,      // Ctrl-C, SIGTERM, SIGHUP: playing ends
    Suspend,   // Ctrl-Z: playing pauses and the process stops for the shell
    Continue,  // SIGCONT: the shell let the process go on, in the foreground or the background
};

// The signals `play` answers, taken as messages rather than interruptions:
// they are blocked in the thread that makes this, and in every thread it
// starts afterwards, and read by the waiting loop.
class PlaySignals {
public:
    PlaySignals();
    ~PlaySignals();
    PlaySignals(const PlaySignals&) = delete;
    PlaySignals& operator=(const PlaySignals&) = delete;

    // Waits up to `timeout` for one of them.
    [[nodiscard]] std::optional<PlaySignal> Wait(std::chrono::milliseconds timeout);

    // Stops the process as Ctrl-Z does by default, for the shell to continue
    // it; returns once it goes on (at once where no shell could continue it).
    void StopProcess();

private:
    sigset_t m_Set{};
    sigset_t m_Previous{};
};

}  // namespace tamsel::cli
