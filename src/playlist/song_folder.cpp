/*
 * Tells song files and list files apart by their extension, and builds lists either from a folder
 * or from files given one by one. Extensions are compared with only ASCII letters folded. A
 * folder's song names are sorted in a total, case-blind order before they become entries. Reading
 * the folder goes through error-code calls, so any failure turns into a FileError naming the
 * folder, while too many songs is reported to the sink instead.
 */
#include "playlist/song_folder.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "io/file.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

// Only A to Z change; the bytes of multi-byte UTF-8 pass through as they are.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// Case-blind first; names equal but for case then by their bytes, so the order is total.
bool NameBefore(const std::string& a, const std::string& b)
{
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whatever the sign of char.
    const auto byLower = [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    };
    // "a.mid" comes before "B.mid" here. For "B.mid" and "b.mid" neither call decides, so the byte
    // compare puts "B.mid" (0x42) first. This strict order is what std::sort needs.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byLower)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byLower)) return false;
    return a < b;
}

[[noreturn]] void ThrowFolderError(const fs::path& folder, const std::error_code& error)
{
    // The error code's value is carried into the FileError as its error number.
    throw FileError(FileOperation::Open, folder, error.value());
}

}  // namespace

bool IsPlaylistFileName(const fs::path& path)
{
    static constexpr std::array<std::string_view, 3> kExtensions{".m3u", ".m3u8", ".pls"};
    const std::string extension = path.extension().string();
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](std::string_view known) { return EqualsIgnoringCase(extension, known); });
}

bool IsSongFileName(const fs::path& path)
{
    static constexpr std::array<std::string_view, 4> kExtensions{".mid", ".midi", ".rmi", ".pmr"};
    // extension() is the last dot and what follows it, so "x.tar.mid" gives ".mid"; a name that
    // only starts with a dot, such as ".mid", has no extension and is no song.
    const std::string extension = path.extension().string();
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](std::string_view known) { return EqualsIgnoringCase(extension, known); });
}

std::optional<Playlist> PlaylistFromFolder(const fs::path& folder, PlaylistDiagnosticsSink& diagnostics,
                                           const PlaylistLimits& limits)
{
    // Absolute and normalized, so every entry's path is absolute; links are not resolved.
    const fs::path base = fs::absolute(folder).lexically_normal();
    std::error_code error;
    // The error-code forms are used so that failures become FileError rather than
    // filesystem_error.
    fs::directory_iterator entries(base, error);
    if (error) ThrowFolderError(base, error);
    std::vector<std::string> names;
    // An error from increment is caught at the top of the next pass, or after the loop when it
    // also ended the iteration.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) ThrowFolderError(base, error);
        const fs::directory_entry& entry = *entries;
        // The name is tested first, so only song names cost a status lookup.
        if (!IsSongFileName(entry.path())) continue;
        // Follows links: a link to a song is a song.
        std::error_code ignored;
        // Any error here, such as a link that leads nowhere, counts as not a regular file, and the
        // name is skipped.
        if (!entry.is_regular_file(ignored)) continue;
        // Tested before adding, so exactly maxEntries songs are accepted and one more refuses the
        // folder.
        if (names.size() == limits.maxEntries) {
            diagnostics.Report({PlaylistFault::TooManySongs, 0});
            return std::nullopt;
        }
        // Only the file name is kept; it is joined back onto `base` after sorting.
        names.push_back(entry.path().filename().native());
    }
    if (error) ThrowFolderError(base, error);
    std::sort(names.begin(), names.end(), NameBefore);
    Playlist list;
    for (const std::string& name : names) list.Add({base / name, std::nullopt, std::nullopt});
    return list;
}

Playlist PlaylistFromFiles(std::span<const fs::path> files)
{
    Playlist list;
    // Nothing is checked: missing files, folders and duplicates are all kept, each made absolute
    // against the working directory.
    for (const fs::path& file : files) list.Add({fs::absolute(file).lexically_normal(), std::nullopt, std::nullopt});
    return list;
}

}  // namespace tamsel
