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
    timed.BuildChase();
    return timed;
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
