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

// The events of one track chunk of a Standard MIDI File, decoded in place.
// Anything the file reader would report as a fault stops it with Bad() set;
// it reads only files as clean as the ones we write.
class ChunkTrack {
public:
    explicit ChunkTrack(std::span<const std::uint8_t> chunk) : m_Chunk(chunk) { Decode(); }
    // Only files whose tracks all play from the start are read this way.
    [[nodiscard]] static std::uint64_t Start() { return 0; }
    [[nodiscard]] bool Done() const { return m_Done; }
    [[nodiscard]] bool Bad() const { return m_Bad; }
    [[nodiscard]] std::uint32_t Delta() const { return m_Delta; }
    [[nodiscard]] std::span<const std::uint8_t> Data() const
    {
        if (m_Running) return {m_Message.data(), m_Length};
        return m_Chunk.subspan(m_Start, m_Length);
    }
    void Advance()
    {
        if (m_Ended) {
            m_Done = true;
            // The end of the track must be the end of the chunk.
            m_Bad = m_Bad || m_Position != m_Chunk.size();
            return;
        }
        Decode();
    }

private:
    void Fail()
    {
        m_Bad = true;
        m_Done = true;
    }
    std::optional<std::uint32_t> Number()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4 && m_Position < m_Chunk.size(); ++i) {
            const std::uint8_t byte = m_Chunk[m_Position++];
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }
    void Decode()
    {
        const auto delta = Number();
        if (!delta || m_Position >= m_Chunk.size()) return Fail();
        m_Delta = *delta;
        const std::size_t start = m_Position;
        std::uint8_t status = m_Chunk[m_Position];
        m_Running = status < 0x80;
        if (m_Running) {
            if (m_RunningStatus == 0) return Fail();
            status = m_RunningStatus;
        } else {
            ++m_Position;
        }
        if (status < 0xF0) {
            const std::size_t dataBytes = ChannelMessageLength(status) - 1;
            if (m_Chunk.size() - m_Position < dataBytes) return Fail();
            m_RunningStatus = status;
            if (m_Running) {
                m_Message = {status, m_Chunk[m_Position], dataBytes > 1 ? m_Chunk[m_Position + 1] : std::uint8_t{0}};
                m_Length = dataBytes + 1;
            } else {
                m_Start = start;
                m_Length = dataBytes + 1;
            }
            m_Position += dataBytes;
            return;
        }
        if (status != 0xF0 && status != 0xF7 && status != 0xFF) return Fail();
        if (status == 0xFF && m_Position++ >= m_Chunk.size()) return Fail();
        const auto length = Number();
        if (!length || m_Chunk.size() - m_Position < *length) return Fail();
        m_Position += *length;
        m_Start = start;
        m_Length = m_Position - start;
        m_Ended = status == 0xFF && m_Chunk[start + 1] == 0x2F;
    }

    std::span<const std::uint8_t> m_Chunk;
    std::size_t m_Position = 0;
    std::uint8_t m_RunningStatus = 0;
    // The current event: in the chunk, or rebuilt here under running status.
    std::uint32_t m_Delta = 0;
    std::size_t m_Start = 0;
    std::size_t m_Length = 0;
    bool m_Running = false;
    std::array<std::uint8_t, 3> m_Message{};
    bool m_Ended = false;
    bool m_Done = false;
    bool m_Bad = false;
};

// The track chunks of a file as clean as the ones we write: header, then the
// declared number of track chunks and nothing else, all of them played from
// the start (format 0 or 1). Empty when it is not.
std::vector<ChunkTrack> CleanChunks(std::span<const std::uint8_t> file, std::uint16_t& division)
{
    const auto word32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    };
    std::vector<ChunkTrack> tracks;
    if (file.size() < 14 || std::memcmp(file.data(), "MThd", 4) != 0 || word32(4) != 6) return tracks;
    const std::size_t format = file[8] << 8 | file[9];
    const std::size_t count = file[10] << 8 | file[11];
    division = static_cast<std::uint16_t>(file[12] << 8 | file[13]);
    if (format > 1 || !IsKnownDivision(division)) return tracks;
    std::size_t position = 14;
    for (std::size_t t = 0; t < count; ++t) {
        if (file.size() - position < 8 || std::memcmp(file.data() + position, "MTrk", 4) != 0) return {};
        const std::uint32_t length = word32(position + 4);
        position += 8;
        if (file.size() - position < length) return {};
        tracks.emplace_back(file.subspan(position, length));
        position += length;
    }
    if (position != file.size() || tracks.empty()) return {};
    return tracks;
}

// What one pass over the song finds before any message is placed.
struct SongOutline {
    std::size_t messageBytes = 0;  // upper bounds of what the messages take
    std::size_t messageCount = 0;
    // Gathered for files read straight; the model's timeline reads its own.
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    std::uint64_t lastTick = 0;
    bool faulty = false;  // a track chunk holds something the file reader reports
};

// The data bytes of meta event `type`, or an empty span.
std::span<const std::uint8_t> MetaBody(std::span<const std::uint8_t> data, std::uint8_t type)
{
    if (data.size() < 3 || data[0] != 0xFF || data[1] != type) return {};
    std::size_t position = 2;
    const auto length = DecodeVlq(data, position);
    if (!length || *length > data.size() - position) return {};
    return data.subspan(position, *length);
}

template <typename Track>
SongOutline Outline(std::vector<Track> tracks)
{
    SongOutline outline;
    for (Track& track : tracks) {
        std::uint64_t tick = track.Start();
        for (; !track.Done(); track.Advance()) {
            tick += track.Delta();
            const auto data = track.Data();
            if (data.empty()) continue;
            if (data[0] != 0xFF) {
                // A sysex body closed by us gains one byte.
                outline.messageBytes += data.size() + 1;
                ++outline.messageCount;
                continue;
            }
            if constexpr (std::is_same_v<Track, ChunkTrack>) {
                // As the model's timeline reads them.
                if (const auto body = MetaBody(data, 0x51); body.size() >= 3) {
                    const std::uint32_t tempo = (body[0] << 16) | (body[1] << 8) | body[2];
                    if (tempo > 0) outline.tempos.push_back({tick, tempo});
                } else if (const auto meter = MetaBody(data, 0x58); meter.size() >= 2 && meter[0] > 0) {
                    outline.meters.push_back({tick, 0, meter[0], std::min<std::uint8_t>(meter[1], 6)});
                }
            }
        }
        outline.lastTick = std::max(outline.lastTick, tick);
        if constexpr (std::is_same_v<Track, ChunkTrack>) outline.faulty = outline.faulty || track.Bad();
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

std::optional<TimedSong> TimedSong::FromCleanFile(std::span<const std::uint8_t> file)
{
    std::uint16_t division = 0;
    std::vector<ChunkTrack> tracks = CleanChunks(file, division);
    if (tracks.empty()) return std::nullopt;
    // The first pass finds any fault before a message is placed.
    SongOutline outline = Outline(tracks);
    if (outline.faulty) return std::nullopt;
    SongTimeline timeline = SongTimeline::FromMaps(division, std::move(outline.tempos), std::move(outline.meters), outline.lastTick);
    return Builder::Build(std::move(tracks), std::move(timeline), outline);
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
