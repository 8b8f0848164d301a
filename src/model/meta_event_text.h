#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace tamsel {

// The text of a meta event of `type` (FF, type, a variable-length length,
// the text), cut to the bytes the message really holds; nothing for any
// other message.
[[nodiscard]] inline std::optional<std::span<const std::uint8_t>> MetaEventText(std::span<const std::uint8_t> bytes,
                                                                               std::uint8_t type)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != type) return std::nullopt;
    std::size_t position = 2;
    std::uint32_t length = 0;
    for (int i = 0; i < 4 && position < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[position++];
        length = (length << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    return bytes.subspan(position, std::min<std::size_t>(length, bytes.size() - position));
}

}  // namespace tamsel
