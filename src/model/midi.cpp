/*
 * Builds and edits the in-memory song. CreateTrack or SetTracks set up the track array, and
 * InsertMsg and AddMsgTail copy messages into a track through ValidTrack. A song without a track
 * array, or a bad index, is left unchanged. The text getters read meta events from track 0.
 */
#include "model/midi.h"

#include <utility>

#include "model/meta_event_text.h"

namespace tamsel {

CMidi::CMidi() : CMidi(1, 480) {}

CMidi::CMidi(std::uint16_t trackCount, std::uint16_t division) { CreateTrack(trackCount, division); }

void CMidi::CreateTrack(std::uint16_t trackCount, std::uint16_t division)
{
    m_Header.m_TrackCount = trackCount;
    // Zero tracks also give format 1.
    m_Header.m_Format = trackCount == 1 ? 0 : 1;
    m_pTrack.emplace(trackCount);
    m_Header.m_Division = division;
}

void CMidi::DeleteTrack() noexcept { m_pTrack.reset(); }

CMidiTrack* CMidi::ValidTrack(int track) noexcept
{
    if (!m_pTrack || track < 0 || static_cast<std::size_t>(track) >= m_pTrack->size()) return nullptr;
    return &(*m_pTrack)[static_cast<std::size_t>(track)];
}

void CMidi::InsertMsg(std::uint32_t time, int track, std::span<const std::uint8_t> message)
{
    CMidiTrack* target = ValidTrack(track);
    if (target == nullptr) return;
    auto& events = target->m_EventList;
    std::uint32_t before = 0;
    for (auto it = events.begin(); it != events.end(); ++it) {
        const std::uint32_t at = before + it->m_Delta;
        if (at > time) {
            // before is never past time, so this cannot go negative, and the following event keeps
            // its absolute tick. Example: ticks 0, 100, 200 and an insert at 150 give the new
            // event delta 50, and the event at 200 drops from delta 100 to 50.
            const std::uint32_t delta = time - before;
            it->m_Delta -= delta;
            events.insert(it, CMidiObj(delta, message));
            return;
        }
        before = at;
    }
    // In an empty track, or past the last event, the delta counts from the last event's tick.
    events.emplace_back(time - before, message);
}

void CMidi::AddMsgTail(std::uint32_t delta, int track, std::span<const std::uint8_t> message)
{
    CMidiTrack* target = ValidTrack(track);
    if (target == nullptr) return;
    target->m_EventList.emplace_back(delta, message);
}

std::string CMidi::GetTitle() const { return FindMetaText(0x03); }

std::string CMidi::GetCopyRight() const { return FindMetaText(0x02); }

std::string CMidi::FindMetaText(std::uint8_t type) const
{
    // Only track 0 is searched.
    if (!m_pTrack || m_pTrack->empty()) return {};
    for (const CMidiObj& event : m_pTrack->front().m_EventList) {
        if (const auto text = MetaEventText(event.Data(), type)) {
            return {reinterpret_cast<const char*>(text->data()), text->size()};
        }
    }
    return {};
}

std::span<CMidiTrack> CMidi::Tracks() noexcept
{
    if (!m_pTrack) return {};
    return *m_pTrack;
}

std::span<const CMidiTrack> CMidi::Tracks() const noexcept
{
    if (!m_pTrack) return {};
    return *m_pTrack;
}

void CMidi::SetTracks(std::vector<CMidiTrack> tracks)
{
    m_Header.m_TrackCount = static_cast<std::uint16_t>(tracks.size());
    // m_Format and m_Division stay as they were.
    m_pTrack.emplace(std::move(tracks));
}

}  // namespace tamsel
