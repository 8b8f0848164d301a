/*
 * Splits a list's text into numbered lines and turns each line into a song path, a title or a
 * length. ListLines walks a string_view it does not own, so the text must outlive it. EntryPaths
 * is built once per list and fixes the list's absolute path, its folder and its file identity.
 * Each Resolve call first tries the line as spelled, falls back to the reading another system
 * meant only when that name does not exist, and sends every rejected line to the diagnostics sink
 * with its number.
 */
#include "playlist/list_lines.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "io/file_url.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

// "scheme://" at the start of a line, as RFC 3986 spells a scheme.
bool StartsWithUrlScheme(std::string_view line)
{
    const std::size_t colon = line.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(line[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = line[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool HoldsPercentEscape(std::string_view text)
{
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // The loop stops once fewer than two characters follow a '%', so "50%" and "a%F" hold no
    // escape while "a%2F" does.
    for (std::size_t at = text.find('%'); at != std::string_view::npos && at + 2 < text.size(); at = text.find('%', at + 1)) {
        if (hex(text[at + 1]) && hex(text[at + 2])) return true;
    }
    return false;
}

// Whether the line may mean another name than the one it spells.
bool MayMeanAnotherName(std::string_view line)
{
    return line.find('\\') != std::string_view::npos || HoldsPercentEscape(line) || !IsValidUtf8(line);
}

// The line as a Windows or VLC list means it: UTF-8 (from Latin-1 when it
// is not), backslashes as folder separators, %XX escapes decoded.
std::string AsOtherSystemsWriteIt(std::string_view line)
{
    std::string text = IsValidUtf8(line) ? std::string(line) : WindowsLatin1ToUtf8(line);
    // Backslashes are swapped before percent decoding, so an escaped "%5C" ends up as a literal
    // backslash in the name.
    std::ranges::replace(text, '\\', '/');
    return HoldsPercentEscape(text) ? PercentDecoded(text) : text;
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing and the
    // line is kept as written; with the error code, a failing lookup reads as not existing instead
    // of throwing.
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

bool ListLines::Next(std::string_view& line)
{
    if (m_Text.empty()) return false;
    // A lone CR ends a line just as LF does, and only a CR directly followed by LF is one break,
    // so "a\r\rb" gives a, an empty line, then b.
    const std::size_t end = m_Text.find_first_of("\r\n");
    line = m_Text.substr(0, end);
    // A last line without a break is returned and empties the text; a break at the very end adds
    // no empty line, since the next call finds nothing left.
    if (end == std::string_view::npos) {
        m_Text = {};
    } else {
        const bool crlf = m_Text[end] == '\r' && end + 1 < m_Text.size() && m_Text[end + 1] == '\n';
        m_Text.remove_prefix(end + (crlf ? 2 : 1));
    }
    // Counts the lines returned so far, which makes Number() the 1-based number of the line just
    // given.
    ++m_Number;
    return true;
}

bool IsBlank(std::string_view line)
{
    // An empty line is blank too; other white space, such as a form feed, is not.
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::optional<std::string> TitleText(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    return IsValidUtf8(text) ? std::string(text) : WindowsLatin1ToUtf8(text);
}

std::optional<std::chrono::seconds> LengthText(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first);
    // Only the first word counts, so "254 extra" reads as 254 s; the word must be a number
    // throughout, so "12s" gives no length.
    text = text.substr(0, text.find_first_of(" \t"));
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // -1 and other negatives fail here and mean no length, NaN fails every comparison, and the
    // upper bound keeps llround in range; "61.6" rounds to 62 s.
    if (error == std::errc() && end == text.data() + text.size() && value >= 0 && value < 1e12) {
        return std::chrono::seconds(std::llround(value));
    }
    return std::nullopt;
}

EntryPaths::EntryPaths(const fs::path& listPath, PlaylistDiagnosticsSink& diagnostics)
    : m_List(fs::absolute(listPath).lexically_normal()), m_Folder(m_List.parent_path()), m_Diagnostics(diagnostics)
{
    struct stat info {};
    // When the list is not yet on disk, m_ListId stays empty and only the path comparison in
    // FaultOf can catch a line naming it.
    if (::stat(m_List.c_str(), &info) == 0) m_ListId = FileIdentity{info.st_dev, info.st_ino};
}

bool EntryPaths::HoldsNul(std::string_view line, std::size_t lineNumber)
{
    if (line.find('\0') == std::string_view::npos) return false;
    m_Diagnostics.Report({PlaylistFault::NulInLine, lineNumber});
    return true;
}

std::optional<fs::path> EntryPaths::Report(PlaylistFault fault, std::size_t lineNumber)
{
    m_Diagnostics.Report({fault, lineNumber});
    return std::nullopt;
}

std::optional<fs::path> EntryPaths::Resolve(std::string_view line, std::size_t lineNumber)
{
    if (HoldsNul(line, lineNumber)) return std::nullopt;
    fs::path song;
    if (StartsAsFileUrl(line)) {
        FileUrlPath url = PathOfFileUrl(line);
        if (url.kind == FileUrlPath::Kind::HoldsNul) return Report(PlaylistFault::NulInLine, lineNumber);
        if (url.kind != FileUrlPath::Kind::Local) return Report(PlaylistFault::NotALocalFile, lineNumber);
        song = std::move(url.path);
    } else if (StartsWithUrlScheme(line) || line.starts_with("\\\\")) {
        // A URL, or a Windows share (\\server\share\...) of another machine.
        return Report(PlaylistFault::NotALocalFile, lineNumber);
    } else {
        // A file named exactly as written is that file; otherwise the line is
        // read as the system that wrote it meant it.
        song = (m_Folder / fs::path(line)).lexically_normal();
        // The fallback is tried only when the literal name has no file, so a real file whose name
        // holds a backslash or "%41" is kept as written.
        if (MayMeanAnotherName(line) && !Exists(song)) {
            const std::string meant = AsOtherSystemsWriteIt(line);
            // Decoding "%00" can produce a NUL that the check on the raw line could not see.
            if (meant.find('\0') != std::string::npos) return Report(PlaylistFault::NulInLine, lineNumber);
            song = (m_Folder / fs::path(meant)).lexically_normal();
        }
    }
    if (const auto fault = FaultOf(song)) return Report(*fault, lineNumber);
    return song;
}

// Why a line's file cannot be in the list, if it cannot.
std::optional<PlaylistFault> EntryPaths::FaultOf(const fs::path& song) const
{
    // Comparing normalized paths catches the list even before it exists; the inode check below
    // also catches a hard or symbolic link to it, since stat follows links.
    if (song == m_List) return PlaylistFault::NamesItself;
    struct stat info {};
    if (::stat(song.c_str(), &info) != 0) return std::nullopt;  // missing now; may be there when its turn comes
    if (S_ISDIR(info.st_mode)) return PlaylistFault::Folder;
    if (!S_ISREG(info.st_mode)) return PlaylistFault::NotARegularFile;
    if (m_ListId && m_ListId->device == info.st_dev && m_ListId->inode == info.st_ino) return PlaylistFault::NamesItself;
    return std::nullopt;
}

}  // namespace tamsel
