#include "model/karaoke.h"

#include <algorithm>

namespace tamsel {

bool IsKaraokeMark(std::span<const std::uint8_t> text) noexcept
{
    return text.size() >= 2 && text[0] == '@' && text[1] >= 'A' && text[1] <= 'Z';
}

std::optional<std::string> KaraokeTitleBytes(const CMidi& song)
{
    for (const CMidiTrack& track : song.Tracks()) {
        for (const CMidiObj& event : track.m_EventList) {
            const auto bytes = event.Data();
            if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0x01) continue;
            std::size_t position = 2;
            std::uint32_t length = 0;
            for (int i = 0; i < 4 && position < bytes.size(); ++i) {
                const std::uint8_t byte = bytes[position++];
                length = (length << 7) | (byte & 0x7F);
                if ((byte & 0x80) == 0) break;
            }
            const auto text = bytes.subspan(position, std::min<std::size_t>(length, bytes.size() - position));
            if (IsKaraokeMark(text) && text[1] == 'T') return std::string(text.begin() + 2, text.end());
        }
    }
    return std::nullopt;
}

}  // namespace tamsel
