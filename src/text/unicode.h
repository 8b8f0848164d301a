#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel {

// Conversions between the UTF-16 the song texts are held in and the UTF-8 of
// terminals and file names. Unpaired surrogates and malformed UTF-8 become
// U+FFFD, so every input converts.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);

// One character of UTF-8 at the start of `text` (which is not empty): its
// code point and length, or for a malformed sequence the length as far as it
// went and no code point.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
[[nodiscard]] Utf8Character FirstUtf8Character(std::string_view text);
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// Bytes of the Windows Western code page (Latin-1 with printable characters
// at 80-9F, as Windows tools wrote lists) as UTF-8.
[[nodiscard]] std::string WindowsLatin1ToUtf8(std::string_view bytes);

// UTF-16 bytes in either byte order as UTF-8; an odd last byte is dropped.
[[nodiscard]] std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace tamsel
