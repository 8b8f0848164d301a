/*
 * Checks PlaylistFromFolder on a temporary folder. It covers which directory entries become songs
 * and in what order, the limit on the number of entries, and the FileError thrown for paths that
 * cannot be listed as folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/file.h"
#include "playlist/song_folder.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// Returns file names only; the full path is checked once, separately.
std::vector<std::string> Names(const Playlist& list)
{
    std::vector<std::string> names;
    for (const PlaylistEntry& entry : list.Entries()) names.push_back(entry.path.filename().string());
    return names;
}

TEST(SongFolder, TakesSongFilesInNameOrderWhateverTheirCase)
{
    test::TempFolder temp;
    // Song extensions match in any case (.mid, .MID, .Midi, .rmi, .pmr). A name that only contains
    // "mid", or ends in another extension, is left out.
    for (const char* name : {"b.mid", "A.MID", "c.Midi", "d.rmi", "E.pmr", "a.mid", "notes.txt", "song.mid.bak", "mid"}) {
        std::ofstream(temp / name);
    }
    // A folder, a FIFO and a link to a folder all carry a song extension, yet none of them is
    // taken. The link to a regular file is taken.
    fs::create_directory(temp / "folder.mid");
    std::ofstream(temp / "folder.mid" / "inner.mid");
    ASSERT_EQ(::mkfifo((temp / "pipe.mid").c_str(), 0600), 0);
    fs::create_symlink(temp / "b.mid", temp / "link.mid");
    fs::create_symlink(temp / "folder.mid", temp / "folderlink.mid");

    CollectingPlaylistDiagnostics faults;
    const auto list = PlaylistFromFolder(temp.Path(), faults);
    ASSERT_TRUE(list);
    // E.pmr sorts between d.rmi and link.mid, so letter case is ignored in the order.
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"A.MID", "a.mid", "b.mid", "c.Midi", "d.rmi", "E.pmr", "link.mid"}));
    EXPECT_EQ(list->Entries().front().path, temp / "A.MID");
    EXPECT_TRUE(faults.Reports().empty());
}

TEST(SongFolder, TooManySongsAreRefusedAndUnreadableFoldersThrow)
{
    test::TempFolder temp;
    for (const char* name : {"1.mid", "2.mid", "3.mid"}) std::ofstream(temp / name);
    CollectingPlaylistDiagnostics faults;
    // Three songs fit a limit of three. At a limit of two nothing is returned, and a single
    // TooManySongs report is given.
    EXPECT_TRUE(PlaylistFromFolder(temp.Path(), faults, {.maxEntries = 3}));
    EXPECT_FALSE(PlaylistFromFolder(temp.Path(), faults, {.maxEntries = 2}));
    EXPECT_EQ(faults.Reports(), (std::vector<PlaylistDiagnostic>{{PlaylistFault::TooManySongs, 0}}));
    EXPECT_THROW((void)PlaylistFromFolder(temp / "missing", faults), FileError);
    EXPECT_THROW((void)PlaylistFromFolder(temp / "1.mid", faults), FileError);
}

}  // namespace
}  // namespace tamsel
