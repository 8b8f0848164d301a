#include "playlist/m3u_file.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "io/atomic_file_writer.h"
#include "io/file.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "#EXTM3U";
constexpr std::string_view kInfoTag = "#EXTINF:";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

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

// "#EXTINF:123,Title": the seconds (-1 or anything unreadable for none), then the title.
void ReadInfo(std::string_view info, PlaylistEntry& entry)
{
    const std::size_t comma = info.find(',');
    std::string_view seconds = info.substr(0, comma);
    seconds = seconds.substr(0, seconds.find_first_of(" \t"));
    double value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (error == std::errc() && end == seconds.data() + seconds.size() && value >= 0 && value < 1e12) {
        entry.length = std::chrono::seconds(std::llround(value));
    }
    if (comma != std::string_view::npos && comma + 1 < info.size()) entry.title = std::string(info.substr(comma + 1));
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

std::optional<FileIdentity> IdentityOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Why a line's file cannot be in the list, if it cannot.
std::optional<PlaylistFault> FaultOf(const fs::path& song, const fs::path& list, const std::optional<FileIdentity>& listId)
{
    if (song == list) return PlaylistFault::NamesItself;
    struct stat info {};
    if (::stat(song.c_str(), &info) != 0) return std::nullopt;  // missing now; may be there when its turn comes
    if (S_ISDIR(info.st_mode)) return PlaylistFault::Folder;
    if (!S_ISREG(info.st_mode)) return PlaylistFault::NotARegularFile;
    if (listId && listId->device == info.st_dev && listId->inode == info.st_ino) return PlaylistFault::NamesItself;
    return std::nullopt;
}

fs::path AbsoluteNormal(const fs::path& path)
{
    return fs::absolute(path).lexically_normal();
}

bool NeedsUrl(std::string_view path)
{
    return path.find_first_of("\r\n") != std::string_view::npos;
}

std::string FileUrl(std::string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url(kFileScheme);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20 || byte == 0x7F) {
            url += '%';
            url += kDigits[byte >> 4];
            url += kDigits[byte & 0x0F];
        } else {
            url += c;
        }
    }
    return url;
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
    // A name starting with '#' or a blank would read back as a comment or nothing.
    const std::string& line = relative.native();
    if (line.front() == '#' || line.front() == ' ' || line.front() == '\t') return "./" + line;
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
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    const fs::path list = AbsoluteNormal(listPath);
    const fs::path folder = list.parent_path();
    const std::optional<FileIdentity> listId = IdentityOf(list);

    Playlist playlist;
    PlaylistEntry pending;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Lines end with LF, CRLF or a lone CR.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.data()[line.size()] == '\r' && text.starts_with('\n')) {
            text.remove_prefix(1);
        }
        ++lineNumber;
        if (IsBlank(line)) continue;
        if (line.starts_with('#')) {
            if (line.starts_with(kInfoTag)) {
                pending = {};
                ReadInfo(line.substr(kInfoTag.size()), pending);
            }
            continue;
        }

        fs::path song;
        if (line.starts_with(kFileScheme)) {
            std::string_view rest = line.substr(kFileScheme.size());
            if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
            if (!rest.starts_with('/')) {
                diagnostics.Report({PlaylistFault::NotALocalFile, lineNumber});
                pending = {};
                continue;
            }
            song = fs::path(PercentDecoded(rest)).lexically_normal();
        } else if (StartsWithUrlScheme(line)) {
            diagnostics.Report({PlaylistFault::NotALocalFile, lineNumber});
            pending = {};
            continue;
        } else {
            song = (folder / fs::path(line)).lexically_normal();
        }
        if (const auto fault = FaultOf(song, list, listId)) {
            diagnostics.Report({*fault, lineNumber});
            pending = {};
            continue;
        }
        if (playlist.Size() == limits.maxEntries) {
            diagnostics.Report({PlaylistFault::TooLarge, 0});
            return std::nullopt;
        }
        pending.path = std::move(song);
        playlist.Add(std::move(pending));
        pending = {};
    }
    return playlist;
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
