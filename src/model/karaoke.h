#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/midi.h"

namespace tamsel {

// Whether a text event's text is one of a karaoke file's "@" lines: "@K"
// (KMIDI KARAOKE FILE), "@T" title, "@L" language, "@I" information, ...
[[nodiscard]] bool IsKaraokeMark(std::span<const std::uint8_t> text) noexcept;

// The bytes of a karaoke file's first "@T" line, its "@T" dropped; nothing
// when the song has none.
[[nodiscard]] std::optional<std::string> KaraokeTitleBytes(const CMidi& song);

}  // namespace tamsel
