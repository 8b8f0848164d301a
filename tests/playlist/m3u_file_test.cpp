#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/file.h"
#include "playlist/m3u_file.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// m_Folder and m_List are initialised from m_Temp, which works only because m_Temp is declared
// before them; members are built in declaration order.
class M3uFileTest : public ::testing::Test {
protected:
    test::TempFolder m_Temp;
    const fs::path m_Folder = m_Temp.Path();
    const fs::path m_List = m_Folder / "list.m3u8";

    // Writes the bytes exactly, with no newline translation. The temporary stream closes at the
    // end of the statement, so the file is complete before the next line runs.
    void Write(const fs::path& path, std::string_view bytes) const
    {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Binary read, so CR bytes and bytes that are not UTF-8 come back as stored.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Each report pairs a fault with a one-based line number, or 0 for a fault with the whole
    // list.
    CollectingPlaylistDiagnostics m_Faults;
};

TEST_F(M3uFileTest, ReadsEntriesTitlesAndLengths)
{
    fs::create_directory(m_Folder / "sub");
    Write(m_Folder / "sub" / "b.mid", "");
    // A BOM, CRLF line ends, comments and blank lines.
    const std::string text = "\xEF\xBB\xBF#EXTM3U\r\n"
                             "#EXTINF:125,First Song \xE6\x9B\xB2\r\n"
                             "a.mid\r\n"
                             "\r\n"
                             "# a comment\r\n"
                             "sub/b.mid\r\n"
                             "#EXTINF:-1,No Length\n"
                             "/elsewhere/c.mid\n"
                             "#EXTINF:61.6,\n"
                             "../up/d.rmi\n"
                             "file:///tmp/with%20space.mid\n"
                             "file://localhost/tmp/e.mid\n"
                             "#EXTINF:bad,Bad Length\n"
                             "f.mid";
    const auto list = ReadPlaylistText(text, m_List, m_Faults);
    ASSERT_TRUE(list);
    // Relative lines resolve against the list's folder, keeping .. as the parent. File URLs are
    // percent-decoded, and localhost counts as this machine. An EXTINF length is rounded to whole
    // seconds, so 61.6 gives 62 s. A length of -1, or one that is not a number, gives no length,
    // and an empty title gives no title. The last line needs no line end.
    const std::vector<PlaylistEntry> expected{
        {m_Folder / "a.mid", "First Song \xE6\x9B\xB2", 125s},
        {m_Folder / "sub" / "b.mid", std::nullopt, std::nullopt},
        {"/elsewhere/c.mid", "No Length", std::nullopt},
        {m_Folder.parent_path() / "up" / "d.rmi", std::nullopt, 62s},
        {"/tmp/with space.mid", std::nullopt, std::nullopt},
        {"/tmp/e.mid", std::nullopt, std::nullopt},
        {m_Folder / "f.mid", "Bad Length", std::nullopt},
    };
    EXPECT_EQ(list->Entries(), expected);
    // Comments, blank lines and an unreadable length are not faults.
    EXPECT_TRUE(m_Faults.Reports().empty());
}

// A lone CR once stayed inside a title, which then came back from a save
// with a space in its place.
TEST_F(M3uFileTest, LoneCarriageReturnEndsALine)
{
    // The CR after "One" ends the title line, and the two CRs after one.mid end its line and then
    // an empty one, so two.mid gets no title.
    const auto list = ReadPlaylistText("#EXTINF:5,One\rone.mid\r\rtwo.mid\r\n", m_List, m_Faults);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Entries(), (std::vector<PlaylistEntry>{{m_Folder / "one.mid", "One", 5s},
                                                           {m_Folder / "two.mid", std::nullopt, std::nullopt}}));
    // The round trip shows the title comes back without a carriage return or a space in it.
    const auto back = ReadPlaylistText(WritePlaylistText(*list, m_List), m_List, m_Faults);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Entries(), list->Entries());
}

// Lines that cannot be songs are left out and named by line; the songs
// around them stay, a missing song among them.
TEST_F(M3uFileTest, LeavesOutTheListItselfFoldersFifosAndUrls)
{
    fs::create_directory(m_Folder / "folder.mid");
    ASSERT_EQ(::mkfifo((m_Folder / "pipe.mid").c_str(), 0600), 0);
    fs::create_symlink(m_List, m_Folder / "alias.m3u8");
    const std::string text = "#EXTM3U\n"
                             "list.m3u8\n"          // 2
                             "./sub/../list.m3u8\n" // 3
                             "alias.m3u8\n"         // 4
                             "folder.mid\n"         // 5
                             "#EXTINF:10,Pipe\n"
                             "pipe.mid\n"           // 7
                             "http://example.com/x.mid\n"  // 8
                             "file://otherhost/x.mid\n"    // 9
                             "missing.mid\n";
    // Written to disk because LoadPlaylistFile reads from the path, while ReadPlaylistText takes
    // the text directly.
    Write(m_List, text);
    const auto list = LoadPlaylistFile(m_List, m_Faults);
    ASSERT_TRUE(list);
    // A missing file is not a fault and keeps its entry. The EXTINF title before pipe.mid is
    // dropped together with that line.
    EXPECT_EQ(list->Entries(), (std::vector<PlaylistEntry>{{m_Folder / "missing.mid", std::nullopt, std::nullopt}}));
    EXPECT_EQ(m_Faults.Reports(),
              (std::vector<PlaylistDiagnostic>{{PlaylistFault::NamesItself, 2},
                                               {PlaylistFault::NamesItself, 3},
                                               {PlaylistFault::NamesItself, 4},
                                               {PlaylistFault::Folder, 5},
                                               {PlaylistFault::NotARegularFile, 7},
                                               {PlaylistFault::NotALocalFile, 8},
                                               {PlaylistFault::NotALocalFile, 9}}));
}

TEST_F(M3uFileTest, WritesRelativeUnderTheFolderAndAbsoluteElsewhere)
{
    Playlist list;
    list.Add({m_Folder / "a.mid", "Title, with comma", 200s});
    list.Add({m_Folder / "deep" / "b.mid", std::nullopt, 3s});
    list.Add({"/elsewhere/c.mid", "Two\nlines", std::nullopt});
    list.Add({m_Folder.parent_path() / "beside" / "d.mid", std::nullopt, std::nullopt});
    // Paths under the list's folder are written relative, and others are written absolute,
    // including a sibling folder. A newline in a title becomes a space, and a missing title leaves
    // nothing after the comma. A missing length is written as -1, and an entry with neither gets
    // no EXTINF line.
    EXPECT_EQ(WritePlaylistText(list, m_List), "#EXTM3U\n"
                                               "#EXTINF:200,Title, with comma\n"
                                               "a.mid\n"
                                               "#EXTINF:3,\n"
                                               "deep/b.mid\n"
                                               "#EXTINF:-1,Two lines\n"
                                               "/elsewhere/c.mid\n" +
                                                   (m_Folder.parent_path() / "beside" / "d.mid").string() + "\n");
}

// Names that would read back as something else: a comment, a blank line, or two lines.
TEST_F(M3uFileTest, AwkwardNamesComeBackAsTheyWent)
{
    Playlist list;
    // A name that is not UTF-8 would read back as Latin-1 (found by the list fuzzer).
    for (const char* name : {"#hash.mid", " lead.mid", "50%.mid", "line\nbreak.mid", "cr\r.mid", "ü 曲.mid", "file:/x.mid",
                             "latin\xE9\x96.mid"}) {
        // Each of these sits in the list's folder, so it is written relative and must survive
        // being read back as a relative line.
        list.Add({m_Folder / name, std::nullopt, std::nullopt});
    }
    list.Add({"/outside/new\nline.mid", "t", 1s});
    list.Add({"/outside/\xD2\x92\x96\x9F.mid", std::nullopt, std::nullopt});
    // Missing, so a backslash would read as a folder and "%41" as "A".
    list.Add({"/outside/back\\slash.mid", std::nullopt, std::nullopt});
    list.Add({"/outside/%41.mid", std::nullopt, std::nullopt});
    // Saved and loaded through a real file, so the reader sees the encoding chosen on write. The
    // entries must compare equal, and no line may be reported.
    SavePlaylistFile(list, m_List);
    const auto read = LoadPlaylistFile(m_List, m_Faults);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Entries(), list.Entries());
    EXPECT_TRUE(m_Faults.Reports().empty());
}

TEST_F(M3uFileTest, ListsPastTheLimitAreRefusedWhole)
{
    std::string text = "#EXTM3U\n";
    // Each song takes two lines, and the default limits must accept all of them.
    for (int i = 0; i < 100'000; ++i) text += "#EXTINF:1,t\nsong" + std::to_string(i) + ".mid\n";
    const auto big = ReadPlaylistText(text, m_List, m_Faults);
    ASSERT_TRUE(big) << "a list of 100,000 songs is read";
    EXPECT_EQ(big->Size(), 100'000u);

    // Three songs pass under maxEntries = 3 and a fourth refuses the list. 201 bytes of
    // comment-only text is refused by maxFileBytes = 200 even though it names no song.
    const PlaylistLimits small{.maxFileBytes = 200, .maxEntries = 3};
    EXPECT_TRUE(ReadPlaylistText("a.mid\nb.mid\nc.mid\n", m_List, m_Faults, small));
    // A refused list yields no result at all, not the entries up to the limit.
    EXPECT_FALSE(ReadPlaylistText("a.mid\nb.mid\nc.mid\nd.mid\n", m_List, m_Faults, small));
    EXPECT_FALSE(ReadPlaylistText(std::string(201, '#'), m_List, m_Faults, small));
    EXPECT_EQ(m_Faults.Reports(), (std::vector<PlaylistDiagnostic>{{PlaylistFault::TooManySongs, 0}, {PlaylistFault::TooLarge, 0}}));
}

// A 1 GB file is refused by its size, before anything is read.
TEST_F(M3uFileTest, HugeFileIsRefusedByItsSize)
{
    Write(m_List, "a.mid\n");
    // The first line stays a valid song name, so only the size of 2^30 bytes decides the refusal.
    fs::resize_file(m_List, std::uintmax_t{1} << 30);
    EXPECT_FALSE(LoadPlaylistFile(m_List, m_Faults));
    EXPECT_EQ(m_Faults.Reports(), (std::vector<PlaylistDiagnostic>{{PlaylistFault::TooLarge, 0}}));
}

// Lists as other systems write them: Windows paths, UTF-16, Latin-1,
// VLC's percent-encoding, PLS; and the lines that cannot be a song.
TEST_F(M3uFileTest, ReadsListsOfOtherSystemsAndNamesEachFault)
{
    // path is joined to the case's folder with operator/, and an absolute path replaces the folder
    // entirely, as with /tmp/x.mid.
    struct Expected {
        std::string path;  // under the case's folder unless absolute
        std::optional<std::string> title = std::nullopt;
        std::optional<std::chrono::seconds> length = std::nullopt;
    };
    // files are created in the case's folder before parsing; faults defaults to none expected.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> files;  // made beside the list first
        std::vector<Expected> entries;
        std::vector<PlaylistDiagnostic> faults = {};
    };
    // Prefixes a byte order mark and writes each code unit as two bytes: unit 0x0041 becomes 00 41
    // big-endian and 41 00 little-endian.
    const auto utf16 = [](std::u16string_view text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    using namespace std::string_literals;
    // The cases show the following. Backslashes act as folder separators unless a file with that
    // literal name exists. Text that is not UTF-8 is converted from Latin-1 unless the raw name
    // exists on disk. %20 decodes but a % without two hex digits stays. A NUL, literal or encoded
    // as %00, drops its line. UNC and foreign-host paths are reported. PLS entries follow their
    // numbers, and a title with no file is ignored. The s suffix keeps the NUL case's embedded
    // NULs in the string.
    const std::vector<Case> cases{
        {"backslashes are folders",
         ".\\b.mid\nsub\\c.mid\nsub\\missing.mid\n",
         {"b.mid", "sub/c.mid"},
         {{"b.mid"}, {"sub/c.mid"}, {"sub/missing.mid"}},
         {}},
        {"a name with a backslash in it is that file", "a\\b.mid\n", {"a\\b.mid"}, {{"a\\b.mid"}}, {}},
        {"UTF-16 LE", utf16(u"#EXTM3U\r\n#EXTINF:5,\u66F2\r\nb.mid\r\n", false), {}, {{"b.mid", "\xE6\x9B\xB2", 5s}}, {}},
        {"UTF-16 BE", utf16(u"#EXTINF:5,\u66F2\nb.mid\n", true), {}, {{"b.mid", "\xE6\x9B\xB2", 5s}}, {}},
        {"Latin-1 titles and names", "#EXTINF:-1,\xE6\xF8\xE5\n\xE6\xF8\xE5.mid\n", {}, {{"\xC3\xA6\xC3\xB8\xC3\xA5.mid", "\xC3\xA6\xC3\xB8\xC3\xA5"}}, {}},
        {"a Latin-1 name on disk is that file", "\xE6.mid\n", {"\xE6.mid"}, {{"\xE6.mid"}}, {}},
        {"percent-encoded relative names", "a%20b.mid\n100%.mid\n", {}, {{"a b.mid"}, {"100%.mid"}}, {}},
        {"NUL inside a line",
         "a\0.mid\n#EXTINF:1,x\0y\nb.mid\nfile:///c%00.mid\nd.m%00id\n"s,
         {},
         {{"b.mid"}},
         {{PlaylistFault::NulInLine, 1}, {PlaylistFault::NulInLine, 2}, {PlaylistFault::NulInLine, 4}, {PlaylistFault::NulInLine, 5}}},
        {"file URLs of this machine and of others",
         "file://otherhost/x.mid\nFILE:///tmp/x.mid\nfile:/tmp/y.mid\nfile://LOCALHOST/tmp/z.mid\n\\\\server\\share\\x.mid\n",
         {},
         {{"/tmp/x.mid"}, {"/tmp/y.mid"}, {"/tmp/z.mid"}},
         {{PlaylistFault::NotALocalFile, 1}, {PlaylistFault::NotALocalFile, 5}}},
        {"PLS in the order of its numbers",
         "\xEF\xBB\xBF[Playlist]\r\nFile2=b.mid\r\nTitle2=B\r\nFile1=a.mid\r\nLength1=3\r\nFile3=http://x/\r\n"
         "Title4=no file\r\nNumberOfEntries=3\r\nVersion=2\r\n",
         {},
         {{"a.mid", std::nullopt, 3s}, {"b.mid", "B"}},
         {{PlaylistFault::NotALocalFile, 6}}},
    };
    // Each case gets its own subfolder and collector, so files made for one case cannot satisfy
    // another's lookups and faults are compared per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_Folder / c.name;
        fs::create_directories(folder);
        for (const std::string& file : c.files) {
            // Parent folders are made first for names such as sub/c.mid.
            fs::create_directories((folder / file).parent_path());
            Write(folder / file, "");
        }
        CollectingPlaylistDiagnostics faults;
        // The list file itself is never created here. Lines resolve against its folder.
        const auto list = ReadPlaylistText(c.text, folder / "list.m3u", faults);
        ASSERT_TRUE(list);
        std::vector<PlaylistEntry> expected;
        // On this platform a backslash is an ordinary path character, so a\b.mid names a single
        // file.
        for (const Expected& entry : c.entries) expected.push_back({folder / entry.path, entry.title, entry.length});
        EXPECT_EQ(list->Entries(), expected);
        EXPECT_EQ(faults.Reports(), c.faults);
    }
}

TEST_F(M3uFileTest, UnreadableListThrows)
{
    // A missing path, a folder and a FIFO each throw FileError, whereas bad lines inside a
    // readable list are reported through the collector instead.
    EXPECT_THROW((void)LoadPlaylistFile(m_Folder / "none.m3u", m_Faults), FileError);
    EXPECT_THROW((void)LoadPlaylistFile(m_Folder, m_Faults), FileError);
    ASSERT_EQ(::mkfifo((m_Folder / "pipe.m3u").c_str(), 0600), 0);
    EXPECT_THROW((void)LoadPlaylistFile(m_Folder / "pipe.m3u", m_Faults), FileError);
}

}  // namespace
}  // namespace tamsel
