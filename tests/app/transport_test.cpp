// The window's transport without a window: what the row shows, what the
// items do to the engine and when they can act.
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_commands.h"
#include "app/logic/transport_display.h"
#include "command_fixture.h"
#include "model/hex_bytes.h"
#include "song_files.h"

namespace tamsel::app {

// gtest finds this PrintTo by argument-dependent lookup in TransportItems' namespace, so a failed
// EXPECT_EQ on items prints each flag by name instead of raw bytes.
void PrintTo(const TransportItems& items, std::ostream* out)
{
    *out << "{pauseResume " << items.pauseResume << ", seek " << items.seek << ", settings " << items.settings
         << ", running " << items.running << ", repeatChecked " << items.repeatChecked << ", playOrPause "
         << items.playOrPause << "}";
}

namespace test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Middle C held for 12 beats: six seconds at the default 120 a minute, in 4/4.
constexpr std::string_view kSixSecondSong =
    "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0"
    "4D 54 72 6B 00 00 00 0D"
    "00 90 3C 64  AD 00 80 3C 00  00 FF 2F 00";

// Turns the spaced hex text into a byte string for WriteBytes: Hex does the parsing, and its bytes
// are copied into the string one by one.
std::string Bytes(std::string_view hex)
{
    const auto bytes = tamsel::test::Hex(hex);
    return {bytes.begin(), bytes.end()};
}

TEST(TransportDisplayTest, ClockTextsRoundDownToTheSecondAndShowHoursFromAnHourOn)
{
    // FormatClock floors to whole seconds. It shows m:ss below an hour and h:mm:ss from 3600 s on,
    // with no cap on hours (100 h and 5 s gives 100:00:05). Negative times show as 0:00.
    const std::vector<std::pair<nanoseconds, std::string>> cases = {
        {0s, "0:00"},     {999ms, "0:00"},      {59'999ms, "0:59"},   {60s, "1:00"},
        {83s, "1:23"},    {3599s, "59:59"},     {3600s, "1:00:00"},   {3723s, "1:02:03"},
        {-2s, "0:00"},    {100h + 5s, "100:00:05"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(FormatClock(time), text) << time.count();
    // The pair joins elapsed and total with " / ", so 83 s and 296 s give 1:23 / 4:56.
    EXPECT_EQ(FormatElapsedAndTotal(83s, 296s), "1:23 / 4:56");
}

TEST(TransportDisplayTest, TheSliderSpansTheSongAndKeepsTimesWithinIt)
{
    struct Case {
        const char* what;
        nanoseconds length;
        int maximum;
        std::vector<std::pair<nanoseconds, int>> timeToValue;
        std::vector<std::pair<int, nanoseconds>> valueToTime;
    };
    constexpr auto kIntMax = std::numeric_limits<int>::max();
    // Half the largest 64-bit count of nanoseconds is about 146 years, whose milliseconds far
    // exceed an int. Its expected maximum of -1 means the exact maximum is not checked.
    const nanoseconds ages = nanoseconds(std::numeric_limits<std::int64_t>::max() / 2);
    const std::vector<Case> cases = {
        {"an empty song", 0s, 0, {{0s, 0}, {5s, 0}}, {{0, 0s}, {7, 0s}}},
        {"milliseconds of a song",
         296'500ms,
         296'500,
         {{-1s, 0}, {1'500'400us, 1500}, {296'500ms, 296'500}, {400s, 296'500}},
         {{-3, 0s}, {1500, 1500ms}, {296'500, 296'500ms}, {kIntMax, 296'500ms}}},
        // A tempo of minutes a beat can make a song longer than an int of milliseconds.
        {"a song longer than an int of milliseconds", ages, -1, {{ages, -1}, {-1s, 0}}, {{0, 0s}}},
    };
    for (const Case& c : cases) {
        const SliderScale scale(c.length);
        // A negative expected maximum skips the exact check and leaves only the check that the
        // maximum is not negative.
        if (c.maximum >= 0) {
            EXPECT_EQ(scale.Maximum(), c.maximum) << c.what;
        }
        EXPECT_GE(scale.Maximum(), 0) << c.what;
        // A negative expected value stands for the scale's own maximum, so the long song's end
        // maps to whatever cap the scale chose.
        for (const auto& [time, value] : c.timeToValue)
            EXPECT_EQ(scale.ValueAt(time), value < 0 ? scale.Maximum() : value) << c.what << " " << time.count();
        // Values map back to milliseconds and clamp to the song. A value of kIntMax on a 296.5 s
        // song gives 296.5 s, and 7 on an empty song gives 0.
        for (const auto& [value, time] : c.valueToTime) EXPECT_EQ(scale.TimeAt(value), time) << c.what << " " << value;
        // The slider's end is the song's end, to within one step.
        EXPECT_LE(scale.TimeAt(scale.Maximum()), c.length) << c.what;
        // The allowed gap is one slider step plus a millisecond. When the maximum is capped at an
        // int, a step is length / kIntMax, which is about 138 ns for 296.5 s, so only the long
        // song needs a wide margin.
        EXPECT_GE(scale.TimeAt(scale.Maximum()), c.length - (c.length / kIntMax + 1ms)) << c.what;
    }
}

// Builds the command stack as the window would, with a view that discards its texts. The engine
// sits over a recording synthesizer, TamselCommands over the engine, and TransportCommands over
// both. Members are initialised in declaration order, and each takes references to earlier
// members, so they must stay in this order.
class TransportTest : public ::testing::Test {
protected:
    struct NoView final : SongView {
        void ShowSongTexts(const std::u16string&, const std::u16string&, const std::u16string&) override {}
    };

    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    NoView view;
    PlaybackEngine engine{synth, messages};
    TamselCommands commands{engine, dialogs, view, folder.Path()};
    TransportCommands transport{engine, commands, dialogs};

    // StartUp runs before OpenFile, so every test begins with the six-second song loaded but not
    // yet played.
    void SetUp() override
    {
        commands.StartUp();
        WriteBytes(folder / "six.mid", Bytes(kSixSecondSong));
        commands.OpenFile(folder / "six.mid");
    }

    // -1 s stands for no position, which lets tests compare "nothing held" like any other time.
    [[nodiscard]] nanoseconds Place() const
    {
        const auto position = engine.Position();
        return position ? position->time : -1s;
    }
};

TEST_F(TransportTest, ShowsTheHeldSongsPlaceOrTheLoadedSongFromItsBeginning)
{
    struct Case {
        const char* what;
        std::optional<PlaybackPosition> position;
        nanoseconds heldLength;
        TransportDisplay expected;
    };
    // The expected fields run: length, slider maximum, slider value, time text, bar:beat text.
    // With nothing held, the length comes from the loaded song's timeline. Once a song is held, it
    // comes from heldLength, and a place past the end is clamped to it: 7 s against 6 s shows 0:06
    // and 6000, while bar:beat still comes from the position.
    const std::vector<Case> cases = {
        {"nothing held", std::nullopt, 0s, {6s, 6000, 0, "0:00 / 0:06", "1:1"}},
        {"held, part way", PlaybackPosition{2500ms, 2400, {2, 2, 0}, false}, 6s, {6s, 6000, 2500, "0:02 / 0:06", "2:2"}},
        {"held, a longer song", PlaybackPosition{61s, 0, {31, 3, 10}, true}, 90s, {90s, 90000, 61000, "1:01 / 1:30", "31:3"}},
        {"held, past its end", PlaybackPosition{7s, 6720, {4, 3, 0}, false}, 6s, {6s, 6000, 6000, "0:06 / 0:06", "4:3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeTransport(c.position, c.heldLength, commands.Timeline()), c.expected) << c.what;
    // With no song held and an empty timeline, the total is 0:00 too.
    EXPECT_EQ(DescribeTransport(std::nullopt, 0s, SongTimeline()).timeText, "0:00 / 0:00") << "before any song";
}

TEST_F(TransportTest, ItemsActOnlyWhileASongIsHeld)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        TransportItems expected;  // pause/resume, seek, settings, running, repeat checked, play or pause
    };
    // The steps share one engine, so each expectation depends on every step before it.
    // Pause/resume and seek need a held song, while settings and play-or-pause stay on until
    // teardown. A song played to its end keeps seek but loses pause/resume and running. Repeat's
    // check follows the toggles through Stop.
    const std::vector<Step> steps = {
        {"a song loaded, not played", [] {}, {false, false, true, false, false, true}},
        {"Play", [&] { commands.OnPlay(); }, {true, true, true, true, false, true}},
        {"pause", [&] { transport.OnPauseResume(); }, {true, true, true, false, false, true}},
        {"resume", [&] { transport.OnPauseResume(); }, {true, true, true, true, false, true}},
        {"repeat on", [&] { transport.OnRepeat(); }, {true, true, true, true, true, true}},
        {"played to its end", [&] { synth.FinishPlaying(); }, {false, true, true, false, true, true}},
        {"Stop", [&] { commands.OnStop(); }, {false, false, true, false, true, true}},
        {"repeat off", [&] { transport.OnRepeat(); }, {false, false, true, false, false, true}},
        {"the window closes", [&] { commands.TearDown(); }, {}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(transport.Items(), step.expected) << step.what;
    }
}

TEST_F(TransportTest, SkipsAndSeeksLandWithinTheSong)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        nanoseconds place;
    };
    // Skips move by 5 s and clamp to the range 0 to 6 s. From 5 s a skip forward stops at 6 s, so
    // the next skip back lands at 1 s, not 5 s.
    const std::vector<Step> steps = {
        {"5 s on", [&] { transport.OnSkipForward(); }, 5s},
        {"5 s on, past the end", [&] { transport.OnSkipForward(); }, 6s},
        {"5 s back", [&] { transport.OnSkipBack(); }, 1s},
        {"5 s back, before the start", [&] { transport.OnSkipBack(); }, 0s},
        {"the slider", [&] { transport.SeekTo(2500ms); }, 2500ms},
        {"the slider before the start", [&] { transport.SeekTo(-3s); }, 0s},
        {"the slider past the end", [&] { transport.SeekTo(1h); }, 6s},
        {"to the start", [&] { transport.OnToStart(); }, 0s},
    };
    // The song is played first because, as the end of the test shows, these commands do nothing
    // while no song is held.
    commands.OnPlay();
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Place(), step.place) << step.what;
    }

    synth.FinishPlaying();
    // After the song finishes, a seek restarts playback at the target instead of leaving it
    // stopped.
    transport.SeekTo(2s);
    EXPECT_TRUE(engine.IsPlaying()) << "a song played to its end plays again from where the slider goes";
    EXPECT_EQ(Place(), 2s);

    commands.OnStop();
    // Clearing the recorded calls lets the check show that none of the three commands reached the
    // synthesizer once playback stopped.
    synth.ClearCalls();
    transport.OnSkipForward();
    transport.SeekTo(3s);
    transport.OnPauseResume();
    EXPECT_EQ(synth.Calls(), std::vector<std::string>{}) << "nothing held, nothing to move";
}

TEST_F(TransportTest, PlayPauseStopAndTheSongStepsActOnTheOneSong)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        nanoseconds place;  // -1 s: no song held
        bool paused;
    };
    // Steps run in order on one song. Previous restarts it both late in it and near its start,
    // because nothing comes before it. Next goes to its end because nothing follows. After the
    // song finishes, play/pause starts again from 0 s, and stop leaves no place, shown as -1 s.
    const std::vector<Step> steps = {
        {"pause with nothing held", [&] { transport.OnPause(); }, -1s, false},
        {"play/pause plays the loaded song", [&] { transport.OnPlayPause(); }, 0s, false},
        {"play while playing goes on", [&] { transport.SeekTo(4s); transport.OnPlay(); }, 4s, false},
        {"play/pause pauses", [&] { transport.OnPlayPause(); }, 4s, true},
        {"pause while paused stays", [&] { transport.OnPause(); }, 4s, true},
        {"play resumes", [&] { transport.OnPlay(); }, 4s, false},
        {"pause", [&] { transport.OnPause(); }, 4s, true},
        {"play/pause resumes", [&] { transport.OnPlayPause(); }, 4s, false},
        {"previous, late in the song, starts it again", [&] { transport.OnPrevious(); }, 0s, false},
        {"previous near the start: nothing before the one song",
         [&] {
             transport.SeekTo(1s);
             transport.OnPrevious();
         },
         0s, false},
        {"next: nothing after it, so to its end", [&] { transport.OnNext(); }, 6s, false},
        {"previous after the end", [&] { synth.FinishPlaying(); transport.OnPrevious(); }, 0s, false},
        {"seek by an offset", [&] { transport.SeekBy(2500ms); }, 2500ms, false},
        {"seek by an offset, before the start", [&] { transport.SeekBy(-1h); }, 0s, false},
        {"play/pause after the end plays from the start",
         [&] {
             synth.FinishPlaying();
             transport.OnPlayPause();
         },
         0s, false},
        {"stop", [&] { transport.OnStop(); }, -1s, false},
        {"previous and next with nothing held", [&] { transport.OnPrevious(); transport.OnNext(); }, -1s, false},
        {"play plays the loaded song", [&] { transport.OnPlay(); }, 0s, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Place(), step.place) << step.what;
        EXPECT_EQ(engine.IsPaused(), step.paused) << step.what;
    }
    // Elapsed reads the held place: 0 right after playing from the start, and the seek target
    // after a seek.
    EXPECT_EQ(transport.Elapsed(), 0s);
    transport.SeekTo(3s);
    EXPECT_EQ(transport.Elapsed(), 3s);
}

TEST_F(TransportTest, SettingsSetWithoutADialogStayInTheirRanges)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        double speed;
        int volume;
        bool repeat;
        LoopMode loop;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cases run in order, so each starts from the settings the one before left. Speed clamps to
    // the range 0.25 to 4, and after a NaN the speed still reads 0.25, the value already set.
    // Volume clamps to the range 0 to 100. Repeat is on exactly when the loop is Track or
    // Playlist. The repeat item goes from Playlist to Track and then toggles between Track and
    // None.
    const std::vector<Case> cases = {
        {"speed", [&] { transport.SetSpeed(1.5); }, 1.5, 100, false, LoopMode::None},
        {"speed beyond 4", [&] { transport.SetSpeed(9); }, 4.0, 100, false, LoopMode::None},
        {"speed below a quarter", [&] { transport.SetSpeed(0.1); }, 0.25, 100, false, LoopMode::None},
        {"a speed that is no number", [&] { transport.SetSpeed(nan); }, 0.25, 100, false, LoopMode::None},
        {"volume", [&] { transport.SetVolume(40); }, 0.25, 40, false, LoopMode::None},
        {"volume above 100", [&] { transport.SetVolume(250); }, 0.25, 100, false, LoopMode::None},
        {"volume below 0", [&] { transport.SetVolume(-5); }, 0.25, 0, false, LoopMode::None},
        {"loop the song", [&] { transport.SetLoop(LoopMode::Track); }, 0.25, 0, true, LoopMode::Track},
        // A list of one song loops by repeating it, and says it loops the list.
        {"loop the list", [&] { transport.SetLoop(LoopMode::Playlist); }, 0.25, 0, true, LoopMode::Playlist},
        {"the repeat item chooses the song", [&] { transport.OnRepeat(); }, 0.25, 0, true, LoopMode::Track},
        {"and turns it off", [&] { transport.OnRepeat(); }, 0.25, 0, false, LoopMode::None},
        {"and on again", [&] { transport.OnRepeat(); }, 0.25, 0, true, LoopMode::Track},
        {"no loop", [&] { transport.SetLoop(LoopMode::None); }, 0.25, 0, false, LoopMode::None},
    };
    for (const Case& c : cases) {
        c.act();
        // Exact comparison works here because every expected speed is either the given value or a
        // clamp bound.
        EXPECT_EQ(engine.Transport().speed, c.speed) << c.what;
        EXPECT_EQ(engine.Transport().volumePercent, c.volume) << c.what;
        EXPECT_EQ(engine.Transport().repeat, c.repeat) << c.what;
        EXPECT_EQ(transport.Loop(), c.loop) << c.what;
    }
    // Shuffle is only set and read back here.
    transport.SetShuffle(true);
    EXPECT_TRUE(transport.Shuffle());
}

TEST_F(TransportTest, SpeedKeyAndVolumeAskWithTheCurrentValueAndKeepTheOtherSettings)
{
    struct Case {
        const char* what;
        void (TransportCommands::*command)();
        std::optional<double> answer;
        std::function<void(TransportSettings&)> expect;  // applied to the settings before
        std::string title;
    };
    const std::vector<Case> cases = {
        {"speed", &TransportCommands::OnSpeed, 1.5, [](TransportSettings& s) { s.speed = 1.5; }, "速度"},
        {"speed cancelled", &TransportCommands::OnSpeed, std::nullopt, [](TransportSettings&) {}, "速度"},
        {"speed beyond 4", &TransportCommands::OnSpeed, 10.0, [](TransportSettings& s) { s.speed = 4.0; }, "速度"},
        {"speed below a quarter", &TransportCommands::OnSpeed, 0.0, [](TransportSettings& s) { s.speed = 0.25; }, "速度"},
        {"key down", &TransportCommands::OnTranspose, -3.0, [](TransportSettings& s) { s.transpose = -3; }, "移調"},
        {"key beyond an octave", &TransportCommands::OnTranspose, 13.0, [](TransportSettings& s) { s.transpose = 12; }, "移調"},
        {"volume", &TransportCommands::OnVolume, 80.0, [](TransportSettings& s) { s.volumePercent = 80; }, "音量"},
        {"volume cancelled", &TransportCommands::OnVolume, std::nullopt, [](TransportSettings&) {}, "音量"},
    };
    // Every field starts off its default, including one muted channel, which shows that each
    // dialog command changes only its own field.
    TransportSettings start;
    start.speed = 0.5;
    start.transpose = 2;
    start.volumePercent = 60;
    start.muted.set(3);
    for (const Case& c : cases) {
        // Each case resets the engine, queues one dialog answer and clears the recorded requests,
        // so the cases stay independent. A nullopt answer stands for Cancel and leaves the
        // settings as they were.
        engine.SetTransport(start);
        dialogs.numberAnswers.push_back(c.answer);
        dialogs.numberRequests.clear();
        (transport.*c.command)();
        TransportSettings expected = start;
        c.expect(expected);
        // Answers are clamped as the direct setters clamp them: 10 becomes 4, 0 becomes 0.25, and
        // a key of 13 becomes 12.
        EXPECT_EQ(engine.Transport(), expected) << c.what;
        // Each command asks exactly once, even when the answer is cancelled.
        ASSERT_EQ(dialogs.numberRequests.size(), 1u) << c.what;
        const NumberRequest& request = dialogs.numberRequests.front();
        EXPECT_EQ(request.title, c.title) << c.what;
        // The dialog must open on the setting as it was before the change, and that value must lie
        // within the offered range.
        const double current = c.title == "速度" ? start.speed : c.title == "移調" ? start.transpose : start.volumePercent;
        EXPECT_EQ(request.value, current) << c.what;
        EXPECT_LE(request.minimum, current) << c.what;
        EXPECT_GE(request.maximum, current) << c.what;
    }
}

}  // namespace
}  // namespace test
}  // namespace tamsel::app
