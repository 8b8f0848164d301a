#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "playlist/playlist_faults.h"

namespace tamsel {

// The lines of a list's text, which end with LF, CRLF or a lone CR.
class ListLines {
public:
    explicit ListLines(std::string_view text) : m_Text(text) {}
    // The next line and its 1-based number; false at the end.
    bool Next(std::string_view& line);
    [[nodiscard]] std::size_t Number() const noexcept { return m_Number; }

private:
    std::string_view m_Text;
    std::size_t m_Number = 0;
};

[[nodiscard]] bool IsBlank(std::string_view line);

// A title as UTF-8: lines that are not UTF-8 were written in the Windows
// Western code page, as by older players. Empty is no title.
[[nodiscard]] std::optional<std::string> TitleText(std::string_view text);

// Seconds as lists write them ("254", "61.6"); -1 or anything unreadable is no length.
[[nodiscard]] std::optional<std::chrono::seconds> LengthText(std::string_view text);

// Turns a list's lines into the songs they name, as other systems write
// them: relative to the list's folder, with backslashes, percent-encoded,
// in Latin-1 or as file:// URLs. Reports the lines that cannot be a song.
class EntryPaths {
public:
    EntryPaths(const std::filesystem::path& listPath, PlaylistDiagnosticsSink& diagnostics);
    // The song `line` names, or nothing when it is left out (reported).
    std::optional<std::filesystem::path> Resolve(std::string_view line, std::size_t lineNumber);
    // Reports a line holding a NUL byte when it does; such a line is left out.
    bool HoldsNul(std::string_view line, std::size_t lineNumber);

private:
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };
    std::optional<PlaylistFault> FaultOf(const std::filesystem::path& song) const;
    std::optional<std::filesystem::path> Report(PlaylistFault fault, std::size_t lineNumber);

    std::filesystem::path m_List;
    std::filesystem::path m_Folder;
    std::optional<FileIdentity> m_ListId;
    PlaylistDiagnosticsSink& m_Diagnostics;
};

}  // namespace tamsel
