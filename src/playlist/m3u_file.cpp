#include "playlist/m3u_file.h"

#include <algorithm>
#include <cctype>

#include "io/atomic_file_writer.h"
#include "io/file.h"
#include "playlist/list_lines.h"
#include "playlist/pls_file.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kInfoTag = "#EXTINF:";
constexpr std::string_view kFileScheme = "file://";

// "#EXTINF:123,Title": the seconds (-1 or anything unreadable for none), then the title.
void ReadInfo(std::string_view info, PlaylistEntry& entry)
{
    const std::size_t comma = info.find(',');
    entry.length = LengthText(info.substr(0, comma));
    if (comma != std::string_view::npos) entry.title = TitleText(info.substr(comma + 1));
}

// The text as UTF-8, whichever of its byte order marks it starts with.
std::string_view Decoded(std::string_view text, std::string& storage)
{
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        storage = Utf16BytesToUtf8(text.substr(2), text[0] == '\xFE');
        return storage;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::optional<Playlist> ReadM3uText(std::string_view text, const fs::path& listPath,
                                    PlaylistDiagnosticsSink& diagnostics, const PlaylistLimits& limits)
{
    EntryPaths paths(listPath, diagnostics);
    Playlist playlist;
    PlaylistEntry pending;
    ListLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (IsBlank(line)) continue;
        if (line.starts_with('#')) {
            // Other tags (#EXTVLCOPT, #EXTALB, HLS's #EXT-X-...) say nothing we play by.
            if (line.starts_with(kInfoTag)) {
                pending = {};
                if (!paths.HoldsNul(line, lines.Number())) ReadInfo(line.substr(kInfoTag.size()), pending);
            }
            continue;
        }
        std::optional<fs::path> song = paths.Resolve(line, lines.Number());
        if (!song) {
            pending = {};
            continue;
        }
        if (playlist.Size() == limits.maxEntries) {
            diagnostics.Report({PlaylistFault::TooManySongs, 0});
            return std::nullopt;
        }
        pending.path = std::move(*song);
        playlist.Add(std::move(pending));
        pending = {};
    }
    return playlist;
}

fs::path AbsoluteNormal(const fs::path& path)
{
    return fs::absolute(path).lexically_normal();
}

// A line break would end the line; where no file has the name, a name that
// is not UTF-8 would read back as Latin-1, a backslash as a folder and "%XX"
// as an escape. Such a name is written as a URL, its bytes escaped.
bool NeedsUrl(std::string_view path)
{
    return path.find_first_of("\r\n\\%") != std::string_view::npos || !IsValidUtf8(path);
}

std::string FileUrl(std::string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url(kFileScheme);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '\\' || byte < 0x20 || byte >= 0x7F) {
            url += '%';
            url += kDigits[byte >> 4];
            url += kDigits[byte & 0x0F];
        } else {
            url += c;
        }
    }
    return url;
}

bool StartsLikeUrl(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto isScheme = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    return std::isalpha(static_cast<unsigned char>(line.front())) && std::all_of(line.begin(), line.begin() + colon, isScheme);
}

// The song's line: relative when it lies under the list's folder.
std::string PathLine(const fs::path& song, const fs::path& folder)
{
    const fs::path absolute = AbsoluteNormal(song);
    const fs::path relative = absolute.lexically_relative(folder);
    const bool under = !relative.empty() && *relative.begin() != ".." && relative != ".";
    if (!under || NeedsUrl(relative.native())) {
        return NeedsUrl(absolute.native()) ? FileUrl(absolute.native()) : absolute.native();
    }
    // A name starting with '#' or a blank would read back as a comment or
    // nothing, one starting like a URL ("file:", "http:") as that URL.
    const std::string& line = relative.native();
    if (line.front() == '#' || line.front() == ' ' || line.front() == '\t' || StartsLikeUrl(line)) return "./" + line;
    return line;
}

std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

std::optional<Playlist> ReadPlaylistText(std::string_view text, const fs::path& listPath,
                                         PlaylistDiagnosticsSink& diagnostics, const PlaylistLimits& limits)
{
    if (text.size() > limits.maxFileBytes) {
        diagnostics.Report({PlaylistFault::TooLarge, 0});
        return std::nullopt;
    }
    std::string storage;
    text = Decoded(text, storage);
    if (IsPlsText(text)) return ReadPlsText(text, listPath, diagnostics, limits);
    return ReadM3uText(text, listPath, diagnostics, limits);
}

std::optional<Playlist> LoadPlaylistFile(const fs::path& listPath, PlaylistDiagnosticsSink& diagnostics,
                                         const PlaylistLimits& limits)
{
    File file = File::OpenForReading(listPath);
    if (file.Length() > limits.maxFileBytes) {
        diagnostics.Report({PlaylistFault::TooLarge, 0});
        return std::nullopt;
    }
    // Read in steps, so that a file growing while it is read is still bounded.
    std::string text;
    constexpr std::size_t kStep = 64 * 1024;
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + kStep);
        const std::size_t got = file.Read(text.data() + had, kStep);
        text.resize(had + got);
        if (text.size() > limits.maxFileBytes) {
            diagnostics.Report({PlaylistFault::TooLarge, 0});
            return std::nullopt;
        }
        if (got < kStep) break;
    }
    return ReadPlaylistText(text, listPath, diagnostics, limits);
}

std::string WritePlaylistText(const Playlist& list, const fs::path& listPath)
{
    const fs::path folder = AbsoluteNormal(listPath).parent_path();
    std::string text(kHeader);
    text += '\n';
    for (const PlaylistEntry& entry : list.Entries()) {
        if (entry.title || entry.length) {
            text += kInfoTag;
            text += entry.length ? std::to_string(entry.length->count()) : "-1";
            text += ',';
            if (entry.title) text += OneLine(*entry.title);
            text += '\n';
        }
        text += PathLine(entry.path, folder);
        text += '\n';
    }
    return text;
}

void SavePlaylistFile(const Playlist& list, const fs::path& listPath, TemporaryFileWatch* watch)
{
    const std::string text = WritePlaylistText(list, listPath);
    AtomicFileWriter writer(listPath, watch);
    writer.Temporary().Write(text.data(), text.size());
    writer.Commit();
}

}  // namespace tamsel
