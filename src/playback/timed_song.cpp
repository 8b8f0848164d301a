#include "playback/timed_song.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "model/smf_codec.h"
#include "model/track_starts.h"
#include "model/variable_length.h"

namespace tamsel {

namespace {

std::size_t ChannelMessageLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

// The events of one track of the model, read in order.
class ModelTrack {
public:
    ModelTrack(std::span<const CMidiObj> events, std::uint64_t start) : m_Events(events), m_Start(start) {}
    // The tick its deltas count from.
    [[nodiscard]] std::uint64_t Start() const { return m_Start; }
    [[nodiscard]] bool Done() const { return m_Index >= m_Events.size(); }
    [[nodiscard]] std::uint32_t Delta() const { return m_Events[m_Index].m_Delta; }
    // The message as the model keeps it (F0, F7 and FF with their length field).
    [[nodiscard]] std::span<const std::uint8_t> Data() const { return m_Events[m_Index].Data(); }
    void Advance() { ++m_Index; }

private:
    std::span<const CMidiObj> m_Events;
    std::uint64_t m_Start;
    std::size_t m_Index = 0;
};

// What one pass over the song finds before any message is placed.
struct SongOutline {
    std::size_t messageBytes = 0;  // upper bounds of what the messages take
    std::size_t messageCount = 0;
};

template <typename Track>
SongOutline Outline(std::vector<Track> tracks)
{
    SongOutline outline;
    for (Track& track : tracks) {
        for (; !track.Done(); track.Advance()) {
            const auto data = track.Data();
            if (data.empty()) continue;
            if (data[0] != 0xFF) {
                // A sysex body closed by us gains one byte.
                outline.messageBytes += data.size() + 1;
                ++outline.messageCount;
            }
        }
    }
    return outline;
}

std::vector<ModelTrack> ModelTracks(const CMidi& song)
{
    std::vector<ModelTrack> tracks;
    const std::vector<std::uint64_t> starts = TrackStarts(song);
    const auto songTracks = song.Tracks();
    for (std::size_t t = 0; t < songTracks.size(); ++t) tracks.emplace_back(songTracks[t].m_EventList, starts[t]);
    return tracks;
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
    if (data.empty() || data[0] != 0xF7) return false;
    const auto body = PacketBody(data);
    return !body.empty() && body[0] < 0x80;
}

}  // namespace

struct TimedSong::Builder {
    template <typename Track>
    static TimedSong Build(std::vector<Track> tracks, SongTimeline timeline, const SongOutline& outline)
    {
        TimedSong timed;
        timed.m_Bytes.resize(outline.messageBytes);
        timed.m_Events.reserve(outline.messageCount);
        std::size_t used = 0;
        timed.m_Timeline = std::move(timeline);
        const SongTimeline& clock = timed.m_Timeline;
        // Events are placed in tick order.
        SongTimeline::OrderedTimes times(clock);

        const auto append = [&](std::span<const std::uint8_t> bytes) {
            // Most messages are of three bytes or fewer: a call to memmove
            // for each cost more than the copy itself.
            if (bytes.size() <= 3) {
                for (const std::uint8_t byte : bytes) timed.m_Bytes[used++] = byte;
                return;
            }
            std::copy(bytes.begin(), bytes.end(), timed.m_Bytes.begin() + static_cast<std::ptrdiff_t>(used));
            used += bytes.size();
        };
        // Places the current event of `track` at `tick`, leaving `track` on the
        // last event it took: a system-exclusive message divided into packets
        // takes the packets that continue it. Returns the ticks it passed over.
        const auto placeEvent = [&](Track& track, std::uint64_t tick) -> std::uint64_t {
            const auto data = track.Data();
            const std::uint8_t status = data[0];
            const std::size_t offset = used;
            std::uint64_t passed = 0;
            if (status >= 0x80 && status < 0xF0) {
                if (data.size() >= ChannelMessageLength(status)) append(data.first(ChannelMessageLength(status)));
            } else if (status == 0xF0 || status == 0xF7) {
                // An escape packet without a status byte is no message of its own.
                const auto body = PacketBody(data);
                if (!body.empty() && (status == 0xF0 || body[0] >= 0x80)) {
                    if (status == 0xF0) timed.m_Bytes[used++] = 0xF0;
                    append(body);
                    // A system-exclusive message left open goes on in the packets
                    // that follow in its track, sent whole with the first one.
                    const bool sysEx = status == 0xF0 || body[0] == 0xF0;
                    Track ahead = track;
                    std::uint64_t aheadTicks = 0;
                    while (sysEx && timed.m_Bytes[used - 1] != 0xF7) {
                        ahead.Advance();
                        if (ahead.Done()) break;
                        aheadTicks += ahead.Delta();
                        const auto next = ahead.Data();
                        if (!next.empty() && next[0] == 0xFF) continue;
                        if (!IsContinuation(next)) break;
                        append(PacketBody(next));
                        track = ahead;
                        passed = aheadTicks;
                    }
                    if (sysEx && timed.m_Bytes[used - 1] != 0xF7) timed.m_Bytes[used++] = 0xF7;
                }
            }
            if (used != offset) {
                const auto length = static_cast<std::uint32_t>(used - offset);
                timed.m_Events.push_back({times.At(tick), static_cast<std::uint32_t>(offset), length});
                timed.m_Longest = std::max<std::size_t>(timed.m_Longest, length);
            }
            return passed;
        };

        // Tracks are each in time order: merging them keeps the track order
        // among equal ticks and costs far less than sorting every event.
        struct Cursor {
            std::uint64_t tick;  // of the track's current event
            std::uint32_t track;
        };
        const auto later = [](const Cursor& a, const Cursor& b) { return a.tick != b.tick ? a.tick > b.tick : a.track > b.track; };
        std::vector<Cursor> heap;
        for (std::uint32_t t = 0; t < tracks.size(); ++t)
            if (!tracks[t].Done()) heap.push_back({tracks[t].Start() + tracks[t].Delta(), t});
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            Cursor cursor = heap.back();
            heap.pop_back();
            Track& track = tracks[cursor.track];
            // The track goes on by itself for as long as it stays first.
            while (true) {
                const auto data = track.Data();
                if (!data.empty() && data[0] != 0xFF) cursor.tick += placeEvent(track, cursor.tick);
                track.Advance();
                if (track.Done()) break;
                cursor.tick += track.Delta();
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
        timed.BuildChase();
        return timed;
    }
};

std::chrono::nanoseconds TimedSong::LengthOf(const CMidi& song)
{
    return SongTimeline::FromSong(song).Length();
}

TimedSong TimedSong::FromSong(const CMidi& song)
{
    std::vector<ModelTrack> tracks = ModelTracks(song);
    const SongOutline outline = Outline(tracks);
    return Builder::Build(std::move(tracks), SongTimeline::FromSong(song), outline);
}

void TimedSong::BuildChase()
{
    ChaseState state;
    m_Snapshots.reserve(m_Events.size() / kSnapshotInterval + 1);
    for (std::size_t i = 0; i < m_Events.size(); ++i) {
        if (i % kSnapshotInterval == 0) m_Snapshots.push_back(state);
        const auto message = Message(i);
        if (message[0] == 0xF0) {
            m_SysEx.push_back(static_cast<std::uint32_t>(i));
            if (ChaseState::IsReset(message)) state.Reset();
            continue;
        }
        state.Apply(message);
        if (message[0] < 0x80 || message[0] >= 0xF0 || message.size() < 2) continue;
        ChannelUse& use = m_Use[message[0] & 0x0F];
        use.any = true;
        switch (message[0] & 0xF0) {
        case 0xB0: use.controllers.set(message[1] & 0x7F); break;
        case 0xD0: use.pressure = true; break;
        case 0xE0: use.bend = true; break;
        default: break;
        }
    }
}

std::size_t TimedSong::IndexAt(std::chrono::nanoseconds time) const
{
    const auto found = std::lower_bound(m_Events.begin(), m_Events.end(), time, [](const Event& e, std::chrono::nanoseconds t) { return e.time < t; });
    return static_cast<std::size_t>(found - m_Events.begin());
}

std::vector<std::vector<std::uint8_t>> TimedSong::ChaseBefore(std::size_t index) const
{
    index = std::min(index, m_Events.size());
    std::vector<std::vector<std::uint8_t>> messages;
    const auto sysExEnd = std::lower_bound(m_SysEx.begin(), m_SysEx.end(), index);
    for (auto it = m_SysEx.begin(); it != sysExEnd; ++it) {
        const auto message = Message(*it);
        messages.emplace_back(message.begin(), message.end());
    }
    if (m_Snapshots.empty()) return messages;
    const std::size_t snapshot = std::min(index / kSnapshotInterval, m_Snapshots.size() - 1);
    ChaseState state = m_Snapshots[snapshot];
    for (std::size_t i = snapshot * kSnapshotInterval; i < index; ++i) {
        const auto message = Message(i);
        if (message[0] != 0xF0) {
            state.Apply(message);
        } else if (ChaseState::IsReset(message)) {
            state.Reset();
        }
    }
    state.AppendMessages(m_Use, messages);
    return messages;
}

}  // namespace tamsel
