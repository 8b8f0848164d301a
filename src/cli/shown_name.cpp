#include "cli/shown_name.h"

#include "text/unicode.h"

namespace tamsel::cli {

namespace {

// The next character of `text` (which is not empty): how many bytes it
// takes, and whether it must be escaped.
struct Piece {
    std::size_t length;
    bool escaped;
};

Piece NextPiece(std::string_view text)
{
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) return {1, byte < 0x20 || byte == 0x7F};
    const Utf8Character c = FirstUtf8Character(text);
    // A malformed sequence is escaped a byte at a time: the next byte may start a character.
    if (!c.valid) return {1, true};
    const bool control = c.code >= 0x80 && c.code < 0xA0;
    const bool turnsText = (c.code >= 0x202A && c.code <= 0x202E) || (c.code >= 0x2066 && c.code <= 0x2069) ||
                           c.code == 0x200E || c.code == 0x200F || c.code == 0x061C;
    return {c.length, control || turnsText};
}

void Append(std::string& out, std::string_view bytes, bool escaped)
{
    if (!escaped) {
        out.append(bytes);
        return;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
}

}  // namespace

std::string ShownName(std::string_view name)
{
    std::size_t count = 0;
    for (std::string_view rest = name; !rest.empty(); ++count) rest.remove_prefix(NextPiece(rest).length);
    // Cut, the name keeps more of its start than of its end, where a file's own name is.
    constexpr std::size_t kEnd = kMaxShownCharacters / 3;
    constexpr std::size_t kStart = kMaxShownCharacters - kEnd;
    const bool cut = count > kMaxShownCharacters;
    std::string out;
    std::size_t index = 0;
    for (std::string_view rest = name; !rest.empty(); ++index) {
        const Piece piece = NextPiece(rest);
        if (!cut || index < kStart || index >= count - kEnd) Append(out, rest.substr(0, piece.length), piece.escaped);
        if (cut && index + 1 == kStart) out += "...";
        rest.remove_prefix(piece.length);
    }
    return out;
}

std::string ShownError(const FileError& error)
{
    return FileErrorLine(error.Operation(), ShownName(error.Path()), error.ErrorNumber());
}

}  // namespace tamsel::cli
