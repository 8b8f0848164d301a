/*
 * Exercises TamselCommands without a window, along with the playback-file naming functions it
 * uses. The fixture builds a PlaybackEngine over a three-port RecordingSynthesizer, scripted
 * dialogs that hand out queued answers and collect warnings and errors, and a view that records
 * every refresh of the song texts. A test queues a chooser or port answer, calls an On handler,
 * then reads the result back from the commands' getters, the synthesizer's call log, the files on
 * disk and the collected messages. A handler that finds no queued answer acts as if Cancel were
 * pressed.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/logic/tamsel_commands.h"
#include "app/logic/ui_texts.h"
#include "command_fixture.h"
#include "io/file.h"
#include "playback/play_file_name.h"
#include "song_files.h"

namespace tamsel::app::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Keeps every ShowSongTexts call, so the size of shown counts how often the song fields were
// refreshed; several tests use this to tell a refresh from none.
class RecordingView final : public SongView {
public:
    struct Shown {
        std::u16string title, copyright, comment;
    };
    std::vector<Shown> shown;
    void ShowSongTexts(const std::u16string& title, const std::u16string& copyright,
                       const std::u16string& comment) override
    {
        shown.push_back({title, copyright, comment});
    }
};

// Members are built in declaration order, so dialogs, synth and messages exist before the engine
// that holds them; the commands are made in SetUp and kept in a unique_ptr so a test can destroy
// them before the rest.
class CommandsTest : public ::testing::Test {
protected:
    TempFolder folder;
    TempFolder fallback;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    RecordingView view;
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<TamselCommands> commands;

    void SetUp() override
    {
        // StartUp is what activates the starting port, and every test runs after it.
        commands = std::make_unique<TamselCommands>(engine, dialogs, view, fallback.Path());
        commands->StartUp();
    }

    std::filesystem::path Write(const std::string& name, std::string_view bytes)
    {
        const auto path = folder / name;
        WriteBytes(path, bytes);
        return path;
    }

    void Open(const std::filesystem::path& path)
    {
        dialogs.openAnswers.push_back(path);
        commands->OnOpen();
    }

    // Saves to the same saved.mid each time, overwriting it, so comparing two calls compares the
    // song held before and after; the file also counts toward what is in folder.
    [[nodiscard]] std::string SavedSong()
    {
        const auto path = folder / "saved.mid";
        dialogs.saveAnswers.push_back(path);
        commands->OnSaveSmf();
        return ReadBytes(path);
    }

    // Looks only at calls logged from index from onward, so a caller takes Calls().size() first
    // and learns whether a port was created since.
    [[nodiscard]] bool CreatedPortAfter(std::size_t from) const
    {
        const auto& calls = synth.Calls();
        return std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(),
                           [](const std::string& call) { return call.starts_with("CreatePort("); });
    }
};

TEST(PlayFileName, CutsTheFileNameAtItsLastDot)
{
    struct Case {
        const char* song;
        const char* playFile;
    };
    for (const Case& c : {
             // Only a dot in the file name counts: a dot in a folder name is passed over, a name
             // without one gets the suffix appended, and a name that is only an extension becomes
             // the bare suffix.
             Case{"/home/me/.local/share/songs/tune.pmr", "/home/me/.local/share/songs/tune_tamsel.tmp"},
             Case{"/d/my.songs/tune", "/d/my.songs/tune_tamsel.tmp"},
             Case{"/d/a.b.mid", "/d/a.b_tamsel.tmp"},
             Case{"/d/.pmr", "/d/_tamsel.tmp"},
             Case{"tune.mid", "tune_tamsel.tmp"},
         }) {
        EXPECT_EQ(PlayFileFor(c.song), std::filesystem::path(c.playFile)) << c.song;
    }
}

TEST(PlayFileName, FallbackKeepsTheNameInTheOtherFolderTaggedWithTheProcess)
{
    // The folder is swapped, and the process id goes in before .tmp.
    EXPECT_EQ(FallbackPlayFile("/media/cd/tune_tamsel.tmp", "/run/user/1000", 4242),
              std::filesystem::path("/run/user/1000/tune_tamsel-4242.tmp"));
}

// A song whose name is near the file system's limit still gets a playback
// file: the name is shortened in front of the suffix, never inside a
// character.
TEST(PlayFileName, NamesNearTheLimitAreShortenedToFit)
{
    // 246 bytes plus the 11-byte _tamsel.tmp make 257, over the 255-byte limit, so the stem is cut
    // to 244 n's; the fallback's _tamsel-4242.tmp is 16 bytes and leaves 239.
    const std::string long246(246, 'n');
    const std::filesystem::path beside = PlayFileFor("/m/" + long246);
    EXPECT_EQ(beside.filename().native().size(), 255u);
    EXPECT_TRUE(beside.filename().native().ends_with("n_tamsel.tmp"));
    EXPECT_EQ(FallbackPlayFile(beside, "/run", 4242).filename().native().size(), 255u);
    EXPECT_TRUE(FallbackPlayFile(beside, "/run", 4242).filename().native().ends_with("n_tamsel-4242.tmp"));

    // "あ" is three bytes: 81 of them and the suffix would be 254 bytes, 82 too many.
    std::string kana;
    for (int i = 0; i < 82; ++i) kana += "あ";
    // The stem is 246 bytes; cutting at 244 would fit but would end inside a character, so the cut
    // falls back to 243 bytes, which is 81 characters.
    EXPECT_EQ(PlayFileFor("/m/" + kana + ".mid").filename().native(), kana.substr(0, 81 * 3) + "_tamsel.tmp");
}

TEST_F(CommandsTest, ChoosersAreAskedForTheirTypesNameAndOverwriteCheck)
{
    // With no answers queued, both choosers act as Cancel; only the requests they received are
    // checked, and the save request, made before any song is opened, offers NoTitle.
    commands->OnOpen();
    commands->OnSaveSmf();
    ASSERT_THAT(dialogs.openRequests, SizeIs(1));
    ASSERT_THAT(dialogs.saveRequests, SizeIs(1));
    const FileChooserRequest& open = dialogs.openRequests[0];
    EXPECT_THAT(open.filters,
                ElementsAre("Pellomar Data Files (*.pmr)", "Standard MIDI Files (*.mid)", "Playlists (*.m3u *.m3u8 *.pls)",
                            "All Files (*)"));
    EXPECT_EQ(open.defaultSuffix, "");
    EXPECT_EQ(open.initialName, "");
    const FileChooserRequest& save = dialogs.saveRequests[0];
    EXPECT_THAT(save.filters, ElementsAre("Standard MIDI Files (*.mid)", "All Files (*)"));
    EXPECT_EQ(save.defaultSuffix, "mid");
    EXPECT_EQ(save.initialName, "NoTitle");
    EXPECT_TRUE(save.confirmOverwrite);
}

TEST_F(CommandsTest, OpeningAPellomarFileShowsItsTextsAndNamesThePlaybackFile)
{
    const auto path = Write("tune.pmr", PellomarFile(u"TimeBase=96\r\nTitle=夜の曲\r\nBuilder=作者\r\n"
                                                     u"Comment=一行目\\r\\n二行目\r\n"));
    Open(path);

    EXPECT_EQ(commands->Title(), u"夜の曲");
    EXPECT_EQ(commands->CopyRight(), u"作者");
    EXPECT_EQ(commands->Comment(), u"一行目\r\n二行目");
    ASSERT_THAT(view.shown, SizeIs(1));
    EXPECT_EQ(view.shown[0].title, u"夜の曲");
    EXPECT_EQ(view.shown[0].comment, u"一行目\r\n二行目");
    EXPECT_EQ(commands->Song().m_Header.m_Division, 96);
    // The playback file name is set on open, before anything plays.
    EXPECT_EQ(commands->PlayFile(), folder / "tune_tamsel.tmp");
    EXPECT_THAT(dialogs.warnings, IsEmpty());
}

TEST_F(CommandsTest, MissingTextsFallBackToTheFileNameOrStayEmpty)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string title, copyright;
    };
    const std::vector<Case> cases = {
        {"無題.pmr", PellomarFile(u"TimeBase=480\r\n"), u"無題.pmr", u""},
        {"plain.mid", SmfFile("", ""), u"plain.mid", u""},
        {"named.mid", SmfFile("Named", "(C) Someone"), u"Named", u"(C) Someone"},
    };
    for (const Case& c : cases) {
        Open(Write(c.name, c.bytes));
        EXPECT_EQ(commands->Title(), c.title) << c.name;
        EXPECT_EQ(commands->CopyRight(), c.copyright) << c.name;
    }
    EXPECT_THAT(dialogs.warnings, IsEmpty());
}

TEST_F(CommandsTest, AnSmfOpenedAfterAPellomarFileKeepsItsComment)
{
    Open(Write("first.pmr", PellomarFile(u"Title=First\r\nComment=Kept\r\n")));
    Open(Write("second.mid", SmfFile("Second", "")));
    EXPECT_EQ(commands->Title(), u"Second");
    EXPECT_EQ(commands->CopyRight(), u"");
    // Opening an SMF leaves the comment from the previous song in place and shows it again.
    EXPECT_EQ(commands->Comment(), u"Kept");
    ASSERT_THAT(view.shown, SizeIs(2));
    EXPECT_EQ(view.shown[1].comment, u"Kept");
}

// The encoding chosen for a file reads its texts at once and again when it is opened next.
TEST_F(CommandsTest, AChosenTextEncodingRereadsTheTextsAndIsKeptForTheFile)
{
    // Both files hold the same Latin-1 bytes, so only the choice remembered for latin.mid makes
    // them read differently.
    const auto latin = Write("latin.mid", SmfFile("Pr\xE4ludium", "\xA9 Kr\xFCger"));
    const auto other = Write("other.mid", SmfFile("Pr\xE4ludium", ""));
    Open(latin);
    EXPECT_EQ(commands->Title(), u"Präludium");
    EXPECT_EQ(commands->SongTextEncoding(), TextEncoding::Automatic);

    commands->OnTextEncoding(TextEncoding::ShiftJis);
    // Read as Shift_JIS, \xE4 and the l after it make one character, so the title loses a letter.
    EXPECT_EQ(commands->Title(), u"Pr舁udium");
    EXPECT_EQ(commands->ShownTitle(), u"Pr舁udium");
    EXPECT_EQ(view.shown.back().title, u"Pr舁udium");

    Open(other);
    EXPECT_EQ(commands->Title(), u"Präludium");
    Open(latin);
    EXPECT_EQ(commands->SongTextEncoding(), TextEncoding::ShiftJis);
    EXPECT_EQ(commands->Title(), u"Pr舁udium");

    // Setting Automatic again replaces the remembered choice, so the next open of latin.mid gives
    // back the Latin-1 reading.
    commands->OnTextEncoding(TextEncoding::Automatic);
    Open(other);
    Open(latin);
    EXPECT_EQ(commands->Title(), u"Präludium");

    // A Pellomar file's texts are CP932 by definition: a choice changes nothing.
    Open(Write("tune.pmr", PellomarFile(u"Title=曲\r\n")));
    commands->OnTextEncoding(TextEncoding::Latin1);
    EXPECT_EQ(commands->Title(), u"曲");
}

TEST_F(CommandsTest, SaveWritesTheSongAsOpenedAndTheStartUpSongBeforeAnyOpen)
{
    const std::string startUp = SavedSong();
    // The first 14 bytes are the SMF header: length 6, format 0, one track, and 0x01E0, that is
    // 480, ticks per quarter note.
    EXPECT_EQ(startUp.substr(0, 14), std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14));

    const std::string smf = SmfFile("Round trip", "(C) Me");
    Open(Write("song.mid", smf));
    // An opened SMF is saved back byte for byte.
    EXPECT_EQ(SavedSong(), smf);
    EXPECT_THAT(dialogs.warnings, IsEmpty());
    EXPECT_THAT(dialogs.errors, IsEmpty());
}

TEST_F(CommandsTest, CancelChangesNothingButStopsPlayback)
{
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\n")));
    commands->OnPlay();
    ASSERT_TRUE(engine.IsPlaying());
    const auto playFile = commands->PlayFile();
    ASSERT_TRUE(std::filesystem::exists(playFile));
    const std::string songBefore = SavedSong();
    commands->OnPlay();

    commands->OnOpen();  // answered with Cancel

    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(std::filesystem::exists(playFile));
    EXPECT_EQ(commands->PlayFile(), playFile);
    EXPECT_EQ(commands->Title(), u"Tune");
    EXPECT_THAT(view.shown, SizeIs(1));
    EXPECT_EQ(SavedSong(), songBefore);

    commands->OnSaveSmf();  // answered with Cancel
    // Only tune.pmr and saved.mid remain: the cancelled save wrote nothing and the playback file
    // is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
}

TEST_F(CommandsTest, AFileThatCannotBeOpenedShowsTheMessageAndKeepsTheSong)
{
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\n")));
    const std::string songBefore = SavedSong();
    std::filesystem::create_directory(folder / "folder.pmr");
    const auto locked = Write("locked.mid", SmfFile("Locked", ""));
    const File holder = File::CreateForWriting(locked);  // another program of ours rewrites it
    // A FIFO that nothing writes to would block the open for good.
    const auto fifo = folder / "pipe.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    // Four ways an open can fail: no file, a folder, a file held open for writing, and a FIFO.
    // Warnings are cleared each round so that exactly one text is expected per path, and the
    // playback name already follows the new path even though the old song stays.
    for (const auto& path : {folder / "missing.mid", folder / "folder.pmr", locked, fifo}) {
        dialogs.warnings.clear();
        Open(path);
        EXPECT_THAT(dialogs.warnings, ElementsAre(std::string(kOpenFailedText))) << path;
        EXPECT_THAT(dialogs.errors, IsEmpty()) << path;
        EXPECT_EQ(commands->PlayFile(), PlayFileFor(path)) << "the new name stands";
    }
    EXPECT_EQ(commands->Title(), u"Tune");
    EXPECT_THAT(view.shown, SizeIs(1)) << "the fields are not refreshed";
    EXPECT_EQ(SavedSong(), songBefore);
}

// Every [%7] before a long text carries all of it: 260 MB of texts from a
// 2 MB file, more than one song may hold.
TEST_F(CommandsTest, ASongTooLargeToLoadShowsTheMessageAndKeepsTheSong)
{
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\n")));
    const std::string songBefore = SavedSong();
    std::string line;
    for (int i = 0; i < 130; ++i) line += "[%7]";
    // std::size_t{2} << 20 is 2,097,152 bytes, so 130 copies come to 260 MiB.
    Open(Write("huge.pmr", "PLMR\r\n1=" + line + "[%7:" + std::string(std::size_t{2} << 20, 'x') + "]\r\n"));
    EXPECT_THAT(dialogs.warnings, ElementsAre(std::string(kSongTooLargeText)));
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_EQ(commands->Title(), u"Tune");
    EXPECT_EQ(SavedSong(), songBefore);
}

TEST_F(CommandsTest, AFileOfNeitherKindChangesOnlyThePlaybackFileName)
{
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\nBuilder=Me\r\n")));
    const std::string songBefore = SavedSong();
    for (const char* name : {"notes.txt", "tiny.mid"}) {
        // notes.txt is plain text, and tiny.mid holds only the 3 bytes MTh, too short for the
        // 4-byte MThd header.
        const auto path = Write(name, std::string_view(name).starts_with("tiny") ? "MTh" : "Hello, world\n");
        Open(path);
        EXPECT_EQ(commands->PlayFile(), PlayFileFor(path));
    }
    EXPECT_EQ(commands->Title(), u"Tune");
    EXPECT_EQ(commands->CopyRight(), u"Me");
    EXPECT_EQ(SavedSong(), songBefore);
    EXPECT_THAT(dialogs.warnings, IsEmpty());
    // Unlike a failed open, these opens refresh the fields: one showing for the first open plus
    // one for each of the two files makes 3.
    EXPECT_THAT(view.shown, SizeIs(3));
}

TEST_F(CommandsTest, ADamagedSmfShowsEachFaultOnceThenItsTexts)
{
    // The declared track length runs past the end of the file.
    std::string smf = SmfFile("Broken", "");
    smf[21] = '\x7F';
    Open(Write("broken.mid", smf));
    ASSERT_THAT(dialogs.warnings, Not(IsEmpty()));
    // Sorting puts equal texts side by side; std::unique returns end only when no two neighbours
    // are equal, which means no fault text repeats.
    std::vector<std::string> distinct = dialogs.warnings;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "a fault text shown twice";
    EXPECT_THAT(view.shown, SizeIs(1));
    EXPECT_EQ(commands->Title(), u"Broken");
}

// A header of a format or SMPTE frame rate that does not exist is shown once,
// in the window's words, and the song opens as it stands.
TEST_F(CommandsTest, AnSmfWithAnUnknownFormatOrFrameRateSaysSo)
{
    struct Case {
        std::size_t at;  // where the header's bytes are changed
        std::string bytes;
        const char* text;
    };
    // At offset 8 the format becomes 3, outside 0 to 2; at offset 12, 0xE6 sets the top bit for
    // SMPTE timing and, as a signed byte, is -26, which is none of -24, -25, -29 or -30.
    for (const Case& c : {Case{8, std::string("\x00\x03", 2), "フォーマットエラー"},
                          Case{12, std::string("\xE6\x28", 2), "SMPTEフレームレートエラー"}}) {
        SCOPED_TRACE(c.text);
        std::string smf = SmfFile("Odd", "");
        smf.replace(c.at, c.bytes.size(), c.bytes);
        dialogs.warnings.clear();
        Open(Write("odd.mid", smf));
        EXPECT_THAT(dialogs.warnings, ElementsAre(std::string(c.text)));
        EXPECT_EQ(commands->Title(), u"Odd");
    }
}

TEST_F(CommandsTest, SavingWhereNoFileCanBeCreatedShowsTheMessage)
{
    // A folder is not replaced by the song either.
    for (const auto& path : {folder / "no-such-folder" / "song.mid", folder.Path()}) {
        dialogs.warnings.clear();
        dialogs.saveAnswers.push_back(path);
        commands->OnSaveSmf();
        EXPECT_THAT(dialogs.warnings, ElementsAre(std::string(kOpenFailedText))) << path;
        EXPECT_THAT(dialogs.errors, IsEmpty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path()));
}

TEST_F(CommandsTest, PlayWritesTheSongToThePlaybackFileAndStopRemovesIt)
{
    const std::string smf = SmfFile("Played", "");
    Open(Write("played.mid", smf));
    commands->OnPlay();
    EXPECT_TRUE(engine.IsPlaying());
    ASSERT_THAT(synth.LoadedFiles(), SizeIs(1));
    // WrittenPlayFile reports the file actually written, not just the name it was meant to have.
    EXPECT_EQ(synth.LoadedFiles()[0], smf);
    EXPECT_EQ(commands->WrittenPlayFile(), folder / "played_tamsel.tmp");

    commands->OnStop();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_EQ(synth.SegmentsHeld(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "played_tamsel.tmp"));
}

TEST_F(CommandsTest, APlaybackFileThatCannotGoBesideTheSongGoesToTheFallbackFolder)
{
    // A song whose folder cannot take a file (here: it does not exist).
    Open(folder / "gone" / "tune.pmr");
    dialogs.warnings.clear();
    commands->OnPlay();
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_THAT(dialogs.warnings, IsEmpty());
    ASSERT_TRUE(commands->WrittenPlayFile().has_value());
    const auto written = *commands->WrittenPlayFile();
    // The file lands in the fallback folder given to the commands when they were made.
    EXPECT_EQ(written.parent_path(), fallback.Path());
    EXPECT_TRUE(std::filesystem::exists(written));

    commands->OnStop();
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_TRUE(std::filesystem::is_empty(fallback.Path()));
}

TEST_F(CommandsTest, WhenNeitherFolderTakesThePlaybackFileTheEngineSaysSo)
{
    RecordingSynthesizer otherSynth = ThreePortSynthesizer();
    PlaybackEngine otherEngine(otherSynth, messages);
    // A separate engine and set of commands whose fallback folder does not exist, so both places
    // fail; it shares the fixture's dialogs.
    TamselCommands noFallback(otherEngine, dialogs, view, folder / "no-fallback");
    noFallback.StartUp();
    dialogs.openAnswers.push_back(folder / "gone" / "tune.pmr");
    noFallback.OnOpen();
    dialogs.warnings.clear();
    noFallback.OnPlay();
    EXPECT_FALSE(otherEngine.IsPlaying());
    EXPECT_THAT(dialogs.warnings, ElementsAre(std::string(kPlayFileCreateFailedText)));
}

// Stop used to delete whatever had the playback file's name, such as a
// user's own tmsp.tmp in the folder the window was started in.
TEST_F(CommandsTest, FilesOfThePlaybackFilesNameThatTheWindowDidNotWriteAreLeftAlone)
{
    const auto startFolder = std::filesystem::current_path();
    // The current folder is moved into folder, where a user's tmsp.tmp now sits. Stop before any
    // Play must leave that file alone, and the start-up song's Play then writes to the fallback
    // folder instead.
    std::filesystem::current_path(folder.Path());
    std::ofstream("tmsp.tmp") << "mine";
    commands->OnStop();
    commands->OnPlay();
    EXPECT_TRUE(engine.IsPlaying());
    ASSERT_TRUE(commands->WrittenPlayFile().has_value());
    EXPECT_EQ(commands->WrittenPlayFile()->parent_path(), fallback.Path());
    commands->OnStop();
    EXPECT_EQ(ReadWholeFile(folder / "tmsp.tmp"), "mine");
    std::filesystem::current_path(startFolder);

    // A folder where a song's playback file would go is not ours either.
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\n")));
    // A folder now holds the playback name, so Play writes to the fallback folder, and the
    // cancelled open, which stops playback, must delete only that file.
    std::filesystem::create_directories(folder / "tune_tamsel.tmp" / "inside");
    commands->OnPlay();
    EXPECT_TRUE(engine.IsPlaying());
    commands->OnOpen();
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(folder / "tune_tamsel.tmp" / "inside"));
    EXPECT_TRUE(std::filesystem::is_empty(fallback.Path()));
}

TEST_F(CommandsTest, ThePortDialogListsThePortsAndSwitchesOnlyOnAChange)
{
    struct Case {
        const char* what;
        std::optional<int> answer;
        bool switches;
    };
    // The cases run in order on one engine, so each starts from the port the last one left: 1, 1,
    // 1, 1, then 2.
    for (const Case& c : {
             Case{"cancel", std::nullopt, false},
             Case{"OK unchanged", 1, false},
             Case{"OK with nothing selected", -1, false},
             Case{"OK on another port", 2, true},
             Case{"back to the first", 0, true},
         }) {
        const int before = engine.PortIndex();
        dialogs.portAnswers.push_back(c.answer);
        const std::size_t callsBefore = synth.Calls().size();
        commands->OnPortSetting();
        ASSERT_FALSE(dialogs.portRequests.empty());
        EXPECT_THAT(dialogs.portRequests.back().ports, ElementsAre(u"Port A", u"Microsoft MIDI Mapper", u"Port C"));
        EXPECT_EQ(dialogs.portRequests.back().current, before) << c.what;
        // A switch shows up as a CreatePort call after the snapshot, and exactly one port is held
        // after every case, whether old or new.
        EXPECT_EQ(CreatedPortAfter(callsBefore), c.switches) << c.what;
        EXPECT_EQ(engine.PortIndex(), c.switches ? *c.answer : before) << c.what;
        EXPECT_EQ(synth.PortsHeld(), 1) << c.what;
    }
}

TEST_F(CommandsTest, ThePortDialogOpensOnlyAfterPlaybackHasStopped)
{
    commands->OnPlay();
    ASSERT_TRUE(engine.IsPlaying());
    dialogs.portAnswers.push_back(2);
    commands->OnPortSetting();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(std::filesystem::exists(commands->PlayFile()));
}

TEST_F(CommandsTest, ExitStopsAndTeardownEndsEverythingOnce)
{
    Open(Write("tune.pmr", PellomarFile(u"Title=Tune\r\n")));
    commands->OnPlay();
    // Exit stops playback but leaves the commands usable, so Play works again.
    commands->OnExit();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(std::filesystem::exists(folder / "tune_tamsel.tmp"));

    commands->OnPlay();
    ASSERT_TRUE(std::filesystem::exists(folder / "tune_tamsel.tmp"));
    commands->TearDown();
    EXPECT_FALSE(std::filesystem::exists(folder / "tune_tamsel.tmp"));
    EXPECT_EQ(engine.State(), PlaybackState::Closed);
    EXPECT_EQ(synth.PortsHeld(), 0);
    EXPECT_EQ(synth.SegmentsHeld(), 0);
    // Later commands, like a drop queued before closing, find nothing to do.
    const std::size_t calls = synth.Calls().size();
    // The count taken just above is the baseline: a second TearDown, Play, OpenFile and destroying
    // the commands add no synthesizer calls, and the view keeps its one showing.
    commands->TearDown();
    commands->OnPlay();
    commands->OpenFile(folder / "tune.pmr");
    commands.reset();
    EXPECT_EQ(synth.Calls().size(), calls);
    EXPECT_FALSE(std::filesystem::exists(folder / "tune_tamsel.tmp"));
    EXPECT_THAT(view.shown, SizeIs(1));
}

TEST_F(CommandsTest, APortThatCannotBeActivatedAtStartIsReportedOnce)
{
    RecordingSynthesizer failing = ThreePortSynthesizer();
    // port-b is the second port, the one the engine starts on, so StartUp's activation fails;
    // separate dialogs collect only the warnings from this start-up.
    failing.failingActivations = {"port-b"};
    ScriptedDialogs seen;
    DialogMessageSink sink(seen);
    PlaybackEngine other(failing, sink);
    TamselCommands startUp(other, seen, view, fallback.Path());
    startUp.StartUp();
    EXPECT_THAT(seen.warnings, ElementsAre(std::string(kPortActivationFailedText)));
}

}  // namespace
}  // namespace tamsel::app::test
