#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/midi.h"
#include "model/song_timeline.h"
#include "model/big_array_allocator.h"
#include "playback/chase_state.h"

namespace tamsel {

// A song as a performance plays it: every message that goes to a port, at its
// time from the start, with the whole tempo map applied.
class TimedSong {
public:
    struct Event {
        std::chrono::nanoseconds time;
        std::uint32_t offset;  // into the shared byte store
        std::uint32_t length;
    };

    [[nodiscard]] std::size_t Size() const noexcept { return m_Events.size(); }
    [[nodiscard]] std::chrono::nanoseconds Time(std::size_t index) const { return m_Events[index].time; }
    [[nodiscard]] std::span<const std::uint8_t> Message(std::size_t index) const
    {
        const Event& event = m_Events[index];
        return {m_Bytes.data() + event.offset, event.length};
    }
    // When the song ends: its last event, meta events (end of track) included.
    [[nodiscard]] std::chrono::nanoseconds Length() const noexcept { return m_Length; }
    // The length in bytes of its longest message.
    [[nodiscard]] std::size_t LongestMessage() const noexcept { return m_Longest; }

    // The Length() of `song`, without placing its messages.
    [[nodiscard]] static std::chrono::nanoseconds LengthOf(const CMidi& song);

    // Merges the tracks of `song` in time order (track order among equal
    // ticks); a format 2 song's tracks play one after another. Channel messages and system-exclusive messages are kept; meta
    // events only shape the timing. Escape packets are sent as the bytes they
    // carry when those begin with a status byte; a system-exclusive message
    // divided into packets is sent whole, at its first packet's time.
    static TimedSong FromSong(const CMidi& song);

    // The song's tempo and time-signature maps, for positions in ticks and bars.
    [[nodiscard]] const SongTimeline& Timeline() const noexcept { return m_Timeline; }

    // The first event at or after `time` (Size() when there is none).
    [[nodiscard]] std::size_t IndexAt(std::chrono::nanoseconds time) const;
    // The messages that set a device up as the events before `index` left
    // it: the system-exclusive messages among them in order, then the state
    // of every channel. Notes are not among them.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> ChaseBefore(std::size_t index) const;

    // What the song touches on each channel.
    [[nodiscard]] const SongChannelUse& ChannelUses() const noexcept { return m_Use; }

private:
    // Events between two snapshots of the channel state; a chase replays at most this many.
    static constexpr std::size_t kSnapshotInterval = 4096;

    struct Builder;
    void BuildChase();

    std::vector<Event, BigArrayAllocator<Event>> m_Events;
    std::vector<std::uint8_t, BigArrayAllocator<std::uint8_t>> m_Bytes;
    std::chrono::nanoseconds m_Length{0};
    std::size_t m_Longest = 0;
    SongTimeline m_Timeline;
    SongChannelUse m_Use{};
    std::vector<ChaseState> m_Snapshots;  // the state before event n * kSnapshotInterval
    std::vector<std::uint32_t> m_SysEx;   // indexes of the system-exclusive events
};

}  // namespace tamsel
