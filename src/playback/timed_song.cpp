#include "playback/timed_song.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tamsel {

namespace {

constexpr std::uint32_t kDefaultTempo = 500'000;  // microseconds per quarter note
constexpr std::uint16_t kFallbackDivision = 480;

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// Reads the variable-length quantity at `bytes[position]`, moving past it.
std::optional<std::uint32_t> ReadLength(std::span<const std::uint8_t> bytes, std::size_t& position)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && position < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[position++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

std::size_t ChannelMessageLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

// Converts ticks to time. Songs of silly length saturate instead of wrapping.
class TickClock {
public:
    TickClock(std::uint16_t division, std::vector<TempoChange> tempoMap) : m_TempoMap(std::move(tempoMap))
    {
        if (division & 0x8000) {
            // SMPTE: frames per second in the high byte (negated), ticks per frame below.
            const int frames = -static_cast<std::int8_t>(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if (frames > 0 && ticksPerFrame > 0) {
                // 29 stands for 29.97 frames a second (drop frame).
                const long double framesPerSecond = frames == 29 ? 30000.0L / 1001.0L : frames;
                m_SmpteNanosPerTick = 1e9L / (framesPerSecond * ticksPerFrame);
                return;
            }
            division = kFallbackDivision;
        }
        m_Division = division == 0 ? kFallbackDivision : division;
    }

    // Ticks must be asked for in ascending order.
    std::chrono::nanoseconds At(std::uint64_t tick)
    {
        if (m_SmpteNanosPerTick > 0) return Clamp(static_cast<long double>(tick) * m_SmpteNanosPerTick);
        while (m_Next < m_TempoMap.size() && m_TempoMap[m_Next].tick <= tick) {
            m_BaseNanos += Span(m_TempoMap[m_Next].tick - m_BaseTick);
            m_BaseTick = m_TempoMap[m_Next].tick;
            m_Tempo = m_TempoMap[m_Next].microsecondsPerQuarter;
            ++m_Next;
        }
        return Clamp(m_BaseNanos + Span(tick - m_BaseTick));
    }

private:
    [[nodiscard]] long double Span(std::uint64_t ticks) const
    {
        return static_cast<long double>(ticks) * m_Tempo * 1000.0L / m_Division;
    }
    static std::chrono::nanoseconds Clamp(long double nanos)
    {
        constexpr auto max = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 2);
        return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(nanos + 0.5L, max)));
    }

    std::vector<TempoChange> m_TempoMap;
    long double m_SmpteNanosPerTick = 0;
    std::uint16_t m_Division = kFallbackDivision;
    std::size_t m_Next = 0;
    std::uint64_t m_BaseTick = 0;
    long double m_BaseNanos = 0;
    std::uint32_t m_Tempo = kDefaultTempo;
};

// What one pass over the song finds before any message is placed.
struct SongOutline {
    std::vector<TempoChange> tempoMap;  // in tick order
    std::uint64_t lastTick = 0;
    std::size_t messageBytes = 0;  // upper bounds of what the messages take
    std::size_t messageCount = 0;
};

SongOutline Outline(const CMidi& song)
{
    SongOutline outline;
    for (const CMidiTrack& track : song.Tracks()) {
        std::uint64_t tick = 0;
        for (const CMidiObj& event : track.m_EventList) {
            tick += event.m_Delta;
            const auto data = event.Data();
            if (data.empty()) continue;
            if (data[0] != 0xFF) {
                // A sysex body closed by us gains one byte.
                outline.messageBytes += data.size() + 1;
                ++outline.messageCount;
                continue;
            }
            std::size_t position = 2;
            if (data.size() >= 2 && data[1] == 0x51) {
                const auto length = ReadLength(data, position);
                if (length && *length >= 3 && position + 3 <= data.size()) {
                    const std::uint32_t tempo = (data[position] << 16) | (data[position + 1] << 8) | data[position + 2];
                    // A tempo of 0 would stop time; such an event is ignored.
                    if (tempo > 0) outline.tempoMap.push_back({tick, tempo});
                }
            }
        }
        outline.lastTick = std::max(outline.lastTick, tick);
    }
    std::stable_sort(outline.tempoMap.begin(), outline.tempoMap.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    return outline;
}

// The bytes a system-exclusive (F0) or escape (F7) event carries, after the
// length field the file and the model keep; empty when that field is broken.
std::span<const std::uint8_t> PacketBody(std::span<const std::uint8_t> data)
{
    std::size_t position = 1;
    const auto length = ReadLength(data, position);
    if (!length || *length > data.size() - position) return {};
    return data.subspan(position, *length);
}

// An escape packet whose bytes start without a status byte: the rest of a
// system-exclusive message divided over several packets, or stray data.
bool IsContinuation(std::span<const std::uint8_t> data)
{
    if (data[0] != 0xF7) return false;
    const auto body = PacketBody(data);
    return !body.empty() && body[0] < 0x80;
}

// Where one track stands in the merge of all tracks.
struct TrackCursor {
    std::uint64_t tick;  // of the event at `index`
    std::uint32_t track;
    std::uint32_t index;
};

}  // namespace

std::chrono::nanoseconds TimedSong::LengthOf(const CMidi& song)
{
    SongOutline outline = Outline(song);
    TickClock clock(song.m_Header.m_Division, std::move(outline.tempoMap));
    return clock.At(outline.lastTick);
}

TimedSong TimedSong::FromSong(const CMidi& song)
{
    SongOutline outline = Outline(song);
    const auto tracks = song.Tracks();
    TimedSong timed;
    timed.m_Bytes.resize(outline.messageBytes);
    timed.m_Events.reserve(outline.messageCount);
    std::size_t used = 0;
    TickClock clock(song.m_Header.m_Division, std::move(outline.tempoMap));

    const auto place = [&](std::uint64_t tick, auto&& write) {
        const std::size_t offset = used;
        write();
        if (used == offset) return;
        const auto length = static_cast<std::uint32_t>(used - offset);
        timed.m_Events.push_back({clock.At(tick), static_cast<std::uint32_t>(offset), length});
        timed.m_Longest = std::max<std::size_t>(timed.m_Longest, length);
    };
    const auto append = [&](std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), timed.m_Bytes.begin() + static_cast<std::ptrdiff_t>(used));
        used += bytes.size();
    };

    // Places the event at `index` of `events` (one track's) at `tick`.
    // Returns how many of the track's events it took: a system-exclusive
    // message divided into packets takes the packets that continue it.
    const auto placeEvent = [&](std::span<const CMidiObj> events, std::size_t index, std::uint64_t tick) -> std::size_t {
        const auto data = events[index].Data();
        const std::uint8_t status = data[0];
        if (status >= 0x80 && status < 0xF0) {
            if (data.size() >= ChannelMessageLength(status)) place(tick, [&] { append(data.first(ChannelMessageLength(status))); });
            return 1;
        }
        if (status != 0xF0 && status != 0xF7) return 1;
        // An escape packet without a status byte is no message of its own.
        const auto body = PacketBody(data);
        if (body.empty() || (status == 0xF7 && body[0] < 0x80)) return 1;
        std::size_t taken = 1;
        place(tick, [&] {
            if (status == 0xF0) {
                const std::uint8_t begin = 0xF0;
                append({&begin, 1});
            }
            append(body);
            // A system-exclusive message left open goes on in the packets
            // that follow in its track, sent whole with the first one.
            const bool sysEx = status == 0xF0 || body[0] == 0xF0;
            while (sysEx && timed.m_Bytes[used - 1] != 0xF7 && index + taken < events.size()) {
                const auto next = events[index + taken].Data();
                if (next.empty() || (next[0] == 0xFF)) {
                    ++taken;
                    continue;
                }
                if (!IsContinuation(next)) break;
                append(PacketBody(next));
                ++taken;
            }
            if (sysEx && timed.m_Bytes[used - 1] != 0xF7) timed.m_Bytes[used++] = 0xF7;
        });
        return taken;
    };

    // Tracks are each in time order: merging them keeps the track order among
    // equal ticks and costs far less than sorting every event.
    const auto later = [](const TrackCursor& a, const TrackCursor& b) { return a.tick != b.tick ? a.tick > b.tick : a.track > b.track; };
    std::vector<TrackCursor> heap;
    for (std::uint32_t t = 0; t < tracks.size(); ++t)
        if (!tracks[t].m_EventList.empty()) heap.push_back({tracks[t].m_EventList[0].m_Delta, t, 0});
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        TrackCursor cursor = heap.back();
        heap.pop_back();
        const std::span<const CMidiObj> events = tracks[cursor.track].m_EventList;
        // The track goes on by itself for as long as it stays first.
        while (true) {
            std::size_t taken = 1;
            const auto data = events[cursor.index].Data();
            if (!data.empty() && data[0] != 0xFF) taken = placeEvent(events, cursor.index, cursor.tick);
            // Packets taken with a message keep their own ticks in the count.
            for (std::size_t i = 1; i < taken; ++i) cursor.tick += events[cursor.index + i].m_Delta;
            cursor.index += static_cast<std::uint32_t>(taken);
            if (cursor.index >= events.size()) break;
            cursor.tick += events[cursor.index].m_Delta;
            if (!heap.empty() && !later(heap.front(), cursor)) {
                heap.push_back(cursor);
                std::push_heap(heap.begin(), heap.end(), later);
                break;
            }
        }
    }
    timed.m_Bytes.resize(used);
    timed.m_Bytes.shrink_to_fit();
    timed.m_Length = clock.At(outline.lastTick);
    if (!timed.m_Events.empty()) timed.m_Length = std::max(timed.m_Length, timed.m_Events.back().time);
    return timed;
}

}  // namespace tamsel
