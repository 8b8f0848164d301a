// The window's list of songs without a window: building it, moving in it,
// its modes and loops, the files it remembers, and what its window shows.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logic/playlist_rows.h"
#include "app/logic/recent_files.h"
#include "app/logic/song_loops.h"
#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_commands.h"
#include "app/logic/ui_texts.h"
#include "command_fixture.h"
#include "playlist/m3u_file.h"
#include "settings/settings_store.h"
#include "song_files.h"

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using std::filesystem::path;
using ::testing::ElementsAre;

// A bar (two seconds at 96 ticks a quarter and 120 a minute) of middle C and
// then D, with controller 111 where D starts: the song loops its second second.
std::string LoopPointSong()
{
    const std::string events("\x00\x90\x3C\x64" "\x81\x40\x80\x3C\x00" "\x00\xB0\x6F\x00" "\x00\x90\x3E\x64"
                             "\x81\x40\x80\x3E\x00" "\x00\xFF\x2F\x00",
                             26);
    // The four length bytes after MTrk must equal the 26 event bytes above, so changing the events
    // means changing both.
    return std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x1A", 22) + events;
}

// Middle C for a second of a bar, with controller 111 a tick before the bar's
// end: a loop in which no note starts.
std::string LateLoopPointSong()
{
    const std::string events("\x00\x90\x3C\x64" "\x81\x40\x80\x3C\x00" "\x81\x3F\xB0\x6F\x00" "\x01\xFF\x2F\x00", 18);
    // As above, the track length in the header must equal the 18 event bytes.
    return std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x12", 22) + events;
}

class ListCommandsTest : public ::testing::Test {
protected:
    // Discards the song texts the commands would show, since these tests check the list and not a
    // window.
    struct NoView final : SongView {
        void ShowSongTexts(const std::u16string&, const std::u16string&, const std::u16string&) override {}
    };

    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    NoView view;
    // Declaration order is construction order: the engine needs synth and messages, the commands
    // need engine, dialogs, view and settings, and transport needs engine and commands.
    PlaybackEngine engine{synth, messages};
    // The settings file sits in a config subfolder; the list kept at close goes beside it, as the
    // recent-files test relies on.
    SettingsStore settings{folder / "config" / "settings.conf"};
    TamselCommands commands{engine, dialogs, view, folder.Path(), &settings};
    TransportCommands transport{engine, commands, dialogs};

    void SetUp() override { commands.StartUp(); }

    path Song(const std::string& name, std::string_view title)
    {
        // Creates any subfolder in the name, so "songs/2.mid" works.
        std::filesystem::create_directories((folder / name).parent_path());
        WriteBytes(folder / name, SmfFile(title, "", 960));  // five seconds
        return folder / name;
    }

    // The file name of the song the engine holds, or "-" when none.
    [[nodiscard]] std::string Playing() const
    {
        // No position means the engine holds no song, whatever path the commands last named.
        if (!engine.Position()) return "-";
        return commands.SongPath().filename().string();
    }

    // The song ends, and the window's timer notices.
    void EndSong()
    {
        // Finishing the synthesizer alone does not move the list; it moves on when Poll notices
        // the end, as the window's timer would call it.
        synth.FinishPlaying();
        transport.Poll();
    }
};

TEST_F(ListCommandsTest, SeveralFilesAFolderOrAListBecomeTheListAndPlayFromTheFirst)
{
    const path a = Song("a.mid", "A"), b = Song("b.mid", "B");
    Song("songs/2.mid", "Two");
    Song("songs/1.mid", "One");
    WriteBytes(folder / "songs" / "notes.txt", "not a song");
    // The list names b, a missing file, then a, relative to the list's own folder.
    WriteBytes(folder / "list.m3u8", "#EXTM3U\nb.mid\nmissing.mid\na.mid\n");

    struct Case {
        const char* what;
        std::vector<path> opened;
        std::vector<std::string> entries;
        std::string playing;
    };
    const std::vector<Case> cases = {
        {"one song: a list of one, waiting for Play", {b}, {"b.mid"}, "-"},
        {"several songs, in the order given", {b, a}, {"b.mid", "a.mid"}, "b.mid"},
        {"a folder: its songs in name order", {folder / "songs"}, {"1.mid", "2.mid"}, "1.mid"},
        {"a list file, its missing song kept", {folder / "list.m3u8"}, {"b.mid", "missing.mid", "a.mid"}, "b.mid"},
        {"a song and a folder together", {a, folder / "songs"}, {"a.mid", "1.mid", "2.mid"}, "a.mid"},
    };
    // Each case stops what the previous one left playing, then opens through the scripted chooser.
    for (const Case& c : cases) {
        commands.OnStop();
        dialogs.openManyAnswers.push_back(c.opened);
        commands.OnOpen();
        std::vector<std::string> entries;
        for (const auto& entry : commands.List().Entries()) entries.push_back(entry.path.filename().string());
        EXPECT_EQ(entries, c.entries) << c.what;
        // A single song is loaded but waits for Play; two or more start playing the first at once.
        EXPECT_EQ(Playing(), c.playing) << c.what;
        EXPECT_EQ(commands.List().Current(), 0u) << c.what;
    }
    // Not even the missing song in list.m3u8 raises a warning when the list is built.
    EXPECT_THAT(dialogs.warnings, ::testing::IsEmpty());
}

TEST_F(ListCommandsTest, AListTooLargeOrWithLinesThatAreNoSongsIsSaidSo)
{
    const path a = Song("a.mid", "A");
    // The first line is a real song; the next four are a web URL, the folder itself, a file URL
    // with a host, and a name with a NUL byte, each reported with its line number.
    WriteBytes(folder / "odd.m3u", "a.mid\nhttp://example.com/b.mid\n" + folder.Path().string() + "\nfile://elsewhere/c.mid\nd\0.mid\n"s);
    commands.OpenFile(folder / "odd.m3u");
    EXPECT_THAT(dialogs.warnings, ElementsAre("プレイリストの中の、曲ではない行を飛ばしました。\n"
                                              "odd.m3u 2 行目: このコンピュータのファイルではありません。\n"
                                              "odd.m3u 3 行目: フォルダです。\n"
                                              "odd.m3u 4 行目: このコンピュータのファイルではありません。\n"
                                              "odd.m3u 5 行目: NUL 文字が含まれています。"));
    EXPECT_EQ(commands.List().Size(), 1u);

    // Past the first few, the others are counted.
    std::string many;
    // Eight bad lines: the warning names the first five and counts the other three.
    for (int i = 0; i < 8; ++i) many += "http://example.com/" + std::to_string(i) + ".mid\n";
    WriteBytes(folder / "many.m3u", many + "a.mid\n");
    commands.OpenFile(folder / "many.m3u");
    EXPECT_THAT(dialogs.warnings.back(), ::testing::EndsWith("\nほか 3 行"));

    std::string tooMany;
    // 200 001 copies of a six-byte line make about 1.2 MB, far below the 64 MiB + 1 of the second
    // case, so this file is refused for its entry count, not its size.
    for (int i = 0; i < 200'001; ++i) tooMany += "a.mid\n";
    const std::pair<std::uintmax_t, std::string_view> refused[] = {
        {tooMany.size(), kListTooLargeText},
        {(std::uintmax_t{64} << 20) + 1, "プレイリストのファイルが大きすぎるため読み込めません。"},
    };
    for (const auto& [size, said] : refused) {
        // Opening a first makes a list of one, which must survive each refused file.
        commands.OpenFile(a);
        WriteBytes(folder / "huge.m3u", tooMany);
        // Resizing to the file's own size leaves it as written; growing it to 64 MiB + 1 pads it
        // with zero bytes, which checks the size limit instead.
        std::filesystem::resize_file(folder / "huge.m3u", size);
        commands.OpenFile(folder / "huge.m3u");
        EXPECT_EQ(dialogs.warnings.back(), said) << size;
        EXPECT_EQ(commands.List().Size(), 1u) << size << ": the list before stays";
    }
}

// A file:// URL given to open (MPRIS) names a file of this machine only
// without a host or with localhost.
TEST_F(ListCommandsTest, AFileUrlOpensOnlyAFileOfThisMachine)
{
    const path a = Song("a b.mid", "A");
    const std::string encoded = folder.Path().string() + "/a%20b.mid";
    // The %20 in the URL must be decoded to the space in the file name.
    EXPECT_EQ(commands.OpenFileUrl("file://" + encoded), a);
    EXPECT_EQ(commands.SongPath(), a);
    const path b = Song("b.mid", "B");
    EXPECT_EQ(commands.OpenFileUrl("file://localhost" + b.string()), b);
    EXPECT_EQ(commands.SongPath(), b);
    EXPECT_THAT(dialogs.warnings, ::testing::IsEmpty());

    // A file URL naming another host is refused with a warning that quotes it; a non-file scheme
    // is refused without one, which is why the count stays at 1.
    EXPECT_EQ(commands.OpenFileUrl("file://otherhost" + a.string()), std::nullopt);
    EXPECT_THAT(dialogs.warnings, ElementsAre("ほかのコンピュータのファイルは開けません。\nfile://otherhost" + a.string()));
    EXPECT_EQ(commands.OpenFileUrl("http://example.com/a.mid"), std::nullopt);
    EXPECT_EQ(commands.SongPath(), b);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

TEST_F(ListCommandsTest, TheListGoesOnAtASongsEndAsTheModesSayAndStepsOverWhatDoesNotOpen)
{
    const path a = Song("a.mid", "A"), c = Song("c.mid", "C");
    WriteBytes(folder / "b.mid", "not a song at all");
    // b.mid is not a song and gone.mid does not exist, so from a.mid the list must step over both
    // to reach c.mid.
    const std::vector<path> songs = {a, folder / "b.mid", folder / "gone.mid", c};

    struct Case {
        const char* what;
        RepeatMode repeat;
        std::vector<std::string> after;  // what plays after each end, from a.mid
    };
    const std::vector<Case> cases = {
        {"no repeat: to the end, then stop", RepeatMode::Off, {"c.mid", "-"}},
        {"the whole list: round again", RepeatMode::WholeList, {"c.mid", "a.mid", "c.mid"}},
    };
    for (const Case& test : cases) {
        commands.SetRepeat(test.repeat);
        dialogs.openManyAnswers.push_back(songs);
        commands.OnOpen();
        ASSERT_EQ(Playing(), "a.mid") << test.what;
        // With several songs the list, not the engine, does the repeating, so the engine's own
        // repeat stays off in both modes.
        EXPECT_FALSE(engine.Transport().repeat) << test.what;
        for (const std::string& next : test.after) {
            EndSong();
            if (next == "-") {
                // At the end without repeat the last song stays loaded with its state Finished,
                // rather than being unloaded.
                EXPECT_TRUE(engine.Position().has_value()) << test.what << ": the last song stays at its end";
                EXPECT_EQ(engine.State(), PlaybackState::Finished) << test.what;
            } else {
                EXPECT_EQ(Playing(), next) << test.what;
            }
        }
        // Songs that were stepped over are marked unplayable; c.mid, which played, is not.
        EXPECT_TRUE(commands.IsUnplayable(folder / "b.mid")) << test.what;
        EXPECT_TRUE(commands.IsUnplayable(folder / "gone.mid")) << test.what;
        EXPECT_FALSE(commands.IsUnplayable(c)) << test.what;
    }
    EXPECT_THAT(dialogs.warnings, ::testing::IsEmpty()) << "a song that does not open never stops the list";

    // One song repeating is the engine's own repeat: the end never comes.
    commands.SetRepeat(RepeatMode::OneSong);
    EXPECT_TRUE(engine.Transport().repeat);
}

TEST_F(ListCommandsTest, NextAndPreviousMoveInTheListWithinTheFirstThreeSeconds)
{
    std::vector<path> songs;
    for (const char* name : {"1.mid", "2.mid", "3.mid"}) songs.push_back(Song(name, name));
    dialogs.openManyAnswers.push_back(songs);
    commands.OnOpen();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string playing;
    };
    // Next at the last song keeps it, and Previous goes to the song before only near a song's
    // start; three seconds in, it restarts the current song instead.
    const std::vector<Step> steps = {
        {"next", [&] { transport.OnNext(); }, "2.mid"},
        {"previous at the start: the song before", [&] { transport.OnPrevious(); }, "1.mid"},
        {"next, next", [&] { transport.OnNext(); transport.OnNext(); }, "3.mid"},
        {"next after the last: to its end, it stays", [&] { transport.OnNext(); }, "3.mid"},
        {"previous three seconds in: this song's start",
         [&] {
             transport.SeekTo(3s);
             transport.OnPrevious();
         },
         "3.mid"},
        {"previous again, at the start: the song before", [&] { transport.OnPrevious(); }, "2.mid"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Playing(), step.playing) << step.what;
    }
    // After the last Previous the new song is at its start.
    EXPECT_EQ(transport.Elapsed(), 0s);
}

TEST_F(ListCommandsTest, RepeatLoopsTheSongsOwnLoopPointsUnlessAnABLoopIsChosen)
{
    WriteBytes(folder / "loop.mid", LoopPointSong());
    commands.OpenFile(folder / "loop.mid");
    // Controller 111 marks the loop start at one second and the song ends at two, giving the loop
    // 1s to 2s.
    ASSERT_EQ(commands.SongLoop(), (LoopRange{1s, 2s}));

    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<LoopRange> loop;
    };
    // A chosen section loops only while section repeat is on, and then wins over both the song's
    // loop points and the repeat mode. TickRange{0, 192} is one second at this song's 96 ticks a
    // quarter and 120 beats a minute, hence LoopRange{0s, 1s}.
    const std::vector<Step> steps = {
        {"played without repeat: no loop", [&] { commands.OnPlay(); }, std::nullopt},
        {"repeat on: the song's loop", [&] { commands.SetRepeat(RepeatMode::OneSong); }, LoopRange{1s, 2s}},
        {"played again, the loop stays", [&] { commands.OnPlay(); }, LoopRange{1s, 2s}},
        {"an A-B section alone loops nothing", [&] { commands.SetSection(TickRange{0, 192}); }, LoopRange{1s, 2s}},
        {"区間リピート: the section", [&] { commands.SetSectionLoop(true); }, LoopRange{0s, 1s}},
        {"repeat off: the section still", [&] { commands.SetRepeat(RepeatMode::Off); }, LoopRange{0s, 1s}},
        {"played again, the section still", [&] { commands.OnPlay(); }, LoopRange{0s, 1s}},
        {"区間リピート off: no loop", [&] { commands.SetSectionLoop(false); }, std::nullopt},
        {"a new song drops the section",
         [&] {
             commands.SetSectionLoop(true);
             commands.OpenFile(Song("plain.mid", "P"));
             commands.OnPlay();
         },
         std::nullopt},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(engine.Loop(), step.loop) << step.what;
    }
    // Opening plain.mid turned section repeat off, and that song has no loop points of its own.
    EXPECT_FALSE(commands.SectionLoops());
    EXPECT_EQ(commands.SongLoop(), std::nullopt) << "a song without loop points";
}

TEST_F(ListCommandsTest, LoopMarksThatGiveNoLoopAreSaidOnceWhenTheSongRepeatsAndItRepeatsWhole)
{
    WriteBytes(folder / "late.mid", LateLoopPointSong());
    commands.OpenFile(folder / "late.mid");
    // A loop mark inside which no note starts gives no loop at all.
    EXPECT_EQ(commands.SongLoop(), std::nullopt);
    commands.OnPlay();
    // The warning waits until repeat would use the loop.
    EXPECT_THAT(dialogs.warnings, ::testing::IsEmpty()) << "nothing to say while the song plays once";
    commands.SetRepeat(RepeatMode::OneSong);
    commands.OnPlay();
    EXPECT_EQ(engine.Loop(), std::nullopt);
    EXPECT_TRUE(engine.Transport().repeat);
    // The song repeats whole through the engine, and the reason is given in exactly one warning.
    EXPECT_THAT(dialogs.warnings, ElementsAre("ループの中で始まる音符がありません。曲のループ位置を使わずに再生します。"));
}

TEST_F(ListCommandsTest, EditingTheListKeepsThePlayingSongAndAListOfOneRepeatsAsTheWholeList)
{
    const path a = Song("a.mid", "A"), b = Song("b.mid", "B"), c = Song("c.mid", "C");
    commands.OpenFile(a);
    commands.SetRepeat(RepeatMode::WholeList);
    commands.OnPlay();
    // A list of one song under whole-list repeat is handed to the engine's repeat.
    EXPECT_TRUE(engine.Transport().repeat) << "a list of one song repeats by the engine";

    const auto revision = commands.ListRevision();
    const std::vector<path> added = {b, c};
    commands.AddFiles(added);
    EXPECT_FALSE(engine.Transport().repeat) << "now the list goes round";
    EXPECT_GT(commands.ListRevision(), revision);
    // [a, b, c] becomes [b, c, a] when entry 0 moves to 2, then [c, a] once entry 0 goes; the
    // playing a.mid is now at index 1 and stays current.
    commands.MoveEntry(0, 2);
    commands.RemoveEntry(0);
    std::vector<std::string> names;
    for (const auto& entry : commands.List().Entries()) names.push_back(entry.path.filename().string());
    EXPECT_THAT(names, ElementsAre("c.mid", "a.mid"));
    EXPECT_EQ(commands.List().Current(), 1u);

    commands.PlayEntry(0);
    EXPECT_EQ(Playing(), "c.mid");
    // Index 7 is past the two entries, so the playing song is kept.
    commands.PlayEntry(7);
    EXPECT_EQ(Playing(), "c.mid") << "a row that is not there plays nothing else";
}

TEST_F(ListCommandsTest, OpenedFilesAndTheLastListAreRememberedInTheSettingsFile)
{
    const path a = Song("a.mid", "A"), b = Song("b.mid", "B");
    commands.OpenFile(a);
    commands.OpenFile(b);
    commands.OpenFile(a);
    // Newest first, and reopening a only moves it to the front.
    EXPECT_THAT(commands.RecentFiles(), ElementsAre(a, b));
    EXPECT_EQ(commands.LastList(), std::nullopt);

    const std::vector<path> both = {b, a};
    commands.OpenFiles(both);
    EXPECT_THAT(commands.RecentFiles(), ElementsAre(a, b)) << "several at once are not one file opened";
    // TearDown writes the list to a file that LastList then names, and it loads back in the same
    // order.
    commands.TearDown();
    const auto last = commands.LastList();
    ASSERT_TRUE(last.has_value());
    CollectingPlaylistDiagnostics faults;
    const auto list = LoadPlaylistFile(*last, faults);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->Size(), 2u);
    EXPECT_EQ(list->Entries()[0].path, b);
}

// ファイル → 最近使ったファイル offers what opened as a song or a list, and
// nothing else that was named.
TEST_F(ListCommandsTest, RecentFilesHoldOnlySongsAndListsThatOpened)
{
    const path song = Song("a.mid", "A");
    Song("sub/b.mid", "B");
    WriteBytes(folder / "list.m3u8", "a.mid\n");
    WriteBytes(folder / "garbage.mid", "not a song");
    // A named pipe with a song's name, a non-regular file like /dev/zero below.
    ASSERT_EQ(::mkfifo((folder / "pipe.mid").c_str(), 0600), 0);
    // The list kept when the window last closed has an item of its own.
    const path lastList = settings.Path().parent_path() / "last-list.m3u8";
    std::filesystem::create_directories(lastList.parent_path());
    // "../a.mid" is relative to the config folder, so it names the a.mid at the test folder's top.
    WriteBytes(lastList, "../a.mid\n");
    struct Case {
        path opened;
        bool remembered;
    };
    const std::vector<Case> cases = {
        {song, true},
        {folder / "list.m3u8", true},
        {"/dev/zero", false},
        {folder / "pipe.mid", false},
        {folder / "garbage.mid", false},
        {folder / "missing.mid", false},
        {folder / "sub", false},
        {lastList, false},
    };
    for (const Case& c : cases) {
        commands.OpenFile(c.opened);
        // Counted once if it opened as a song or list; never for a device, pipe, broken or missing
        // file, folder, or the kept last list.
        EXPECT_EQ(std::ranges::count(commands.RecentFiles(), c.opened), c.remembered ? 1 : 0) << c.opened;
    }
}

TEST_F(ListCommandsTest, TheListSavesAsAnM3u8FileThatOpensAsTheSameList)
{
    const std::vector<path> songs = {Song("b.mid", "B"), Song("sub/a.mid", "A")};
    commands.OpenFiles(songs);
    dialogs.saveAnswers.push_back(folder / "saved.m3u8");
    commands.OnSaveList();
    // Saving asks the save chooser once, with overwrite confirmation.
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_TRUE(dialogs.saveRequests[0].confirmOverwrite);
    EXPECT_EQ(ReadBytes(folder / "saved.m3u8").find(folder.Path().string()), std::string::npos)
        << "songs under the list's folder are named relative to it";

    // Another song is opened first, so the list that follows must come from the saved file and not
    // from what was held.
    commands.OpenFile(songs[0]);
    commands.OpenFile(folder / "saved.m3u8");
    ASSERT_EQ(commands.List().Size(), 2u);
    EXPECT_EQ(commands.List().Entries()[1].path, songs[1]);
    EXPECT_EQ(commands.RecentFiles().front(), folder / "saved.m3u8");
}

// A song opened alone, or read while the list played, is saved with the
// title and length read from it, as a karaoke file's "@T" title shows.
TEST_F(ListCommandsTest, ASavedListCarriesTheTitlesAndLengthsReadFromItsSongs)
{
    commands.OpenFile(Song("alone.mid", "Alone"));
    dialogs.saveAnswers.push_back(folder / "one.m3u8");
    commands.OnSaveList();
    // The five-second song gives the length 5 after #EXTINF with its title, on the line before the
    // relative file name.
    EXPECT_NE(ReadBytes(folder / "one.m3u8").find("#EXTINF:5,Alone\nalone.mid"), std::string::npos)
        << ReadBytes(folder / "one.m3u8");

    const std::vector<path> songs = {Song("b.mid", "@TKaraoke B"), Song("c.mid", "C")};
    commands.OpenFiles(songs);
    dialogs.saveAnswers.push_back(folder / "two.m3u8");
    commands.OnSaveList();
    const std::string saved = ReadBytes(folder / "two.m3u8");
    // The "@T" of the karaoke title is dropped in the saved title.
    EXPECT_NE(saved.find("#EXTINF:5,Karaoke B\nb.mid"), std::string::npos) << saved;
}

TEST(RecentFilesTest, KeepsTheNewestTenOnceEachAndOnlyNamesThatFitALine)
{
    TempFolder folder;
    UserSettings settings = UserSettings::Load(folder / "settings.conf");
    // Remembers 0 to 11, then 5 again, which moves it to the front; the relative name, the name
    // with a newline and the one with a NUL byte are all refused.
    for (int i = 0; i < 12; ++i) RememberRecentFile(settings, "/songs/" + std::to_string(i) + ".mid");
    RememberRecentFile(settings, "/songs/5.mid");
    RememberRecentFile(settings, "relative.mid");
    RememberRecentFile(settings, "/songs/two\nlines.mid");
    RememberRecentFile(settings, std::string("/songs/a\0b.mid", 14));
    const auto files = RecentFiles(settings);
    // Ten remain: 5, 11, 10, 9, 8, 7, 6, 4, 3, 2, so 0 and 1 fell off the end.
    ASSERT_EQ(files.size(), kMaxRecentFiles);
    EXPECT_EQ(files.front(), "/songs/5.mid");
    EXPECT_EQ(files[1], "/songs/11.mid");
    EXPECT_EQ(files.back(), "/songs/2.mid");

    settings.Save();
    EXPECT_EQ(RecentFiles(UserSettings::Load(folder / "settings.conf")), files);
    // Raw values written under the keys are filtered when read: lines that are not absolute paths
    // and blank lines drop out, and a relative last list reads as none.
    settings.Set(kRecentFilesKey, "garbage\n/ok.mid\n\n");
    settings.Set(kLastListKey, "not/absolute.m3u8");
    EXPECT_THAT(RecentFiles(settings), ElementsAre(path("/ok.mid")));
    EXPECT_EQ(LastList(settings), std::nullopt);
}

TEST(SongLoopsTest, ASectionIsWholeBarsInEitherDirectionWithinTheSong)
{
    // 96 ticks a quarter in 4/4: a bar is 384 ticks; the song is 2.5 bars.
    const SongTimeline timeline = SongTimeline::FromMaps(96, {}, {}, 960);
    struct Case {
        std::uint64_t a, b;
        TickRange expected;
    };
    // Each pair widens to the bars holding both ticks, whichever comes first: 100 and 500 lie in
    // bars 0 and 1, giving 0 to 768, and 0 to 0 gives the one bar 0 to 384.
    for (const Case& c : {
             Case{0, 0, {0, 384}},
             Case{100, 500, {0, 768}},
             Case{500, 100, {0, 768}},      // dragged leftwards
             Case{400, 383 + 384, {384, 768}},
             Case{800, 900, {768, 960}},    // the last bar is cut at the song's end
         }) {
        EXPECT_EQ(BarsBetween(timeline, c.a, c.b), c.expected) << c.a << "-" << c.b;
    }
    // The empty maps give 192 ticks a second here, so ticks 384 and 768 are 2 and 4 seconds.
    EXPECT_EQ(TimesOf(timeline, {384, 768}), (LoopRange{2s, 4s}));
}

TEST(PlaylistRowsTest, ARowShowsWhatIsKnownOfItsSong)
{
    const PlaylistEntry bare{"/m/tune.mid", std::nullopt, std::nullopt};
    const PlaylistEntry listed{"/m/tune.mid", "From the list", 75s};
    const SongFacts read{u"Its own title", 187s, true};
    const SongFacts broken{u"", 0s, false};
    struct Case {
        const char* what;
        PlaylistEntry entry;
        std::optional<SongFacts> facts;
        bool playing, unplayable;
        PlaylistRow expected;
    };
    // Facts read from the song win over the list's; a song that fails to read keeps the list's
    // title and length but is greyed, as is an entry the list stepped over.
    const std::vector<Case> cases = {
        {"not read yet: the file name", bare, std::nullopt, false, false, {u"tune.mid", "", false, false}},
        {"not read yet: the list's title and length", listed, std::nullopt, true, false,
         {u"From the list", "1:15", true, false}},
        {"read: the song's own", listed, read, false, false, {u"Its own title", "3:07", false, false}},
        {"no song: greyed, with what the list said", listed, broken, false, false,
         {u"From the list", "1:15", false, true}},
        {"stepped over by the list", bare, std::nullopt, false, true, {u"tune.mid", "", false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeEntry(c.entry, c.facts, c.playing, c.unplayable), c.expected) << c.what;
    // Lengths of an hour or more gain an hours field: 3723 s is 1 h 2 min 3 s.
    EXPECT_EQ(LengthText(3723s), "1:02:03");
}

TEST(PlaylistRowsTest, ReadingASongGivesItsTitleAndLengthOrNothingPlayable)
{
    TempFolder folder;
    WriteBytes(folder / "song.mid", SmfFile("Title", "", 192));
    WriteBytes(folder / "text.mid", "hello");
    std::filesystem::create_directory(folder / "folder.mid");
    // SmfFile with 192 gives one second here, as 960 gave five in the fixture.
    EXPECT_EQ(ReadSongFacts(folder / "song.mid"), (SongFacts{u"Title", 1s, true}));
    // A non-song, a missing file and a folder all read as not playable.
    EXPECT_FALSE(ReadSongFacts(folder / "text.mid").playable);
    EXPECT_FALSE(ReadSongFacts(folder / "gone.mid").playable);
    EXPECT_FALSE(ReadSongFacts(folder / "folder.mid").playable);
}

}  // namespace
}  // namespace tamsel::app::test
