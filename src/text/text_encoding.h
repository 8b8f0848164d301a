#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamsel {

// The encodings a user may pick for a song's texts. `Automatic` lets the
// bytes choose (see DecodeSmfText); the others are what MIDI files from
// Japan, Europe, China, Taiwan, Korea and Russia are written in.
enum class TextEncoding { Automatic, ShiftJis, Utf8, Latin1, EucJp, Gbk, Big5, EucKr, Windows1251 };

// Every encoding, in the order a menu offers them.
[[nodiscard]] std::span<const TextEncoding> AllTextEncodings() noexcept;

// The name kept in the settings file ("auto", "shift_jis", ...); stable across versions.
[[nodiscard]] std::string_view TextEncodingKey(TextEncoding encoding) noexcept;
[[nodiscard]] std::optional<TextEncoding> TextEncodingFromKey(std::string_view key) noexcept;

// `bytes` read as `encoding` (not Automatic), up to the first NUL byte. A
// byte that does not start a valid character becomes U+FFFD and reading
// goes on at the next byte. Shift_JIS is read as CP932 and Latin-1 as
// Windows-1252, the supersets files are really written in.
[[nodiscard]] std::u16string DecodeAs(std::string_view bytes, TextEncoding encoding);

}  // namespace tamsel
