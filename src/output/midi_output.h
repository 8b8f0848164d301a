#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tamsel {

using PlaybackClock = std::chrono::steady_clock;

class FrameDrivenClock;

// One entry of the port enumeration: what the user reads, and the key the
// synthesizer needs to create that port again.
struct PortCaps {
    std::u16string description;
    std::string id;
};

// Where a performance sends its messages: the built-in synthesizer or a
// system MIDI port. Only the performance's thread sends.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // True when the output is ready to sound.
    virtual bool Activate() = 0;
    // One whole message (system exclusive from F0 to F7). `due` is when it
    // was meant to sound; outputs that play at once ignore it.
    virtual void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) = 0;
    // The longest message it carries whole; longer ones are left out.
    [[nodiscard]] virtual std::size_t MaxMessageLength() const { return std::numeric_limits<std::size_t>::max(); }

    // Outputs that place each message on their own clock by its due time
    // want it this much early; the others take it when it is due.
    [[nodiscard]] virtual PlaybackClock::duration Lead() const { return {}; }
    // Forgets messages sent early that have not sounded yet (the song stops).
    virtual void DropPending() {}
    // True while what was sent still sounds (a release or reverb tail).
    [[nodiscard]] virtual bool Sounding() const { return false; }

    // Outputs with a clock of their own (an audio callback) walk the song
    // themselves: they take it from a song clock rather than messages.
    [[nodiscard]] virtual bool KeepsSongTime() const { return false; }
    // From now on the output walks the song of `clock`; null: of none. Once
    // it returns, the output no longer touches the clock it had.
    virtual void Drive(FrameDrivenClock* clock) { (void)clock; }
    // Messages left out so far because the way to the port was full, rather
    // than wait; any thread.
    [[nodiscard]] virtual std::uint64_t Lost() const { return 0; }
};

// A source of output ports: the built-in synthesizer, or one MIDI API.
class PortProvider {
public:
    virtual ~PortProvider() = default;
    // The ports on offer now, in order; empty when the source is unavailable.
    virtual std::vector<PortCaps> Enumerate() = 0;
    // The output for one of the ports it enumerated; null when it cannot be made.
    virtual std::unique_ptr<MidiOutput> Create(const PortCaps& caps) = 0;
};

}  // namespace tamsel
