/*
 * Maps each TextEncoding to the key kept in settings and to the name iconv knows it by, and
 * decodes bytes of a named encoding into UTF-16. DecodeAs cuts the bytes at the first NUL, then
 * hands Shift_JIS to AnsiToUtf16, UTF-8 to Utf8ToUtf16, and each other encoding to a Converter
 * opened with the table's iconv name. A Converter turns every byte iconv rejects into U+FFFD and
 * resumes at the next byte.
 */
#include "text/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <utility>

#include "text/code_page.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

struct EncodingEntry {
    TextEncoding encoding;
    std::string_view key;
    const char* iconvName;
};

// Automatic has no iconv name, as DecodeAs refuses it; the Shift_JIS and UTF-8 names are not used
// by DecodeAs, which decodes those two itself.
constexpr std::array<EncodingEntry, 9> kEncodings{{
    {TextEncoding::Automatic, "auto", nullptr},
    {TextEncoding::ShiftJis, "shift_jis", "CP932"},
    {TextEncoding::Utf8, "utf-8", "UTF-8"},
    {TextEncoding::Latin1, "latin-1", "WINDOWS-1252"},
    {TextEncoding::EucJp, "euc-jp", "EUC-JP"},
    {TextEncoding::Gbk, "gbk", "GBK"},
    {TextEncoding::Big5, "big5", "BIG5"},
    {TextEncoding::EucKr, "euc-kr", "EUC-KR"},
    {TextEncoding::Windows1251, "windows-1251", "WINDOWS-1251"},
}};

constexpr std::array<TextEncoding, 9> kOrder{TextEncoding::Automatic, TextEncoding::ShiftJis, TextEncoding::Utf8,
                                             TextEncoding::Latin1,    TextEncoding::EucJp,    TextEncoding::Gbk,
                                             TextEncoding::Big5,      TextEncoding::EucKr,    TextEncoding::Windows1251};

// Every TextEncoding needs a row in kEncodings, since the result of find_if is dereferenced
// without a check against end.
const EncodingEntry& EntryOf(TextEncoding encoding)
{
    return *std::find_if(kEncodings.begin(), kEncodings.end(),
                         [encoding](const EncodingEntry& entry) { return entry.encoding == encoding; });
}

// Native byte order, so the bytes iconv writes into the buffer are the char16_t values of the
// result.
constexpr const char* kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// An iconv descriptor that closes itself.
class Converter {
public:
    explicit Converter(const char* from) : m_Descriptor(::iconv_open(kUtf16Name, from))
    {
        // iconv_open returns (iconv_t)-1 when it cannot convert from that name.
        if (m_Descriptor == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { ::iconv_close(m_Descriptor); }

    std::u16string Decode(std::string_view bytes)
    {
        std::u16string out;
        // No encoding here gives more than one UTF-16 unit a byte but UTF-8's
        // four-byte forms (two units); two a byte is always enough.
        out.resize(2 * bytes.size());
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* target = reinterpret_cast<char*>(out.data());
        std::size_t targetLeft = out.size() * sizeof(char16_t);
        ::iconv(m_Descriptor, nullptr, nullptr, nullptr, nullptr);
        // iconv returns -1 at a byte it cannot convert, with `in` left on that byte; the byte
        // becomes U+FFFD, is skipped, and the shift state is reset before going on. For three
        // bytes whose middle one fails, the result is the first character, U+FFFD, then the third.
        // Success on the rest ends the loop.
        while (inLeft > 0) {
            if (::iconv(m_Descriptor, &in, &inLeft, &target, &targetLeft) != static_cast<std::size_t>(-1)) break;
            *reinterpret_cast<char16_t*>(target) = u'\uFFFD';
            target += sizeof(char16_t);
            targetLeft -= sizeof(char16_t);
            // Only one byte is skipped, so a sequence broken at its second byte is read again from
            // there.
            ++in;
            --inLeft;
            ::iconv(m_Descriptor, nullptr, nullptr, nullptr, nullptr);
        }
        // Shrinks to the units actually written, measured from the buffer's start to where iconv
        // left `target`.
        out.resize(static_cast<std::size_t>(reinterpret_cast<char16_t*>(target) - out.data()));
        return out;
    }

private:
    iconv_t m_Descriptor;
};

}  // namespace

std::span<const TextEncoding> AllTextEncodings() noexcept { return kOrder; }

std::string_view TextEncodingKey(TextEncoding encoding) noexcept { return EntryOf(encoding).key; }

// Keys match exactly, case included; an unknown key gives nullopt.
std::optional<TextEncoding> TextEncodingFromKey(std::string_view key) noexcept
{
    for (const EncodingEntry& entry : kEncodings) {
        if (entry.key == key) return entry.encoding;
    }
    return std::nullopt;
}

std::u16string DecodeAs(std::string_view bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Automatic) throw std::invalid_argument("DecodeAs needs a named encoding");
    // find gives npos when there is no NUL, and min keeps the whole text then; "ab\0cd" becomes
    // "ab".
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (encoding == TextEncoding::ShiftJis) return AnsiToUtf16(bytes);
    if (encoding == TextEncoding::Utf8) return Utf8ToUtf16(bytes);
    // Opens a fresh descriptor on each call, and it is closed when the call returns.
    Converter converter(EntryOf(encoding).iconvName);
    return converter.Decode(bytes);
}

}  // namespace tamsel
