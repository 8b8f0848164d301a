/*
 * Converts between UTF-8, UTF-16 and two byte forms, putting U+FFFD where the input does not form
 * a character. FirstUtf8Character decodes one sequence and reports how many bytes it used, even
 * when that sequence is malformed; IsValidUtf8 and Utf8ToUtf16 walk the text by those lengths.
 * Both Append helpers encode a single code point, and every converter here builds its output
 * through them. WindowsLatin1ToUtf8 and Utf16BytesToUtf8 first turn bytes into code points or
 * UTF-16 units, then into UTF-8.
 */
#include "text/unicode.h"

namespace tamsel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Takes a code point no higher than U+10FFFF. U+00E9 gives 0xC0|(0xE9>>6) = C3, then
// 0x80|(0xE9&0x3F) = A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D, and its lower ten bits 0x200
// give DE00.
void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point, and the low unit
        // is skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate at the end or before a unit that is not a low surrogate, and any
            // low surrogate on its own, become U+FFFD.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

Utf8Character FirstUtf8Character(std::string_view text)
{
    // Reads the first byte unchecked, so `text` must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong two-byte forms and F5 up lie past U+10FFFF, so they,
    // like a stray continuation byte, fall through with length 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    // The default result: one byte, malformed.
    if (length == 0) return {};
    std::size_t used = 1;
    while (used < length) {
        if (used >= text.size()) return {0, used, false};
        const auto next = static_cast<unsigned char>(text[used]);
        // The byte that is not a continuation is not counted, so the caller starts the next
        // character on it; E3 41 gives length 1, then 'A'.
        if ((next & 0xC0) != 0x80) return {0, used, false};
        c = (c << 6) | (next & 0x3F);
        ++used;
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF from lead F4,
    // and surrogates, consuming the whole sequence.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, used, false};
    return {c, used, true};
}

bool IsValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const Utf8Character c = FirstUtf8Character(text);
        if (!c.valid) return false;
        text.remove_prefix(c.length);
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // A malformed sequence is replaced as far as it went, so the byte that
        // broke it starts afresh.
        const Utf8Character c = FirstUtf8Character(text);
        AppendUtf16(out, c.valid ? c.code : kReplacement);
        text.remove_prefix(c.length);
    }
    return out;
}

std::string WindowsLatin1ToUtf8(std::string_view bytes)
{
    // 80-9F; the five bytes Windows leaves unassigned keep their Latin-1 code points.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Bytes 80 to 9F are looked up in kHigh at c - 0x80; every other byte is its own code
        // point.
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    }
    return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Stops at the last whole pair, so an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Bytes 12 34 give 0x1234 when big-endian and 0x3412 otherwise; Utf16ToUtf8 then joins
        // surrogate pairs.
        units.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return Utf16ToUtf8(units);
}

}  // namespace tamsel
