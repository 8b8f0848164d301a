#include "output/library_log.h"

#include <atomic>

namespace tamsel {

namespace {

// The libraries' log handlers are process-wide, so is where they lead.
std::atomic<LibraryLog*> g_Log{nullptr};

}  // namespace

void SetLibraryLog(LibraryLog* log) noexcept { g_Log.store(log); }

void ForwardLibraryLog(std::string_view source, std::string_view text) noexcept
{
    LibraryLog* log = g_Log.load();
    if (!log) return;
    try {
        log->Write(source, text);
    } catch (...) {
        // A log that fails loses the message; the library goes on.
    }
}

}  // namespace tamsel
