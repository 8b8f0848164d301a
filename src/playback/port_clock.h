#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "output/midi_output.h"

namespace tamsel {

// The time by which a thread plays to MIDI ports, and its sleep between
// messages: the steady clock, or one a test moves itself.
class PortClock {
public:
    virtual ~PortClock() = default;
    [[nodiscard]] virtual PlaybackClock::time_point Now() const = 0;
    // Returns once the clock reaches `until` (never, for none) or Wake is
    // called; a Wake that came before the wait ends it at once.
    virtual void WaitUntil(std::optional<PlaybackClock::time_point> until) = 0;
    // Any thread.
    virtual void Wake() = 0;
};

class SteadyPortClock final : public PortClock {
public:
    [[nodiscard]] PlaybackClock::time_point Now() const override { return PlaybackClock::now(); }
    void WaitUntil(std::optional<PlaybackClock::time_point> until) override;
    void Wake() override;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Woken;
    bool m_Wake = false;
};

}  // namespace tamsel
