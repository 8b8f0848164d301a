#include "cli/remove_on_signal.h"

#include <atomic>
#include <csignal>
#include <iterator>

#include <unistd.h>

namespace tamsel::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the signal handler, so a lock-free atomic.
std::atomic<const char*> g_Temporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

void OnSignal(int signal)
{
    if (const char* path = g_Temporary.load()) ::unlink(path);
    // The handler was reset on entry, so this ends the program by the same
    // signal once the handler returns.
    ::raise(signal);
}

}  // namespace

RemoveTemporaryOnSignal::RemoveTemporaryOnSignal()
{
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &m_Previous[i]);
        // A signal ignored from the start (nohup) stays ignored.
        if (m_Previous[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
}

RemoveTemporaryOnSignal::~RemoveTemporaryOnSignal()
{
    g_Temporary.store(nullptr);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &m_Previous[i], nullptr);
}

void RemoveTemporaryOnSignal::Made(const std::filesystem::path& temporary)
{
    m_Path = temporary.native();
    g_Temporary.store(m_Path.c_str());
}

void RemoveTemporaryOnSignal::Gone() { g_Temporary.store(nullptr); }

}  // namespace tamsel::cli
