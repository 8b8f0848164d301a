#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsel {

// What went wrong with a list or one of its lines.
enum class PlaylistFault : std::uint8_t {
    TooLarge,        // the list file is larger than a list may be; nothing was read
    NamesItself,     // a line names the list's own file; left out
    Folder,          // a line names a folder; left out
    NotARegularFile, // a line names a FIFO, device or socket; left out
    NotALocalFile,   // a line is a URL other than file://, or names another machine's file; left out
    TooManySongs,    // the list (or folder) holds more songs than a list may; nothing was read
    NulInLine,       // a line holds a NUL byte, which no file name or title does; left out
};
inline constexpr std::size_t kPlaylistFaultCount = static_cast<std::size_t>(PlaylistFault::NulInLine) + 1;

struct PlaylistDiagnostic {
    PlaylistFault fault;
    std::size_t line;  // 1-based line of the list file; 0 for the whole list
    friend bool operator==(const PlaylistDiagnostic&, const PlaylistDiagnostic&) = default;
};

class PlaylistDiagnosticsSink {
public:
    virtual ~PlaylistDiagnosticsSink() = default;
    virtual void Report(const PlaylistDiagnostic& diagnostic) = 0;
};

class CollectingPlaylistDiagnostics final : public PlaylistDiagnosticsSink {
public:
    void Report(const PlaylistDiagnostic& diagnostic) override { m_Reports.push_back(diagnostic); }
    [[nodiscard]] const std::vector<PlaylistDiagnostic>& Reports() const noexcept { return m_Reports; }

private:
    std::vector<PlaylistDiagnostic> m_Reports;
};

// How much a list may hold: far more than anyone plays, little enough to hold
// in memory whatever the file says.
struct PlaylistLimits {
    std::uint64_t maxFileBytes = std::uint64_t{64} << 20;
    std::size_t maxEntries = 200'000;
};

}  // namespace tamsel
