/*
 * Loads every playlist file in a folder of lists from two other playlist libraries and compares
 * each one with the case stored under its file name. For each file it checks the number of
 * entries, the first few entries (path, title and length) and the exact faults reported while
 * reading. The folder sits under TAMSEL_REALWORLD, and the test skips when that folder is absent.
 * Files that do not look like playlists are passed over. A playlist file with no case in the table
 * fails the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "playlist/m3u_file.h"
#include "playlist/song_folder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test lists of two playlist libraries lie beside the repository where
// CI puts them; a plain clone has none.
const fs::path kFolder = fs::path(TAMSEL_REALWORLD) / "playlists";

// One entry as the loader must give it. The path is joined onto kFolder and normalized at the
// comparison, so an absolute path replaces the folder. A title or length left as nullopt means the
// entry must have none.
struct Expected {
    std::string path;  // relative to the lists' folder unless absolute
    std::optional<std::string> title = std::nullopt;
    std::optional<std::chrono::seconds> length = std::nullopt;
};

// count is compared with the size of the whole list, but only the entries in `first` are checked
// one by one. For example, the HLS list must hold 56 entries, and only two are checked. An empty
// `faults` means no diagnostic at all may be reported.
struct ListCase {
    std::size_t count;             // entries read
    std::vector<Expected> first;   // the first of them
    std::vector<PlaylistDiagnostic> faults = {};
};

// On POSIX a path with a drive letter is not absolute, so these expected entries end up under
// kFolder once joined at the comparison.
const std::string kBocelli = "D:/Muzyka/Andrea Bocelli/";
const std::string kHls = "stream1_256k_1_061532839410_00147483_v3.aac";

// What each library's own tests expect of its lists, as this player takes
// them: streams (http://) are left out, Windows and VLC paths are read as
// their writers meant them (they are missing here, and stay in the list).
const std::map<std::string, ListCase> kCases{
    {"mopidy__comment-ext.m3u", {1, {{"song1.mp3", "Song #1"}}}},
    {"mopidy__comment.m3u", {1, {{"song1.mp3"}}}},
    {"mopidy__empty-ext.m3u", {0, {}}},
    {"mopidy__empty.m3u", {0, {}}},
    {"mopidy__encoding-ext.m3u", {1, {{"\xC3\xA6\xC3\xB8\xC3\xA5.mp3", "\xC3\xA6\xC3\xB8\xC3\xA5"}}}},
    {"mopidy__encoding.m3u", {1, {{"\xC3\xA6\xC3\xB8\xC3\xA5.mp3"}}}},
    {"mopidy__one-ext.m3u", {1, {{"song1.mp3", "Song #1"}}}},
    {"mopidy__one.m3u", {1, {{"song1.mp3"}}}},
    {"mopidy__scanner_playlist.m3u", {0, {}, {{PlaylistFault::NotALocalFile, 1}}}},
    {"mopidy__symlink.m3u", {1, {{"one.m3u"}}}},
    {"mopidy__symlink_no.m3u", {1, {{"../file/test_browse.py"}}}},
    {"mopidy__two-ext.m3u", {2, {{"song1.mp3", "Song #1"}, {"song2.mp3", "Song #2", 60s}}}},
    {"playlistsnet__LatinEncoding.m3u",
     {1,
      {{"M:/R\xC3\xB6yksopp feat. Susanne Sundf\xC3\xB8r - Running To The Sea.mp3",
        "R\xC3\xB6yksopp feat. Susanne Sundf\xC3\xB8r - Running To The Sea", 300s}}}},
    {"playlistsnet__Playlist.pls",
     {1,
      {{"/home/uzytkownik/muzyka-1.mp3", "Myslovitz - Sprzedawcy Marze\xC5\x84", 5720s}},
      {{PlaylistFault::NotALocalFile, 3}, {PlaylistFault::NotALocalFile, 5}}}},
    {"playlistsnet__Playlist2.pls",
     {2,
      {{"/home/uzytkownik/muzyka-1.mp3", "Myslovitz - Sprzedawcy Marze\xC5\x84", 5720s},
       {"Weird Al - This Is The Life.mp3", "Weird Al Yankovic - This is the Life"}},
      {{PlaylistFault::NotALocalFile, 3}, {PlaylistFault::NotALocalFile, 5}}}},
    {"playlistsnet__PlaylistExt.m3u",
     {3,
      {{kBocelli + "04 Chiara.mp3", "Andrea Bocelli - Chiara", 254s},
       {kBocelli + "01 Con Te Partiro.mp3", "Andrea Bocelli - Con Te Partiro"},
       {kBocelli + "04 E Chiove.mp3", "Andrea Bocelli - E Chiove"}}}},
    {"playlistsnet__PlaylistExtHls.m3u",
     {56, {{kHls, std::nullopt, 10s}, {"stream1_256k_1_061532849162_00147484_v3.aac", std::nullopt, 10s}}}},
    {"playlistsnet__PlaylistExtHlsMaster.m3u", {4, {{"HLS_9506_256k_v3/9506_256k_large_v3.m3u8"}}}},
    {"playlistsnet__PlaylistNotExt.m3u",
     {3, {{kBocelli + "04 Chiara.mp3"}, {kBocelli + "01 Con Te Partiro.mp3"}, {kBocelli + "04 E Chiove.mp3"}}}},
    {"playlistsnet__PlaylistVLC.m3u",
     {1,
      {{"Aimer/\xE6\x98\xA5\xE3\x81\xAF\xE3\x82\x86\xE3\x81\x8F - marie/01 - \xE6\x98\xA5\xE3\x81\xAF\xE3\x82\x86\xE3\x81\x8F.flac",
        "Aimer - \xE6\x98\xA5\xE3\x81\xAF\xE3\x82\x86\xE3\x81\x8F", 304s}}}},
};

// Walks the folder and checks each playlist against its case.
TEST(OtherPlayersListsTest, GiveWhatTheirOwnLibrariesExpect)
{
    // A plain clone has no such folder, so the test is skipped rather than failed.
    if (!fs::is_directory(kFolder)) GTEST_SKIP() << "no lists of other players at " << kFolder << " (they lie beside the repository in CI)";
    for (const auto& file : fs::directory_iterator(kFolder)) {
        if (!IsPlaylistFileName(file.path())) continue;
        const std::string name = file.path().filename().string();
        SCOPED_TRACE(name);
        const auto known = kCases.find(name);
        // ASSERT returns from the whole test, so one unknown list stops the checks of every file
        // after it.
        ASSERT_NE(known, kCases.end()) << "a list with nothing expected of it";
        const ListCase& c = known->second;
        CollectingPlaylistDiagnostics faults;
        const auto list = LoadPlaylistFile(file.path(), faults);
        ASSERT_TRUE(list);
        // Asserted before the entry loop, so Entries()[i] stays in range as long as each case's
        // `first` is no longer than its count.
        ASSERT_EQ(list->Size(), c.count);
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            const Expected& expected = c.first[i];
            // The loader is expected to resolve relative entries against the list's folder and to
            // normalize them. For example, "../file/test_browse.py" becomes the file folder beside
            // kFolder's own folder.
            EXPECT_EQ(list->Entries()[i], (PlaylistEntry{(kFolder / expected.path).lexically_normal(), expected.title, expected.length}))
                << "entry " << i;
        }
        // Vector equality, so both the order and the number of the reports must match.
        EXPECT_EQ(faults.Reports(), c.faults);
    }
}

}  // namespace
}  // namespace tamsel
