#include "playback/timed_song.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "model/variable_length.h"

namespace tamsel {

namespace {

std::size_t ChannelMessageLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

// What one pass over the song finds before any message is placed.
struct SongOutline {
    std::size_t messageBytes = 0;  // upper bounds of what the messages take
    std::size_t messageCount = 0;
};

SongOutline Outline(const CMidi& song)
{
    SongOutline outline;
    for (const CMidiTrack& track : song.Tracks()) {
        for (const CMidiObj& event : track.m_EventList) {
            const auto data = event.Data();
            if (data.empty() || data[0] == 0xFF) continue;
            // A sysex body closed by us gains one byte.
            outline.messageBytes += data.size() + 1;
            ++outline.messageCount;
        }
    }
    return outline;
}

// The bytes a system-exclusive (F0) or escape (F7) event carries, after the
// length field the file and the model keep; empty when that field is broken.
std::span<const std::uint8_t> PacketBody(std::span<const std::uint8_t> data)
{
    std::size_t position = 1;
    const auto length = DecodeVlq(data, position);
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
    return SongTimeline::FromSong(song).Length();
}

TimedSong TimedSong::FromSong(const CMidi& song)
{
    SongOutline outline = Outline(song);
    const auto tracks = song.Tracks();
    TimedSong timed;
    timed.m_Bytes.resize(outline.messageBytes);
    timed.m_Events.reserve(outline.messageCount);
    std::size_t used = 0;
    timed.m_Timeline = SongTimeline::FromSong(song);
    const SongTimeline& clock = timed.m_Timeline;

    const auto place = [&](std::uint64_t tick, auto&& write) {
        const std::size_t offset = used;
        write();
        if (used == offset) return;
        const auto length = static_cast<std::uint32_t>(used - offset);
        timed.m_Events.push_back({clock.TimeAt(tick), static_cast<std::uint32_t>(offset), length});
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
    timed.m_Length = clock.Length();
    if (!timed.m_Events.empty()) timed.m_Length = std::max(timed.m_Length, timed.m_Events.back().time);
    return timed;
}

}  // namespace tamsel
