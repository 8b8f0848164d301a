#include "text/song_text.h"

#include <algorithm>
#include <array>

#include "text/code_page.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

// CP932 that decodes without a replacement. The user-defined area (lead bytes
// F0 to F9) is refused too: it means nothing outside the machine that made
// it, and Latin-1 text such as "str\xF6m" falls into it.
bool IsPlainCp932(std::u16string_view decoded)
{
    return std::none_of(decoded.begin(), decoded.end(),
                        [](char16_t c) { return c == u'\uFFFD' || (c >= 0xE000 && c <= 0xF8FF); });
}

// Windows-1252's 80 to 9F; the five bytes it leaves undefined stay the C1
// controls, as Windows itself maps them. A0 to FF are Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string Windows1252ToUtf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

}  // namespace

std::u16string DecodeSmfText(std::string_view bytes)
{
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
    std::u16string cp932 = AnsiToUtf16(bytes);
    if (IsPlainCp932(cp932)) return cp932;
    return Windows1252ToUtf16(bytes);
}

}  // namespace tamsel
