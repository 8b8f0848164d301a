#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "playback/port_clock.h"

namespace tamsel::test {

// A port clock that stands still until the test moves it. Each move waits
// for the thread that sleeps on it to have done all it had to do by then, so
// that what it sent can be read at once: no sleeps, no wall-clock bounds.
class ManualPortClock final : public PortClock {
public:
    explicit ManualPortClock(PlaybackClock::time_point start = PlaybackClock::time_point(std::chrono::hours(1))) : m_Now(start) {}

    [[nodiscard]] PlaybackClock::time_point Now() const override
    {
        std::lock_guard lock(m_Mutex);
        return m_Now;
    }

    void WaitUntil(std::optional<PlaybackClock::time_point> until) override
    {
        std::unique_lock lock(m_Mutex);
        m_Until = until;
        m_Waiting = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [&] { return m_Wake || Due(); });
        m_Wake = false;
        m_Waiting = false;
    }

    void Wake() override
    {
        std::lock_guard lock(m_Mutex);
        m_Wake = true;
        m_Changed.notify_all();
    }

    // Waits until the thread sleeps with nothing due.
    void Settle()
    {
        std::unique_lock lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Waiting && !m_Wake && !Due(); });
    }

    // Moves the clock to `time`, stopping at each moment the thread asked to
    // wake at on the way, as a real clock would pass it.
    void RunTo(PlaybackClock::time_point time)
    {
        for (;;) {
            Settle();
            std::lock_guard lock(m_Mutex);
            const bool stop = !m_Until || *m_Until > time;
            m_Now = stop ? std::max(m_Now, time) : *m_Until;
            m_Changed.notify_all();
            if (stop) break;
        }
        Settle();
    }
    void RunFor(PlaybackClock::duration span) { RunTo(Now() + span); }
    // Runs on until the thread has nothing more to wake for, or `limit` has passed.
    void RunUntilIdle(PlaybackClock::duration limit = std::chrono::minutes(10))
    {
        const auto end = Now() + limit;
        for (;;) {
            Settle();
            std::optional<PlaybackClock::time_point> until;
            {
                std::lock_guard lock(m_Mutex);
                until = m_Until;
            }
            if (!until || *until > end) return;
            RunTo(*until);
        }
    }

private:
    [[nodiscard]] bool Due() const { return m_Until && m_Now >= *m_Until; }

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    PlaybackClock::time_point m_Now;
    std::optional<PlaybackClock::time_point> m_Until;
    bool m_Waiting = false;
    bool m_Wake = false;
};

}  // namespace tamsel::test
