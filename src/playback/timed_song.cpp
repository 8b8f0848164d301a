#include "playback/timed_song.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "model/variable_length.h"

namespace tamsel {

namespace {

struct TickedRef {
    std::uint64_t tick;
    std::uint32_t track;
    std::uint32_t index;
};

std::size_t ChannelMessageLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

}  // namespace

TimedSong TimedSong::FromSong(const CMidi& song)
{
    std::vector<TickedRef> refs;
    const auto tracks = song.Tracks();
    for (std::uint32_t t = 0; t < tracks.size(); ++t) {
        std::uint64_t tick = 0;
        const auto& events = tracks[t].m_EventList;
        for (std::uint32_t i = 0; i < events.size(); ++i) {
            tick += events[i].m_Delta;
            const auto data = events[i].Data();
            if (data.empty()) continue;
            if (data[0] == 0xFF) continue;
            refs.push_back({tick, t, i});
        }
    }
    std::stable_sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });

    TimedSong timed;
    timed.m_Events.reserve(refs.size());
    timed.m_Bytes.reserve(refs.size() * 3);
    timed.m_Timeline = SongTimeline::FromSong(song);
    const SongTimeline& clock = timed.m_Timeline;
    for (const TickedRef& ref : refs) {
        const auto data = tracks[ref.track].m_EventList[ref.index].Data();
        std::span<const std::uint8_t> message;
        bool closeSysEx = false;
        const std::uint8_t status = data[0];
        if (status >= 0x80 && status < 0xF0) {
            if (data.size() < ChannelMessageLength(status)) continue;
            message = data.first(ChannelMessageLength(status));
        } else if (status == 0xF0 || status == 0xF7) {
            // The model keeps the file's length field; a port wants the bare bytes.
            std::size_t position = 1;
            const auto length = DecodeVlq(data, position);
            if (!length || *length > data.size() - position) continue;
            const auto body = data.subspan(position, *length);
            if (status == 0xF0) {
                message = data.first(1);
                closeSysEx = body.empty() || body.back() != 0xF7;
            }
            const auto offset = static_cast<std::uint32_t>(timed.m_Bytes.size());
            timed.m_Bytes.insert(timed.m_Bytes.end(), message.begin(), message.end());
            timed.m_Bytes.insert(timed.m_Bytes.end(), body.begin(), body.end());
            if (closeSysEx) timed.m_Bytes.push_back(0xF7);
            const auto length32 = static_cast<std::uint32_t>(timed.m_Bytes.size() - offset);
            if (length32 == 0) continue;
            timed.m_Events.push_back({clock.TimeAt(ref.tick), offset, length32});
            continue;
        } else {
            continue;
        }
        const auto offset = static_cast<std::uint32_t>(timed.m_Bytes.size());
        timed.m_Bytes.insert(timed.m_Bytes.end(), message.begin(), message.end());
        timed.m_Events.push_back({clock.TimeAt(ref.tick), offset, static_cast<std::uint32_t>(message.size())});
    }
    timed.m_Length = clock.Length();
    if (!timed.m_Events.empty()) timed.m_Length = std::max(timed.m_Length, timed.m_Events.back().time);
    return timed;
}

}  // namespace tamsel
