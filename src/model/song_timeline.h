#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/midi.h"

namespace tamsel {

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// A time signature from `tick` on; `bar` is the (1-based) bar that starts there.
struct MeterChange {
    std::uint64_t tick;
    std::uint32_t bar;
    std::uint8_t numerator;
    std::uint8_t denominatorPower;  // the beat is a 1/2^power note
};

struct BarBeat {
    std::uint32_t bar = 1;  // 1-based
    std::uint32_t beat = 1;  // 1-based
    std::uint32_t tickInBeat = 0;
    friend bool operator==(const BarBeat&, const BarBeat&) = default;
};

// The song's clock: its tempo and time-signature maps merged from every
// track, converting between ticks, song time and bars. A song without them
// runs at 120 quarter notes a minute in 4/4. The patterns of a format 2
// song follow one another (see TrackStarts), each with its own maps: each
// starts again from those defaults, on a new bar. Queries are O(log n).
class SongTimeline {
public:
    SongTimeline();
    static SongTimeline FromSong(const CMidi& song);
    // The same from maps gathered by a reader of its own, in any order.
    static SongTimeline FromMaps(std::uint16_t division, std::vector<TempoChange> tempos, std::vector<MeterChange> meters,
                                 std::uint64_t lengthTicks);

    [[nodiscard]] std::chrono::nanoseconds TimeAt(std::uint64_t tick) const;

    // TimeAt for ticks asked in order, each no earlier than the one before:
    // the same times, without a search for each.
    class OrderedTimes {
    public:
        explicit OrderedTimes(const SongTimeline& timeline) : m_Timeline(&timeline) {}
        [[nodiscard]] std::chrono::nanoseconds At(std::uint64_t tick);

    private:
        const SongTimeline* m_Timeline;
        std::size_t m_Segment = 0;
        std::uint64_t m_LastTick = 0;
        std::optional<std::chrono::nanoseconds> m_LastTime;
    };
    // The last tick whose time is not after `time` (0 for negative times).
    [[nodiscard]] std::uint64_t TickAt(std::chrono::nanoseconds time) const;
    [[nodiscard]] BarBeat BarBeatAt(std::uint64_t tick) const;
    // The first tick of `bar` (1-based); bars past the song continue its last signature.
    [[nodiscard]] std::uint64_t BarStart(std::uint32_t bar) const;

    // The tick and time of the song's last event, end of track included.
    [[nodiscard]] std::uint64_t LengthTicks() const noexcept { return m_LengthTicks; }
    [[nodiscard]] std::chrono::nanoseconds Length() const { return TimeAt(m_LengthTicks); }
    // Ticks of a quarter note; for SMPTE-timed songs, of half a second.
    [[nodiscard]] std::uint32_t TicksPerQuarter() const noexcept { return m_TicksPerQuarter; }
    [[nodiscard]] const std::vector<TempoChange>& Tempos() const noexcept { return m_Tempos; }
    [[nodiscard]] const std::vector<MeterChange>& Meters() const noexcept { return m_Meters; }

private:
    struct Segment {
        std::uint64_t tick;
        long double nanos;  // time at `tick`
        long double nanosPerTick;
    };

    [[nodiscard]] std::uint64_t TicksPerBeat(const MeterChange& meter) const;
    [[nodiscard]] std::uint64_t TicksPerBar(const MeterChange& meter) const;
    void Build(std::uint16_t division, std::vector<TempoChange> tempos, std::vector<MeterChange> meters);

    std::vector<TempoChange> m_Tempos;
    std::vector<MeterChange> m_Meters;  // never empty
    std::vector<Segment> m_Segments;     // never empty
    std::uint32_t m_TicksPerQuarter = 480;
    std::uint64_t m_LengthTicks = 0;
};

}  // namespace tamsel
