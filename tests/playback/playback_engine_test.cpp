/*
 * Checks PlaybackEngine, which holds a synthesizer port and a loaded segment and plays a song by
 * writing it as a standard MIDI file, loading that file and starting it. A RecordingSynthesizer
 * logs each call the engine makes as text, numbering port handles and segment handles from 1 each,
 * so tests compare call order exactly, and CollectingMessages keeps the warnings. The engine must
 * be set up before a play; Ready does that and clears the log. Tests follow the play file through
 * play, stop, fallback folders and teardown, and walk the engine's states one table row at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/file.h"
#include "model/smf_codec.h"
#include "playback/play_file_name.h"
#include "playback/playback_engine.h"
#include "support/in_child.h"
#include "support/recording_synthesizer.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct CollectingMessages final : MessageSink {
    // Keeps each warning in the order it came.
    void Warn(EngineMessage message) override { received.push_back(message); }
    std::vector<EngineMessage> received;
};

// Gives the ports ids port-a, port-b and so on, in order.
std::vector<PortCaps> Ports(std::initializer_list<const char16_t*> descriptions)
{
    std::vector<PortCaps> ports;
    char id = 'a';
    for (const char16_t* description : descriptions) ports.push_back({description, std::string("port-") + id++});
    return ports;
}

// Note 60 for one quarter at 96 ticks a quarter, then the end of track.
CMidi ShortSong()
{
    CMidi song(1, 96);
    const std::uint8_t on[] = {0x90, 60, 100};
    const std::uint8_t off[] = {0x80, 60, 0};
    const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
    song.AddMsgTail(0, 0, on);
    song.AddMsgTail(96, 0, off);
    song.AddMsgTail(0, 0, end);
    return song;
}

class PlaybackEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The play file lives in the test's temp folder and does not exist until a play writes it.
        playFile = dir / "song_tamsel.tmp";
        synth.ports = Ports({u"Built-in", u"Other"});
    }

    // The engine, set up, with the log cleared.
    PlaybackEngine& Ready()
    {
        engine.SetUp();
        // Clears the set-up calls so each test sees only its own.
        synth.ClearCalls();
        return engine;
    }
    bool PlayFileExists() const { return std::filesystem::exists(playFile); }

    // Declared before dir, which reads its path when built.
    test::TempFolder folder;
    const std::filesystem::path dir = folder.Path();
    std::filesystem::path playFile;
    RecordingSynthesizer synth;
    CollectingMessages messages;
    // Built after synth and messages, which it is given by reference.
    PlaybackEngine engine{synth, messages};
    CMidi song = ShortSong();
};

TEST_F(PlaybackEngineTest, SetUpEnumeratesEveryPortThenAttachesTheDefault)
{
    engine.SetUp();
    // Enumeration asks for index 2, past the two ports, and stops; the default port is then
    // created as handle 1, activated and added.
    EXPECT_THAT(synth.Calls(), ElementsAre("Open", "EnumPort(0)", "EnumPort(1)", "EnumPort(2)", "CreatePort(port-a)=1", "Activate(1)",
                                           "AddPort(1)"));
    EXPECT_THAT(engine.PortDescriptions(), ElementsAre(u"Built-in", u"Other"));
    EXPECT_EQ(engine.PortIndex(), 0);
    EXPECT_THAT(messages.received, IsEmpty());
    EXPECT_EQ(engine.State(), PlaybackState::Ready);
}

// A caller that knows its port (tamsel-cli play --port N) opens that one
// alone: the default one may be slow to start.
TEST_F(PlaybackEngineTest, SetUpWithAPortOpensThatPortAlone)
{
    struct Case {
        std::optional<int> index;
        bool activationFails;
        std::vector<std::string> opened;
        int portIndex;
        bool active;
    };
    // Index 1 opens port-b alone; a failed activation still adds it but leaves it inactive with
    // one warning; no index, or an index past the ports, opens nothing and leaves index 0
    // inactive.
    const Case cases[] = {
        {1, false, {"CreatePort(port-b)=1", "Activate(1)", "AddPort(1)"}, 1, true},
        {1, true, {"CreatePort(port-b)=1", "Activate(1)", "AddPort(1)"}, 1, false},
        {std::nullopt, false, {}, 0, false},
        {2, false, {}, 0, false},
    };
    for (const Case& c : cases) {
        RecordingSynthesizer local;
        local.ports = Ports({u"Built-in", u"Other"});
        if (c.activationFails) local.failingActivations = {"port-b"};
        CollectingMessages localMessages;
        PlaybackEngine localEngine(local, localMessages);
        localEngine.SetUpWith(c.index);
        // Enumeration runs in every case; only the port chosen is opened.
        std::vector<std::string> expected{"Open", "EnumPort(0)", "EnumPort(1)", "EnumPort(2)"};
        expected.insert(expected.end(), c.opened.begin(), c.opened.end());
        EXPECT_EQ(local.Calls(), expected) << c.index.value_or(-1);
        EXPECT_EQ(localEngine.PortIndex(), c.portIndex);
        EXPECT_EQ(localEngine.PortActive(), c.active);
        EXPECT_EQ(localMessages.received.size(), c.activationFails ? 1u : 0u);
    }
}

TEST_F(PlaybackEngineTest, ProbingAPortLeavesThePortInUseAlone)
{
    synth.failingActivations = {"port-b"};
    PlaybackEngine& ready = Ready();
    // Each probe makes its own port, handles 2 and 3, activates it and releases it; index 2 is
    // past the ports and makes no call. A failed probe returns false without warning.
    EXPECT_TRUE(ready.ProbePort(0));
    EXPECT_FALSE(ready.ProbePort(1));
    EXPECT_FALSE(ready.ProbePort(2));
    EXPECT_THAT(synth.Calls(), ElementsAre("CreatePort(port-a)=2", "Activate(2)", "ReleasePort(2)", "CreatePort(port-b)=3", "Activate(3)",
                                           "ReleasePort(3)"));
    // The port in use, handle 1, stays held and active throughout.
    EXPECT_TRUE(ready.PortActive());
    EXPECT_EQ(synth.PortsHeld(), 1);
    EXPECT_THAT(messages.received, IsEmpty());
}

struct DefaultRuleCase {
    const char* name;
    std::vector<std::u16string> descriptions;
    int expectedIndex;
};

class DefaultPortRuleTest : public PlaybackEngineTest, public ::testing::WithParamInterface<DefaultRuleCase> {};

TEST_P(DefaultPortRuleTest, PicksTheLastPortWithCapitalMAtCharacters0And10)
{
    // Ids port-0, port-1 and on follow the index, so the CreatePort call shows which index was
    // chosen.
    synth.ports.clear();
    for (std::size_t i = 0; i < GetParam().descriptions.size(); ++i)
        synth.ports.push_back({GetParam().descriptions[i], "port-" + std::to_string(i)});
    engine.SetUp();
    EXPECT_EQ(engine.PortIndex(), GetParam().expectedIndex);
    EXPECT_THAT(synth.Calls(), ::testing::Contains("CreatePort(port-" + std::to_string(GetParam().expectedIndex) + ")=1"));
}

std::vector<std::u16string> TwelvePortsMatchingAt(std::size_t matching)
{
    // Twelve ports with one match; since ten are enumerated, a match at index 11 is never seen.
    std::vector<std::u16string> descriptions(12, u"Some synthesizer");
    descriptions[matching] = u"Microsoft MIDI Mapper";
    return descriptions;
}

// The rule looks for an ASCII capital M at UTF-16 units 0 and 10 and takes the last such port: a
// description of ten units has no unit 10, and lowercase or full-width M does not count.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, DefaultPortRuleTest,
    ::testing::Values(DefaultRuleCase{"NoMatchUsesTheFirst", {u"Synth A", u"Synth B", u"MIDI Thru"}, 0},
                      DefaultRuleCase{"OneMatch", {u"Synth A", u"Microsoft GS Wavetable", u"Microsoft MIDI Mapper"}, 2},
                      DefaultRuleCase{"TheLaterOfTwoMatches", {u"MxxxxxxxxxM 1", u"Synth", u"MxxxxxxxxxM 2", u"Synth"}, 2},
                      DefaultRuleCase{"OnlyCharacter0", {u"Synth", u"Mxxxxxxxxxx"}, 0},
                      DefaultRuleCase{"OnlyCharacter10", {u"Synth", u"xxxxxxxxxxM"}, 0},
                      DefaultRuleCase{"LowerCaseM", {u"Synth", u"mxxxxxxxxxm"}, 0},
                      DefaultRuleCase{"TooShortForCharacter10", {u"Synth", u"MxxxxxxxxM"}, 0},
                      DefaultRuleCase{"ExactlyElevenCharacters", {u"Synth", u"MxxxxxxxxxM"}, 1},
                      DefaultRuleCase{"FullWidthMDoesNotCount", {u"Synth", u"Ｍxxxxxxxxxｍ"}, 0},
                      DefaultRuleCase{"MatchInTheTenthEntry", TwelvePortsMatchingAt(9), 9},
                      DefaultRuleCase{"MatchPastTheTableIsNeverSeen", TwelvePortsMatchingAt(11), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackEngineTest, TableHoldsTenPortsAndClipsLongDescriptions)
{
    synth.ports.clear();
    // Twelve ports of 200 units each; enumeration stops at ten.
    for (int i = 0; i < 12; ++i) synth.ports.push_back({std::u16string(200, u'a' + i), "port"});
    // A surrogate pair that straddles the limit is dropped whole.
    synth.ports[1].description = std::u16string(127, u'x') + u"\U0001F3B5tail";
    engine.SetUp();
    EXPECT_THAT(synth.Calls(), ::testing::Not(::testing::Contains("EnumPort(10)")));
    const auto descriptions = engine.PortDescriptions();
    ASSERT_EQ(descriptions.size(), 10u);
    // 200 units are clipped to 128.
    EXPECT_EQ(descriptions[0], std::u16string(128, u'a'));
    // The character outside the basic plane takes units 127 and 128; cutting at 128 would split
    // its pair, so both halves go and 127 units remain.
    EXPECT_EQ(descriptions[1], std::u16string(127, u'x'));
    EXPECT_EQ(descriptions[9], std::u16string(128, u'j'));
}

TEST_F(PlaybackEngineTest, FailedActivationWarnsOnceAndKeepsThePortAttached)
{
    synth.failingActivations = {"port-a"};
    engine.SetUp();
    // Activation of the default port fails: one warning, yet the port is still added and a play
    // goes ahead.
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::PortActivationFailed));
    EXPECT_THAT(synth.Calls(), ::testing::Contains("AddPort(1)"));
    engine.OnPlay(song, playFile);
    EXPECT_EQ(engine.State(), PlaybackState::Playing);
}

// Objects that could not be made leave the engine without a port: each case
// warns, and Play, Stop, a switch and the teardown still run without using one.
struct MissingObjectCase {
    const char* name;
    std::function<void(RecordingSynthesizer&)> arrange;
    EngineMessage setUpMessage;
};

class MissingObjectTest : public PlaybackEngineTest, public ::testing::WithParamInterface<MissingObjectCase> {};

TEST_P(MissingObjectTest, WarnsAndKeepsRunningWithoutSound)
{
    // Breaks the synthesizer as the case names before set-up.
    GetParam().arrange(synth);
    engine.SetUp();
    EXPECT_THAT(messages.received, ElementsAre(GetParam().setUpMessage));
    messages.received.clear();

    engine.OnPlay(song, playFile);
    // With no port, a play warns CannotPlay before writing anything: no play file and no segment
    // loaded.
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::CannotPlay));
    EXPECT_FALSE(PlayFileExists());
    EXPECT_FALSE(engine.IsPlaying());
    engine.SwitchPort(1);
    engine.OnStop();
    engine.TearDown();
    // The later calls leave nothing held.
    EXPECT_EQ(synth.PortsHeld(), 0);
    EXPECT_EQ(synth.SegmentsHeld(), 0);
    EXPECT_THAT(synth.Calls(), ::testing::Not(::testing::Contains("LoadSegment=1")));
}

// Failing to open or finding no port warns NoPort; a port that cannot be created warns
// PortActivationFailed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingObjectTest,
    ::testing::Values(
        MissingObjectCase{"StackDoesNotOpen", [](RecordingSynthesizer& s) { s.openFails = true; }, EngineMessage::NoPort},
        MissingObjectCase{"NoPortAtAll", [](RecordingSynthesizer& s) { s.ports.clear(); }, EngineMessage::NoPort},
        MissingObjectCase{"PortCannotBeCreated", [](RecordingSynthesizer& s) { s.createPortFails = true; },
                          EngineMessage::PortActivationFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackEngineTest, PlayWritesTheSongThenLoadsAndStartsIt)
{
    Ready().OnPlay(song, playFile);
    // Segment handle 1, loaded from exactly the bytes WriteStandardMidi gives for the song.
    EXPECT_THAT(synth.Calls(), ElementsAre("LoadSegment=1", "Play(1)"));
    ASSERT_EQ(synth.LoadedFiles().size(), 1u);
    EXPECT_EQ(synth.LoadedFiles()[0], WriteStandardMidi(song));
    EXPECT_TRUE(PlayFileExists());
    EXPECT_THAT(messages.received, IsEmpty());
}

TEST_F(PlaybackEngineTest, PlayWhilePlayingStopsAndStartsAgainFromANewFile)
{
    Ready().OnPlay(song, playFile);
    const std::uint8_t marker[] = {0xFF, 0x06, 0x01, 'x'};
    // A marker makes the second song differ, so the second load is seen to come from a newly
    // written file.
    song.AddMsgTail(0, 0, marker);
    synth.ClearCalls();
    engine.OnPlay(song, playFile);
    // The playing segment is stopped and given back before the next is loaded, so one segment is
    // held at a time.
    EXPECT_THAT(synth.Calls(), ElementsAre("IsPlaying(1)", "Stop(1)", "GiveBack(1)", "LoadSegment=2", "Play(2)"));
    EXPECT_EQ(synth.LoadedFiles().at(1), WriteStandardMidi(song));
    EXPECT_EQ(synth.SegmentsHeld(), 1);
}

TEST_F(PlaybackEngineTest, PlayAfterTheEndGivesTheFinishedSegmentBackFirst)
{
    Ready().OnPlay(song, playFile);
    synth.FinishPlaying();
    synth.ClearCalls();
    engine.OnPlay(song, playFile);
    // The finished segment no longer plays, so it is given back without a Stop.
    EXPECT_THAT(synth.Calls(), ElementsAre("IsPlaying(1)", "GiveBack(1)", "LoadSegment=2", "Play(2)"));
    EXPECT_EQ(synth.SegmentsHeld(), 1);
}

TEST_F(PlaybackEngineTest, FailedLoadWarnsAndLeavesTheFileForTheNextStop)
{
    synth.loadFails = true;
    Ready().OnPlay(song, playFile);
    // The load failed: nothing plays, the state stays Ready, and the written file remains until
    // OnStop deletes it without calling the synthesizer.
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::PlayFileLoadFailed));
    EXPECT_THAT(synth.Calls(), ElementsAre("LoadSegment=none"));
    EXPECT_EQ(engine.State(), PlaybackState::Ready);
    EXPECT_TRUE(PlayFileExists());
    synth.ClearCalls();
    engine.OnStop();
    EXPECT_FALSE(PlayFileExists());
    EXPECT_THAT(synth.Calls(), IsEmpty());
}

TEST_F(PlaybackEngineTest, PlayFileThatCannotBeCreatedWarnsAndLoadsNothing)
{
    // A path in a folder that does not exist: the write fails before any synthesizer call.
    const auto unreachable = dir / "no-such-dir" / "song_tamsel.tmp";
    Ready().OnPlay(song, unreachable);
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::PlayFileCreateFailed));
    EXPECT_THAT(synth.Calls(), IsEmpty());
    EXPECT_EQ(engine.State(), PlaybackState::Ready);
}

// A file of the playback file's name that the engine did not write is the
// user's: a stop used to delete it, and a Play to empty it.
TEST_F(PlaybackEngineTest, AFileItDidNotWriteIsNeitherOverwrittenNorDeleted)
{
    const std::string mine = "the user's own file";
    // A file written outside the engine under the play file's name.
    std::ofstream(playFile) << mine;
    // A stop before any play leaves it as it is.
    Ready().OnStop();
    EXPECT_EQ(ReadWholeFile(playFile), mine);

    // Without a fallback folder nothing plays.
    engine.OnPlay(song, playFile);
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::PlayFileCreateFailed));
    EXPECT_EQ(ReadWholeFile(playFile), mine);

    // With one, the song plays from a file there.
    test::TempFolder fallback;
    // With a fallback folder the engine writes there; WrittenPlayFile reports the path and a stop
    // deletes it.
    engine.SetPlayFileFallback(fallback.Path());
    engine.OnPlay(song, playFile);
    EXPECT_TRUE(engine.IsPlaying());
    const auto written = engine.WrittenPlayFile();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->parent_path(), fallback.Path());
    EXPECT_EQ(ReadWholeFile(*written), WriteStandardMidi(song));
    engine.OnStop();
    EXPECT_FALSE(std::filesystem::exists(*written));
    // Teardown still leaves the user's file.
    engine.TearDown();
    EXPECT_EQ(ReadWholeFile(playFile), mine);
}

TEST_F(PlaybackEngineTest, TwoPlayersOfOneSongEachWriteAndDeleteTheirOwnFile)
{
    test::TempFolder fallback;
    RecordingSynthesizer otherSynth;
    otherSynth.ports = Ports({u"Built-in"});
    PlaybackEngine other(otherSynth, messages);
    other.SetUp();
    // Both engines share one fallback folder.
    for (PlaybackEngine* player : {&engine, &other}) player->SetPlayFileFallback(fallback.Path());
    // A file that a player of the same process id left behind takes the first fallback name.
    std::ofstream(FallbackPlayFile(playFile, fallback.Path(), static_cast<long>(::getpid()))) << "left behind";

    // The first engine writes the play file itself; the second writes elsewhere, neither over the
    // play file nor over the file left under this process's fallback name.
    Ready().OnPlay(song, playFile);
    other.OnPlay(song, playFile);
    ASSERT_TRUE(engine.WrittenPlayFile() && other.WrittenPlayFile());
    EXPECT_EQ(*engine.WrittenPlayFile(), playFile);
    EXPECT_NE(*other.WrittenPlayFile(), playFile);
    EXPECT_EQ(ReadWholeFile(*other.WrittenPlayFile()), WriteStandardMidi(song));
    const auto othersFile = *other.WrittenPlayFile();

    // Each engine deletes only its own file: stopping the first leaves the second's, the second's
    // teardown removes it, and the file left behind is untouched.
    engine.OnStop();
    EXPECT_FALSE(PlayFileExists());
    EXPECT_TRUE(std::filesystem::exists(othersFile));
    other.TearDown();
    EXPECT_FALSE(std::filesystem::exists(othersFile));
    EXPECT_EQ(ReadWholeFile(FallbackPlayFile(playFile, fallback.Path(), static_cast<long>(::getpid()))), "left behind");
}

TEST_F(PlaybackEngineTest, AFilePutInThePlaybackFilesPlaceIsNotDeleted)
{
    Ready().OnPlay(song, playFile);
    const auto replacement = dir / "replacement";
    std::ofstream(replacement) << "saved over it";
    // The written file is replaced at the same path before the stop.
    std::filesystem::rename(replacement, playFile);
    engine.OnStop();
    EXPECT_EQ(ReadWholeFile(playFile), "saved over it");
}

TEST_F(PlaybackEngineTest, StopWithNoSegmentDeletesOnlyTheFileOfAFailedPlay)
{
    synth.loadFails = true;
    Ready().OnPlay(song, playFile);
    ASSERT_TRUE(PlayFileExists());
    synth.ClearCalls();
    // The failed play's file is deleted with no synthesizer call.
    engine.OnStop();
    EXPECT_FALSE(PlayFileExists());
    EXPECT_THAT(synth.Calls(), IsEmpty());
    engine.OnStop();  // and with no file, nothing at all
    EXPECT_THAT(synth.Calls(), IsEmpty());
}

// Each row of the state table: how to reach the state, the operation that
// leaves it, and where it must go.
class StateTableTest;
// One row: reach brings the engine to before, leave should move it to after, with the play file
// present or not and the given number of segments held.
struct StateRow {
    const char* name;
    std::function<void(StateTableTest&)> reach;
    std::function<void(StateTableTest&)> leave;
    PlaybackState before;
    PlaybackState after;
    bool fileAfter;
    int segmentsAfter;
};

class StateTableTest : public PlaybackEngineTest, public ::testing::WithParamInterface<StateRow> {
public:
    // Short names for the calls a row makes; End makes the segment finish playing.
    void Play() { engine.OnPlay(song, playFile); }
    void Stop() { engine.OnStop(); }
    void Close() { engine.TearDown(); }
    void SetUpEngine() { engine.SetUp(); }
    void End() { synth.FinishPlaying(); }
};

TEST_P(StateTableTest, MovesAsTheTableSays)
{
    const StateRow& row = GetParam();
    row.reach(*this);
    ASSERT_EQ(engine.State(), row.before);
    row.leave(*this);
    EXPECT_EQ(engine.State(), row.after);
    EXPECT_EQ(PlayFileExists(), row.fileAfter);
    EXPECT_EQ(synth.SegmentsHeld(), row.segmentsAfter);
    // No row may warn.
    EXPECT_THAT(messages.received, IsEmpty());
}

using S = StateTableTest;
// Playing and Finished hold the file and one segment; Stop and TearDown give both back from
// either; Play from Finished starts again.
INSTANTIATE_TEST_SUITE_P(
    Rows, StateTableTest,
    ::testing::Values(
        StateRow{"NotSetUpToReady", [](S&) {}, [](S& t) { t.SetUpEngine(); }, PlaybackState::NotSetUp, PlaybackState::Ready, false, 0},
        StateRow{"ReadyPlayToPlaying", [](S& t) { t.SetUpEngine(); }, [](S& t) { t.Play(); }, PlaybackState::Ready,
                 PlaybackState::Playing, true, 1},
        StateRow{"PlayingEndToFinished", [](S& t) { t.SetUpEngine(), t.Play(); }, [](S& t) { t.End(); }, PlaybackState::Playing,
                 PlaybackState::Finished, true, 1},
        StateRow{"PlayingStopToReady", [](S& t) { t.SetUpEngine(), t.Play(); }, [](S& t) { t.Stop(); }, PlaybackState::Playing,
                 PlaybackState::Ready, false, 0},
        StateRow{"FinishedStopToReady", [](S& t) { t.SetUpEngine(), t.Play(), t.End(); }, [](S& t) { t.Stop(); },
                 PlaybackState::Finished, PlaybackState::Ready, false, 0},
        StateRow{"FinishedPlayToPlaying", [](S& t) { t.SetUpEngine(), t.Play(), t.End(); }, [](S& t) { t.Play(); },
                 PlaybackState::Finished, PlaybackState::Playing, true, 1},
        StateRow{"PlayingTeardownToClosed", [](S& t) { t.SetUpEngine(), t.Play(); }, [](S& t) { t.Close(); },
                 PlaybackState::Playing, PlaybackState::Closed, false, 0},
        StateRow{"FinishedTeardownToClosed", [](S& t) { t.SetUpEngine(), t.Play(), t.End(); }, [](S& t) { t.Close(); },
                 PlaybackState::Finished, PlaybackState::Closed, false, 0},
        StateRow{"ReadyTeardownToClosed", [](S& t) { t.SetUpEngine(); }, [](S& t) { t.Close(); }, PlaybackState::Ready,
                 PlaybackState::Closed, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackEngineTest, StopOrderIsStopThenGiveBackThenDelete)
{
    Ready().OnPlay(song, playFile);
    synth.ClearCalls();
    engine.OnStop();
    // Stop first asks whether the segment plays, stops it, then gives it back, with no other
    // synthesizer call.
    EXPECT_THAT(synth.Calls(), ElementsAre("IsPlaying(1)", "Stop(1)", "GiveBack(1)"));
}

TEST_F(PlaybackEngineTest, TeardownWhilePlayingGivesEverythingBackInOrder)
{
    Ready().OnPlay(song, playFile);
    synth.ClearCalls();
    engine.TearDown();
    // The port goes first, removed and released, then the synthesizer is closed down, and the
    // segment is given back last.
    EXPECT_THAT(synth.Calls(), ElementsAre("RemovePort(1)", "ReleasePort(1)", "CloseDown", "GiveBack(1)"));
    EXPECT_EQ(synth.PortsHeld(), 0);
    engine.TearDown();  // a second teardown does nothing
    // Still just the four calls of the first teardown.
    EXPECT_THAT(synth.Calls(), ::testing::SizeIs(4));
}

TEST_F(PlaybackEngineTest, PlayFileThatCannotBeDeletedThrowsAfterTheResourcesGoBack)
{
    // The folder is the child's, who then takes its own write permission away.
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    // When run as root, the folder is given another owner and the temp folder is opened for search
    // by others, so the child can still reach it.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(locked.c_str(), 65534, 65534), 0);
        std::filesystem::permissions(dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    }
    // Runs the body in a child that returns 0 only if every step goes as expected; each other code
    // names the step that did not.
    const int status = test::InChild(
        [&] {
            RecordingSynthesizer childSynth;
            childSynth.ports = Ports({u"Built-in"});
            PlaybackEngine child(childSynth, messages);
            child.SetUp();
            child.OnPlay(song, locked / "song_tamsel.tmp");
            if (!child.IsPlaying()) return 1;
            // Leaves the folder readable and searchable but not writable, so the play file in it
            // cannot be deleted.
            std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            try {
                // The delete fails after the segment is stopped, so OnStop throws a FileError for
                // Delete.
                child.OnStop();
                return 2;
            } catch (const FileError& error) {
                if (error.Operation() != FileOperation::Delete) return 3;
            }
            try {
                // Teardown throws as well, yet the engine ends Closed, its port and segment given
                // back, and the file is still there.
                child.TearDown();
                return 4;
            } catch (const FileError&) {
            }
            if (child.State() != PlaybackState::Closed || childSynth.PortsHeld() != 0 || childSynth.SegmentsHeld() != 0) return 5;
            return std::filesystem::exists(locked / "song_tamsel.tmp") ? 0 : 6;
        },
        true);
    EXPECT_EQ(status, 0);
}

TEST_F(PlaybackEngineTest, DestructionWithoutTeardownGivesEverythingBack)
{
    {
        PlaybackEngine local(synth, messages);
        local.SetUp();
        local.OnPlay(song, playFile);
    }
    // Destruction alone leaves nothing held and the synthesizer closed down.
    EXPECT_EQ(synth.PortsHeld(), 0);
    EXPECT_EQ(synth.SegmentsHeld(), 0);
    EXPECT_THAT(synth.Calls(), ::testing::Contains("CloseDown"));
}

TEST_F(PlaybackEngineTest, SwitchPortRecreatesOnlyForAnotherValidIndex)
{
    synth.ports = Ports({u"A", u"B", u"C"});
    Ready();
    // 0 is the current port; -1, 3 and 10 fall outside the three ports. None makes a call.
    for (int ignored : {0, -1, 3, 10}) engine.SwitchPort(ignored);
    EXPECT_THAT(synth.Calls(), IsEmpty());
    EXPECT_EQ(engine.PortIndex(), 0);

    engine.SwitchPort(2);
    // The old port goes before the new one is made; the new handle is 2, as port handles count on.
    EXPECT_THAT(synth.Calls(), ElementsAre("RemovePort(1)", "ReleasePort(1)", "CreatePort(port-c)=2", "Activate(2)", "AddPort(2)"));
    EXPECT_EQ(engine.PortIndex(), 2);
    EXPECT_EQ(synth.PortsHeld(), 1);

    synth.ClearCalls();
    engine.OnPlay(song, playFile);
    // Segment handles count apart from port handles, so the first segment is still 1.
    EXPECT_THAT(synth.Calls(), ElementsAre("LoadSegment=1", "Play(1)"));
}

TEST_F(PlaybackEngineTest, SwitchToAPortThatFailsToActivateWarnsAndUsesIt)
{
    synth.failingActivations = {"port-b"};
    Ready().SwitchPort(1);
    EXPECT_THAT(messages.received, ElementsAre(EngineMessage::PortActivationFailed));
    EXPECT_EQ(engine.PortIndex(), 1);
    // The port is added despite its failed activation, and the index moves to it.
    EXPECT_THAT(synth.Calls(), ::testing::Contains("AddPort(2)"));
}

TEST_F(PlaybackEngineTest, TransportActsOnlyOnAHeldSongAndPlacesItInBarsAndBeats)
{
    using namespace std::chrono_literals;
    // 96 ticks a quarter at 120 a minute in 3/4: a beat is half a second, the song six seconds.
    CMidi waltz(1, 96);
    // Time signature 3/4; 1152 ticks are 12 quarters, 500 ms each at the default tempo, 6 s in
    // all.
    waltz.InsertMsg(0, 0, std::vector<std::uint8_t>{0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});
    waltz.InsertMsg(0, 0, std::vector<std::uint8_t>{0x90, 60, 100});
    waltz.InsertMsg(1152, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    Ready();
    // Before any song is held, transport calls are ignored: no synthesizer call, no position, zero
    // length.
    engine.Pause();
    engine.Resume();
    engine.Seek(1s);
    EXPECT_THAT(synth.Calls(), IsEmpty());
    EXPECT_EQ(engine.Position(), std::nullopt);
    EXPECT_EQ(engine.Length(), 0ns);

    // A start past 0 goes through PlayFrom.
    engine.OnPlayFrom(waltz, playFile, 1500ms);
    EXPECT_EQ(engine.Length(), 6s);
    EXPECT_EQ(engine.Position()->time, 1500ms);
    engine.Seek(2250ms);
    engine.Pause();
    EXPECT_TRUE(engine.IsPaused());
    // A paused song still counts as playing.
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_EQ(engine.State(), PlaybackState::Playing);
    const auto position = engine.Position();
    ASSERT_TRUE(position);
    // 2250 ms is 4.5 quarters, 432 ticks. A bar is 3 × 96 = 288 ticks, so 432 is one bar in plus
    // 144 ticks, beat 2 of bar 2 with 48 ticks over.
    EXPECT_EQ(position->tick, 432u);
    EXPECT_EQ(position->barBeat, (BarBeat{2, 2, 48}));
    EXPECT_TRUE(position->paused);
    engine.Resume();
    EXPECT_FALSE(engine.IsPaused());
    // Seeks stay within the song.
    engine.Seek(-1s);
    engine.Seek(1h);
    EXPECT_THAT(synth.Calls(), ::testing::IsSupersetOf({"PlayFrom(1,1500ms)", "Seek(1,2250ms)", "Pause(1)", "Resume(1)", "Seek(1,0ms)", "Seek(1,6000ms)"}));
    // Starting at the beginning is a plain Play.
    synth.ClearCalls();
    // A start at 0 is a plain Play; the second segment is handle 2.
    engine.OnPlayFrom(waltz, playFile, 0s);
    EXPECT_THAT(synth.Calls(), ::testing::Contains("Play(2)"));
}

TEST_F(PlaybackEngineTest, TransportSettingsAreBroughtIntoRangeAndPassedOnWhenTheyChange)
{
    Ready();
    TransportSettings settings;
    settings.speed = 9;
    settings.transpose = -20;
    settings.volumePercent = 150;
    settings.repeat = true;
    settings.muted.set(9);
    // The same settings twice reach the synthesizer only once.
    engine.SetTransport(settings);
    engine.SetTransport(settings);
    // Speed 9 is clamped to 4, transpose -20 to -12 and volume 150 to 100.
    EXPECT_EQ(engine.Transport().speed, 4);
    EXPECT_EQ(engine.Transport().transpose, -12);
    EXPECT_EQ(engine.Transport().volumePercent, 100);
    // muted prints from channel 15 down to 0, so channel 9 is the seventh character.
    EXPECT_THAT(synth.Calls(), ElementsAre("SetTransport(speed=4,transpose=-12,volume=100,repeat=1,muted=0000001000000000)"));
}

}  // namespace
}  // namespace tamsel
