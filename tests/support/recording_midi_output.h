#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "output/midi_output.h"

namespace tamsel::test {

// A MIDI port that records what it is sent, for tests of what plays to one.
// With a lead it stands for a port that schedules each message at its due
// time (JACK's): DropPending forgets what is not due yet, as such a port does.
class RecordingMidiOutput final : public MidiOutput {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Received {
        Bytes message;
        PlaybackClock::time_point due;
        PlaybackClock::time_point sent;  // on the clock the port was given
        bool dropped = false;
    };

    explicit RecordingMidiOutput(PlaybackClock::duration lead = {}, std::function<PlaybackClock::time_point()> now = &PlaybackClock::now)
        : m_Lead(lead), m_Now(std::move(now))
    {
    }

    bool Activate() override { return true; }
    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        std::lock_guard lock(m_Mutex);
        m_Received.push_back({Bytes(message.begin(), message.end()), due, m_Now()});
    }
    [[nodiscard]] PlaybackClock::duration Lead() const override { return m_Lead; }
    void DropPending() override
    {
        std::lock_guard lock(m_Mutex);
        const auto now = m_Now();
        for (Received& received : m_Received)
            if (received.due > now) received.dropped = true;
    }

    // Everything sent, dropped or not, in the order sent.
    [[nodiscard]] std::vector<Received> Sent() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Received;
    }
    // What reaches the device: every message not dropped, in the order sent.
    [[nodiscard]] std::vector<Received> Delivered() const
    {
        std::vector<Received> delivered;
        for (Received& received : Sent())
            if (!received.dropped) delivered.push_back(std::move(received));
        return delivered;
    }

private:
    PlaybackClock::duration m_Lead;
    std::function<PlaybackClock::time_point()> m_Now;
    mutable std::mutex m_Mutex;
    std::vector<Received> m_Received;
};

}  // namespace tamsel::test
