/*
 * Builds the song's clock as runs of constant speed: FromSong collects tempo and time-signature
 * meta events from every track at their absolute ticks, and Build sorts them into tempo segments,
 * each with its start time and nanoseconds per tick, and meter changes, each with the bar it
 * opens. TimeAt, TickAt, BarBeatAt and BarStart binary-search those vectors, while OrderedTimes
 * steps through the segments instead. Every constructor and factory ends in Build, which always
 * leaves a segment and a meter at tick 0 for queries to start from.
 */
#include "model/song_timeline.h"

#include <algorithm>
#include <limits>

#include "model/track_starts.h"
#include "model/variable_length.h"

namespace tamsel {

namespace {

constexpr std::uint32_t kDefaultTempo = 500'000;  // microseconds per quarter note
constexpr std::uint16_t kFallbackDivision = 480;

// Rounds to the nearest nanosecond and caps at half the largest int64, so the cast stays defined
// however long or slow the song.
std::chrono::nanoseconds Clamp(long double nanos)
{
    constexpr auto max = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 2);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(nanos + 0.5L, max)));
}

// The data bytes of meta event `type`, or an empty span.
std::span<const std::uint8_t> MetaBody(std::span<const std::uint8_t> data, std::uint8_t type)
{
    // For FF 51 03 07 A1 20 the type matches, the length is 3 and the body is 07 A1 20; a length
    // running past the data gives an empty span.
    if (data.size() < 3 || data[0] != 0xFF || data[1] != type) return {};
    std::size_t position = 2;
    const auto length = DecodeVlq(data, position);
    if (!length || *length > data.size() - position) return {};
    return data.subspan(position, *length);
}

}  // namespace

SongTimeline::SongTimeline()
{
    Build(kFallbackDivision, {}, {});
}

SongTimeline SongTimeline::FromSong(const CMidi& song)
{
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    std::uint64_t lastTick = 0;
    // Starting each track at its entry here puts a format 2 pattern's changes after the patterns
    // before it; for other formats every entry is 0.
    const std::vector<std::uint64_t> starts = TrackStarts(song);
    const auto tracks = song.Tracks();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        std::uint64_t tick = starts[t];
        if (PlaysTracksInTurn(song) && t > 0) {
            // Each pattern keeps its tempo and metre to itself: the next one
            // starts from the defaults, on a bar of its own, unless it sets its own.
            tempos.push_back({tick, kDefaultTempo});
            meters.push_back({tick, 0, 4, 2});
        }
        for (const CMidiObj& event : tracks[t].m_EventList) {
            tick += event.m_Delta;
            const auto data = event.Data();
            if (data.size() < 2 || data[0] != 0xFF) continue;
            if (const auto body = MetaBody(data, 0x51); body.size() >= 3) {
                const std::uint32_t tempo = (body[0] << 16) | (body[1] << 8) | body[2];
                // A tempo of 0 would stop time; such an event is ignored.
                if (tempo > 0) tempos.push_back({tick, tempo});
            } else if (const auto meter = MetaBody(data, 0x58); meter.size() >= 2 && meter[0] > 0) {
                // A numerator of 0 is skipped, since a bar of no beats would divide by zero in the
                // bar arithmetic; the power is capped at 6, a 64th note.
                meters.push_back({tick, 0, meter[0], std::min<std::uint8_t>(meter[1], 6)});
            }
        }
        lastTick = std::max(lastTick, tick);
    }
    SongTimeline timeline;
    timeline.m_LengthTicks = lastTick;
    timeline.Build(song.m_Header.m_Division, std::move(tempos), std::move(meters));
    return timeline;
}

SongTimeline SongTimeline::FromMaps(std::uint16_t division, std::vector<TempoChange> tempos, std::vector<MeterChange> meters,
                                   std::uint64_t lengthTicks)
{
    SongTimeline timeline;
    timeline.m_LengthTicks = lengthTicks;
    timeline.Build(division, std::move(tempos), std::move(meters));
    return timeline;
}

void SongTimeline::Build(std::uint16_t division, std::vector<TempoChange> tempos, std::vector<MeterChange> meters)
{
    // Stable sorting keeps changes at one tick in the order gathered, so the last wins: a later
    // tempo leaves the earlier one a zero-length segment, and a later meter replaces the earlier
    // one below.
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(tempos.begin(), tempos.end(), byTick);
    std::stable_sort(meters.begin(), meters.end(), byTick);
    m_Tempos = std::move(tempos);
    m_Segments.clear();
    m_Meters.clear();

    if (division & 0x8000) {
        // SMPTE: frames per second in the high byte (negated), ticks per frame below.
        const int frames = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if (frames > 0 && ticksPerFrame > 0) {
            // 29 stands for 29.97 frames a second (drop frame).
            const long double framesPerSecond = frames == 29 ? 30000.0L / 1001.0L : frames;
            // At 25 frames of 40 ticks a tick is 1e9 / 1000 = 1,000,000 ns, and a quarter counts
            // as 500 ticks, half a second.
            m_Segments.push_back({0, 0, 1e9L / (framesPerSecond * ticksPerFrame)});
            m_TicksPerQuarter = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(frames * ticksPerFrame / 2));
            m_Tempos.clear();
        } else {
            division = kFallbackDivision;
        }
    }
    if (m_Segments.empty()) {
        m_TicksPerQuarter = division == 0 ? kFallbackDivision : division;
        // At 480 ticks and the default 500000 microseconds, a tick lasts about 1,041,667 ns.
        const auto perTick = [&](std::uint32_t tempo) { return tempo * 1000.0L / m_TicksPerQuarter; };
        m_Segments.push_back({0, 0, perTick(kDefaultTempo)});
        for (const TempoChange& change : m_Tempos) {
            const Segment& last = m_Segments.back();
            // Each segment's start time extends the previous one: a change at tick 960 under the
            // default tempo at 480 ticks starts at about 1e9 ns, one second.
            const long double nanos = last.nanos + static_cast<long double>(change.tick - last.tick) * last.nanosPerTick;
            m_Segments.push_back({change.tick, nanos, perTick(change.microsecondsPerQuarter)});
        }
    }

    // Bar 1 opens at tick 0 in 4/4; a meter at tick 0 replaces it and keeps bar 1.
    m_Meters.push_back({0, 1, 4, 2});
    for (MeterChange meter : meters) {
        MeterChange& last = m_Meters.back();
        if (meter.tick == last.tick) {
            meter.bar = last.bar;
            last = meter;
            continue;
        }
        // A change inside a bar starts a new bar there.
        const std::uint64_t perBar = TicksPerBar(last);
        // Rounded up: in 4/4 at 480 ticks a bar is 1920 ticks, so a change at tick 2000 counts 2
        // bars and opens bar 3, cutting bar 2 short.
        const std::uint64_t bars = (meter.tick - last.tick + perBar - 1) / perBar;
        meter.bar = static_cast<std::uint32_t>(std::min<std::uint64_t>(last.bar + bars, std::numeric_limits<std::uint32_t>::max()));
        m_Meters.push_back(meter);
    }
}

std::chrono::nanoseconds SongTimeline::TimeAt(std::uint64_t tick) const
{
    const auto next = std::upper_bound(m_Segments.begin(), m_Segments.end(), tick,
                                       [](std::uint64_t t, const Segment& s) { return t < s.tick; });
    const Segment& segment = *std::prev(next);
    return Clamp(segment.nanos + static_cast<long double>(tick - segment.tick) * segment.nanosPerTick);
}

std::chrono::nanoseconds SongTimeline::OrderedTimes::At(std::uint64_t tick)
{
    // Many events share a tick: the last answer is the cheapest.
    if (m_LastTime && tick == m_LastTick) return *m_LastTime;
    const std::vector<Segment>& segments = m_Timeline->m_Segments;
    // A tick earlier than the last one restarts the walk from the first segment; ticks in order
    // only move forward.
    if (m_LastTime && tick < m_LastTick) m_Segment = 0;
    while (m_Segment + 1 < segments.size() && segments[m_Segment + 1].tick <= tick) ++m_Segment;
    const Segment& segment = segments[m_Segment];
    m_LastTick = tick;
    m_LastTime = Clamp(segment.nanos + static_cast<long double>(tick - segment.tick) * segment.nanosPerTick);
    return *m_LastTime;
}

std::uint64_t SongTimeline::TickAt(std::chrono::nanoseconds time) const
{
    if (time.count() <= 0) return 0;
    const auto nanos = static_cast<long double>(time.count());
    const auto next = std::upper_bound(m_Segments.begin(), m_Segments.end(), nanos,
                                       [](long double n, const Segment& s) { return n < s.nanos; });
    const Segment& segment = *std::prev(next);
    const long double ticks = (nanos - segment.nanos) / segment.nanosPerTick;
    std::uint64_t tick = segment.tick + static_cast<std::uint64_t>(std::min(ticks, 1e18L));
    // Rounding in either direction is mended against TimeAt itself.
    while (TimeAt(tick + 1) <= time) ++tick;
    while (tick > 0 && TimeAt(tick) > time) --tick;
    return tick;
}

std::uint64_t SongTimeline::TicksPerBeat(const MeterChange& meter) const
{
    // The beat is a whole note shifted down by the power: at 480 ticks, 6/8 gives 1920 >> 3 = 240
    // ticks a beat and 1440 a bar.
    return std::max<std::uint64_t>(1, (std::uint64_t{m_TicksPerQuarter} * 4) >> meter.denominatorPower);
}

std::uint64_t SongTimeline::TicksPerBar(const MeterChange& meter) const
{
    return TicksPerBeat(meter) * meter.numerator;
}

BarBeat SongTimeline::BarBeatAt(std::uint64_t tick) const
{
    const auto next = std::upper_bound(m_Meters.begin(), m_Meters.end(), tick,
                                       [](std::uint64_t t, const MeterChange& m) { return t < m.tick; });
    const MeterChange& meter = *std::prev(next);
    // For tick 2500 under 4/4 from bar 1 at 480 ticks: 2500 over 1920 a bar gives bar 2, 580 ticks
    // in, so beat 2 and tick 100.
    const std::uint64_t offset = tick - meter.tick;
    const std::uint64_t perBar = TicksPerBar(meter);
    const std::uint64_t inBar = offset % perBar;
    const std::uint64_t bar = meter.bar + offset / perBar;
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(bar, std::numeric_limits<std::uint32_t>::max())),
            static_cast<std::uint32_t>(inBar / TicksPerBeat(meter) + 1),
            static_cast<std::uint32_t>(inBar % TicksPerBeat(meter))};
}

std::uint64_t SongTimeline::BarStart(std::uint32_t bar) const
{
    // Bar 0 is read as bar 1; whole bars of the last meter opening at or before it are added, so
    // bar 5 in 4/4 at 480 ticks starts at 7680.
    bar = std::max<std::uint32_t>(bar, 1);
    const auto next = std::upper_bound(m_Meters.begin(), m_Meters.end(), bar,
                                       [](std::uint32_t b, const MeterChange& m) { return b < m.bar; });
    const MeterChange& meter = *std::prev(next);
    return meter.tick + std::uint64_t{bar - meter.bar} * TicksPerBar(meter);
}

}  // namespace tamsel
