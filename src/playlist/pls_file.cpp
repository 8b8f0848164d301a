/*
 * Reads PLS lists. IsPlsText looks only at the first line that is not blank. ReadPlsText walks
 * every line once and keeps the FileN, TitleN and LengthN values in a map keyed by N. Only after
 * that does it turn each item's file into an entry through EntryPaths, so entries come in
 * ascending N whatever the order of the lines. ListLines supplies the lines and their numbers, and
 * EntryPaths uses those numbers for its NUL checks and for what it reports while resolving.
 */
#include "playlist/pls_file.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <string>

#include "playlist/list_lines.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

// Strips spaces and tabs, and no other whitespace, from both ends; a line of only those gives an
// empty view.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only `text` is folded to lower case, so `start` must be given in lower case: "FILE3" starts with
// "file".
bool StartsWithIgnoringCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != start[i]) return false;
    }
    return true;
}

// What the lines say of entry N.
struct PlsItem {
    // Points into the list text and is not a copy of it.
    std::optional<std::string_view> file;
    // The line of the FileN that was kept, so that what Resolve reports names the right line.
    std::size_t fileLine = 0;
    std::optional<std::string> title;
    std::optional<std::chrono::seconds> length;
};

}  // namespace

bool IsPlsText(std::string_view text)
{
    ListLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (IsBlank(line)) continue;
        const std::string_view trimmed = Trimmed(line);
        // The size test refuses anything after the bracket: " [Playlist] " passes, but
        // "[playlist]x", 11 characters once trimmed, does not.
        return trimmed.size() == 10 && StartsWithIgnoringCase(trimmed, "[playlist]");
    }
    return false;
}

std::optional<Playlist> ReadPlsText(std::string_view text, const fs::path& listPath, PlaylistDiagnosticsSink& diagnostics,
                                    const PlaylistLimits& limits)
{
    EntryPaths paths(listPath, diagnostics);
    std::map<std::uint64_t, PlsItem> items;
    ListLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (IsBlank(line) || paths.HoldsNul(line, lines.Number())) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = line.substr(equals + 1);
        std::size_t nameLength = 0;
        for (const std::string_view name : {"file", "title", "length"}) {
            if (StartsWithIgnoringCase(key, name)) nameLength = name.size();
        }
        std::uint64_t number = 0;
        // Parses the digits after the name. A key with no digits, with anything after them, or
        // with a number too large for 64 bits fails here. "File01" and "File1" both give 1 and so
        // share one item.
        const auto [end, error] = std::from_chars(key.data() + nameLength, key.data() + key.size(), number);
        if (nameLength == 0 || error != std::errc() || end != key.data() + key.size()) continue;  // NumberOfEntries, Version, ...
        // Checked before the map is touched, so an empty value neither makes an item nor counts
        // toward the limit.
        if (Trimmed(value).empty()) continue;
        PlsItem& item = items[number];
        if (items.size() > limits.maxEntries) {
            diagnostics.Report({PlaylistFault::TooManySongs, 0});
            return std::nullopt;
        }
        // The first FileN for a number is kept and later ones are dropped, while a later TitleN or
        // LengthN replaces an earlier one.
        if (nameLength == 4 && !item.file) {
            item.file = Trimmed(value);
            item.fileLine = lines.Number();
        } else if (nameLength == 5) {
            item.title = TitleText(Trimmed(value));
        } else if (nameLength == 6) {
            // The value goes to LengthText untrimmed.
            item.length = LengthText(value);
        }
    }
    Playlist playlist;
    // The map yields ascending N, so File2 comes before File10, and gaps in the numbering are
    // simply passed over.
    for (const auto& [number, item] : items) {
        // A number that had only a title or length gives no entry.
        if (!item.file) continue;
        // Files that Resolve gives nothing for are left out, and the rest of the list goes on.
        if (std::optional<fs::path> song = paths.Resolve(*item.file, item.fileLine))
            playlist.Add({std::move(*song), item.title, item.length});
    }
    // A list that holds no usable file still comes back, empty, rather than as nothing.
    return playlist;
}

}  // namespace tamsel
