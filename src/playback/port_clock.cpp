/*
 * Sleeps on a condition variable until the deadline or a flag that Wake sets under the mutex.
 */
#include "playback/port_clock.h"

namespace tamsel {

void SteadyPortClock::WaitUntil(std::optional<PlaybackClock::time_point> until)
{
    std::unique_lock lock(m_Mutex);
    const auto woken = [&] { return m_Wake; };
    if (until)
        m_Woken.wait_until(lock, *until, woken);
    else
        m_Woken.wait(lock, woken);
    // Cleared on timeout too, which swallows any Wake that came meanwhile.
    m_Wake = false;
}

void SteadyPortClock::Wake()
{
    {
        std::lock_guard lock(m_Mutex);
        m_Wake = true;
    }
    m_Woken.notify_all();
}

}  // namespace tamsel
