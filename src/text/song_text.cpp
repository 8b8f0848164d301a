#include "text/song_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "text/code_page.h"
#include "text/text_encoding.h"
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

bool IsAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool IsHalfWidthKatakana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
bool IsCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsLatin1Letter(unsigned char b) { return b >= 0xC0 && b != 0xD7 && b != 0xF7; }

// How much `bytes` read as CP932 look like Japanese text: kana and common
// kanji count for it; rare kanji, vendor extensions, and a "kanji" whose
// second byte is a letter right after a letter (Latin text such as
// "Pr\xE4ludium", where E4 6C is a kanji) count against it.
int Cp932Likeness(std::string_view bytes)
{
    int score = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const auto before = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : 0;
        if (IsHalfWidthKatakana(b)) {
            const auto after = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (IsHalfWidthKatakana(before) || IsHalfWidthKatakana(after)) {
                score += 2;
            } else if (IsAsciiLetter(before) || IsAsciiLetter(after)) {
                score -= 1;
            }
            continue;
        }
        if (!IsCp932Lead(b) || i + 1 == bytes.size()) continue;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        const bool amidLatin = IsAsciiLetter(before) && IsAsciiLetter(trail);
        if (b == 0x81) {
            score += 1;  // Japanese punctuation and symbols
        } else if (b == 0x82 || b == 0x83) {
            score += 2;  // kana
        } else if (b >= 0x88 && b <= 0x98) {
            score += amidLatin ? 0 : 2;  // the common kanji
        } else if ((b >= 0x99 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA)) {
            score += amidLatin ? -1 : 1;  // the rarer kanji
        } else {
            score -= 1;  // vendor extensions
        }
    }
    return score;
}

// How much `bytes` read as Windows-1252 look like European text: accented
// letters beside letters, and the usual typographic marks.
int Latin1Likeness(std::string_view bytes)
{
    int score = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) continue;
        const auto before = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : 0;
        const auto after = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const auto isLetter = [](unsigned char c) { return IsAsciiLetter(c) || IsLatin1Letter(c); };
        if (IsLatin1Letter(b)) {
            score += isLetter(before) || isLetter(after) ? 2 : 0;
            continue;
        }
        switch (b) {
        case 0x80: case 0x85: case 0x91: case 0x92: case 0x93: case 0x94: case 0x96: case 0x97:
        case 0xA0: case 0xA1: case 0xA3: case 0xA9: case 0xAE: case 0xB0: case 0xB4: case 0xBF:
            score += 1;
            break;
        default:
            score -= 1;
        }
    }
    return score;
}

// iconv's name for an encoding as files write it; Shift_JIS as Windows
// writes it is CP932.
std::string IconvName(std::string_view encoding)
{
    std::string name;
    for (const char c : encoding) name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (name == "SHIFT_JIS" || name == "SHIFT-JIS" || name == "SJIS" || name == "WINDOWS-31J") return "CP932";
    return name;
}

}  // namespace

std::u16string DecodeNamedText(std::string_view bytes, std::string_view encoding)
{
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (encoding.empty()) return DecodeSmfText(bytes);
    const iconv_t convert = ::iconv_open("UTF-16LE", IconvName(encoding).c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) return DecodeSmfText(bytes);
    std::string in(bytes);
    std::string out(in.size() * 4 + 4, '\0');
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft);
    ::iconv_close(convert);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return DecodeSmfText(bytes);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < out.size() - outLeft; i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(out[i]) | static_cast<unsigned char>(out[i + 1]) << 8));
    return text;
}

std::u16string DecodeSmfText(std::string_view bytes, TextEncoding encoding)
{
    if (encoding != TextEncoding::Automatic) return DecodeAs(bytes, encoding);
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
    std::u16string cp932 = AnsiToUtf16(bytes);
    // Ties go to CP932: most songs with 8-bit texts that are not UTF-8 are Japanese.
    if (IsPlainCp932(cp932) && Cp932Likeness(bytes) >= Latin1Likeness(bytes)) return cp932;
    return Windows1252ToUtf16(bytes);
}

}  // namespace tamsel
