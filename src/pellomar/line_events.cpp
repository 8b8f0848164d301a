/*
 * Keeps one line's events until they move into a track. Two- and three-byte messages are packed
 * into a word beside their tick; any other message is kept whole in a side list, and the word
 * holds its index under the top bit.
 */
#include "pellomar/line_events.h"

#include <array>
#include <stdexcept>

namespace tamsel {

void LineEvents::AddStored(std::uint32_t tick, std::span<const std::uint8_t> message)
{
    if (message.size() == 2 || message.size() == 3) {
        // For example, 90 3C 64 packs to 0x03903C64.
        std::uint32_t packed = static_cast<std::uint32_t>(message.size()) << 24;
        for (std::size_t i = 0; i < message.size(); ++i) packed |= std::uint32_t{message[i]} << (16 - 8 * i);
        m_Events.push_back({tick, packed});
    } else {
        AddEvent(tick, CMidiObj(0, message));
    }
}

void LineEvents::AddEvent(std::uint32_t tick, CMidiObj&& event)
{
    if (m_CountOnly) {
        Add(tick, event.Data());
        return;
    }
    // Indexes must stay below the top bit, which marks them.
    if (m_Long.size() >= kLong) throw std::length_error("too many long events in one line");
    m_Events.push_back({tick, kLong | static_cast<std::uint32_t>(m_Long.size())});
    m_Long.push_back(std::move(event));
}

void LineEvents::MoveTo(std::size_t index, std::uint32_t delta, EventList& track)
{
    const std::uint32_t message = m_Events[index].message;
    if ((message & kLong) != 0) {
        CMidiObj& event = m_Long[message & ~kLong];
        event.m_Delta = delta;
        track.push_back(std::move(event));
        return;
    }
    const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(message >> 16), static_cast<std::uint8_t>(message >> 8),
                                            static_cast<std::uint8_t>(message)};
    // The top byte gives how many of the three bytes the message uses.
    track.emplace_back(delta, std::span(bytes.data(), message >> 24));
}

void LineEvents::Clear() noexcept
{
    // Swapping with empty vectors frees their memory, which clear() would keep.
    decltype(m_Events)().swap(m_Events);
    std::vector<CMidiObj>().swap(m_Long);
}

}  // namespace tamsel
