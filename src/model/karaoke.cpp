/*
 * Spots karaoke "@" lines among text events and takes out the title line.
 */
#include "model/karaoke.h"

#include "model/meta_event_text.h"

namespace tamsel {

bool IsKaraokeMark(std::span<const std::uint8_t> text) noexcept
{
    // "@" alone, or "@t", is no mark.
    return text.size() >= 2 && text[0] == '@' && text[1] >= 'A' && text[1] <= 'Z';
}

std::optional<std::string> KaraokeTitleBytes(const CMidi& song)
{
    for (const CMidiTrack& track : song.Tracks()) {
        for (const CMidiObj& event : track.m_EventList) {
            const auto text = MetaEventText(event.Data(), 0x01);
            // The first "@T" in the lowest-numbered track wins. A bare "@T" gives an empty string,
            // not nothing.
            if (text && IsKaraokeMark(*text) && (*text)[1] == 'T') return std::string(text->begin() + 2, text->end());
        }
    }
    return std::nullopt;
}

}  // namespace tamsel
