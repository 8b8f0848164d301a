/*
 * Expands the arguments of play into one Playlist, keeping argument order. A plain song argument
 * is added as an absolute, normalised path without being opened. A folder or list argument is read
 * through PlaylistFromFolder or LoadPlaylistFile with a PrintedFaults sink, which prints every
 * reported fault to stderr and sets the caller's faulty flag. An unreadable folder or list is
 * skipped with a message, and its songs are appended in the order the loader gives them.
 */
#include "cli/play_list.h"

#include <cstdio>
#include <filesystem>

#include "cli/shown_name.h"
#include "io/file.h"
#include "playlist/m3u_file.h"
#include "playlist/song_folder.h"

namespace tamsel::cli {

namespace {

namespace fs = std::filesystem;

// The trailing return covers a value outside the listed enumerators, which a switch over an enum
// class does not rule out.
const char* FaultText(PlaylistFault fault)
{
    switch (fault) {
    case PlaylistFault::TooLarge: return "it is too large for a list; nothing of it is played";
    case PlaylistFault::TooManySongs: return "it holds more songs than a list may; nothing of it is played";
    case PlaylistFault::NulInLine: return "the line holds a NUL byte; left out";
    case PlaylistFault::NamesItself: return "the list names itself; left out";
    case PlaylistFault::Folder: return "a folder, not a song; left out";
    case PlaylistFault::NotARegularFile: return "a FIFO, device or socket, not a song; left out";
    case PlaylistFault::NotALocalFile: return "not a local file; left out";
    }
    return "cannot be played; left out";
}

// Says what was wrong with a list or folder, line by line.
class PrintedFaults final : public PlaylistDiagnosticsSink {
public:
    // Keeps a reference to the caller's flag, so the sink must not outlive it; the name is made
    // printable once here for all reports.
    PrintedFaults(const fs::path& source, bool& faulty) : m_Source(ShownName(source)), m_Faulty(faulty) {}
    void Report(const PlaylistDiagnostic& diagnostic) override
    {
        m_Faulty = true;
        if (diagnostic.line > 0)
            std::fprintf(stderr, "tamsel-cli: %s, line %zu: %s\n", m_Source.c_str(), diagnostic.line, FaultText(diagnostic.fault));
        else
            std::fprintf(stderr, "tamsel-cli: %s: %s\n", m_Source.c_str(), FaultText(diagnostic.fault));
    }

private:
    std::string m_Source;
    bool& m_Faulty;
};

}  // namespace

bool NamesSeveralSongs(const std::string& argument)
{
    std::error_code error;
    // The error code keeps a path that cannot be examined from throwing; such a path counts as no
    // folder, and then only its name decides.
    return fs::is_directory(argument, error) || IsPlaylistFileName(argument);
}

Playlist PlaylistFromArguments(std::span<const std::string> arguments, bool& faulty)
{
    Playlist list;
    for (const std::string& argument : arguments) {
        const fs::path path(argument);
        if (!NamesSeveralSongs(argument)) {
            // Taken without opening it; a missing or unreadable song shows only when its turn
            // comes.
            list.Add({fs::absolute(path).lexically_normal(), std::nullopt, std::nullopt});
            continue;
        }
        PrintedFaults faults(path, faulty);
        std::optional<Playlist> part;
        try {
            std::error_code error;
            // The same folder test as in NamesSeveralSongs picks which loader reads the argument;
            // anything else here is a list file by its name.
            part = fs::is_directory(path, error) ? PlaylistFromFolder(path, faults) : LoadPlaylistFile(path, faults);
        } catch (const FileError& error) {
            // A folder or list that cannot be read at all is skipped, yet still marks the whole
            // run as faulty.
            faulty = true;
            std::fprintf(stderr, "tamsel-cli: %s; passed over\n", ShownError(error).c_str());
            continue;
        }
        if (!part) continue;
        // An empty folder or list is only noted on stderr; this alone does not set faulty.
        if (part->Empty()) std::fprintf(stderr, "tamsel-cli: %s holds no song\n", ShownName(path).c_str());
        for (const PlaylistEntry& entry : part->Entries()) list.Add(entry);
    }
    return list;
}

}  // namespace tamsel::cli
