// How the window's transport reads as a media player's properties.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/logic/mpris_values.h"

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// The cases show how the status is chosen: `running` gives Playing, `pauseResume` without
// `running` gives Paused, and anything else gives Stopped, even while `seek` is still offered.
// Each loop mode must survive a trip through its name and back. Any name that is not one of those
// three, including a lower-case spelling, gives no mode.
TEST(MprisValuesTest, StatusFollowsTheItemsAndLoopNamesRoundTrip)
{
    struct Case {
        TransportItems items;
        std::string_view status;
    };
    const std::vector<Case> cases = {
        {{}, "Stopped"},
        {{.pauseResume = true, .seek = true, .running = true}, "Playing"},
        {{.pauseResume = true, .seek = true}, "Paused"},
        {{.seek = true}, "Stopped"},  // played to its end
    };
    for (const Case& c : cases) EXPECT_EQ(PlaybackStatusName(c.items), c.status);
    for (const LoopMode mode : {LoopMode::None, LoopMode::Track, LoopMode::Playlist})
        EXPECT_EQ(LoopModeNamed(LoopStatusName(mode)), mode);
    EXPECT_EQ(LoopModeNamed("track"), std::nullopt);
    EXPECT_EQ(LoopModeNamed(""), std::nullopt);
}

TEST(MprisValuesTest, TimesVolumeAndRateConvertWithinTheirRanges)
{
    // Microseconds drops any part below a microsecond rather than rounding it, so 1999 ns gives 1,
    // not 2.
    EXPECT_EQ(Microseconds(1500ms), 1'500'000);
    EXPECT_EQ(Microseconds(1999ns), 1);
    EXPECT_EQ(FromMicroseconds(-2'500'000), -2500ms);
    // These checks ask only that the sign and a very large size survive at either end of the
    // 64-bit range. They ask for no exact value.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // An offset from a client may be anything; it must not wrap around.
    EXPECT_GT(FromMicroseconds(kMax), 100'000h);
    EXPECT_LT(FromMicroseconds(-kMax), -100'000h);

    struct VolumeCase {
        double fraction;
        std::optional<int> percent;
    };
    // A fraction becomes a rounded percent held to 0..100. So 1.7 gives 100 and -0.5 gives 0,
    // while 0.005 is half a percent and rounds up to 1. NaN gives no percent at all.
    const std::vector<VolumeCase> volumes = {
        {0.4, 40}, {1.0, 100}, {1.7, 100}, {-0.5, 0}, {0.005, 1}, {std::nan(""), std::nullopt},
    };
    for (const VolumeCase& c : volumes) EXPECT_EQ(VolumePercentOf(c.fraction), c.percent) << c.fraction;
    EXPECT_DOUBLE_EQ(VolumeFraction(40), 0.4);

    struct RateCase {
        double rate;
        std::optional<double> speed;
    };
    // Speeds are held to 0.25..4.0, so 9 gives 4.0 and 0.1 gives 0.25. A zero, negative or NaN
    // rate gives no speed instead of the lowest one.
    const std::vector<RateCase> rates = {
        {1.5, 1.5}, {9, 4.0}, {0.1, 0.25}, {0, std::nullopt}, {-1, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const RateCase& c : rates) EXPECT_EQ(SpeedForRate(c.rate), c.speed) << c.rate;
}

// A desktop's player controls decode the URL back to the file's own bytes.
TEST(MprisValuesTest, AFilesUrlKeepsEveryByteOfItsName)
{
    struct Case {
        std::string path;
        std::string_view url;
    };
    // Letters, digits, the marks in `-_.~` and slashes stay as they are. Every other byte becomes
    // % and two upper-case hex digits: a UTF-8 character byte by byte, a non-UTF-8 byte unchanged
    // in value, and `%#?;=+` too.
    const std::vector<Case> cases = {
        {"/songs/a-b_c.~1.mid", "file:///songs/a-b_c.~1.mid"},
        {"/my songs/夜.mid", "file:///my%20songs/%E5%A4%9C.mid"},
        {"/s\xE9\xFFng.mid", "file:///s%E9%FFng.mid"},  // Latin-1, not UTF-8
        {"/100%#?;=+.mid", "file:///100%25%23%3F%3B%3D%2B.mid"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileUrl(c.path), c.url) << c.path;
    // A relative path is taken from the current directory before it is made into a URL.
    EXPECT_EQ(FileUrl("x.mid"), FileUrl(std::filesystem::current_path() / "x.mid"));
}

TEST(MprisValuesTest, APositionJumpsWhenItDoesNotFollowThePlaying)
{
    struct Case {
        const char* what;
        nanoseconds before;
        nanoseconds after;
        nanoseconds passed;
        double speed;
        bool wasRunning;
        bool jumped;
    };
    // The cases expect a jump when the position moved unlike `passed` times `speed` while running,
    // or moved at all while paused. A 1 s wait at speed 2.0 that moved 2 s is no jump. 20 s gained
    // in 50 ms is a jump. A small lag, 40 ms moved in 50 ms, is no jump.
    const std::vector<Case> cases = {
        {"played on", 10s, 10050ms, 50ms, 1.0, true, false},
        {"played on at twice the speed", 10s, 12s, 1s, 2.0, true, false},
        {"a late timer", 10s, 13s, 3s, 1.0, true, false},
        {"back to the start (the repeat)", 50s, 0s, 50ms, 1.0, true, true},
        {"on, further than played", 10s, 30s, 50ms, 1.0, true, true},
        {"paused and left", 10s, 10s, 5s, 1.0, false, false},
        {"paused, then moved", 10s, 20s, 5s, 1.0, false, true},
        {"just paused, a little on", 10s, 10040ms, 50ms, 1.0, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PositionJumped(c.before, c.after, c.passed, c.speed, c.wasRunning), c.jumped) << c.what;
}

TEST(MprisValuesTest, ChangedPropertiesNamesEachDifference)
{
    PlayerValues before;
    before.status = "Playing";
    before.loopStatus = "None";
    struct Case {
        // A plain function pointer is enough, because every case's lambda captures nothing.
        void (*change)(PlayerValues&);
        std::vector<std::string_view> names;
    };
    const std::vector<Case> cases = {
        {[](PlayerValues&) {}, {}},
        {[](PlayerValues& v) { v.status = "Paused"; }, {"PlaybackStatus"}},
        {[](PlayerValues& v) { v.loopStatus = "Track"; }, {"LoopStatus"}},
        {[](PlayerValues& v) { v.rate = 2; }, {"Rate"}},
        {[](PlayerValues& v) { v.volume = 0.5; }, {"Volume"}},
        {[](PlayerValues& v) { v.track.title = "Other"; }, {"Metadata"}},
        {[](PlayerValues& v) {
             v.status = "Stopped";
             v.canPause = true;
             v.canSeek = true;
         },
         {"PlaybackStatus", "CanPause", "CanSeek"}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own copy of `before`, so one case's changes never carry into
        // the next.
        PlayerValues after = before;
        c.change(after);
        // The names are compared as an ordered vector. With several changes they must come in the
        // order shown, and a track title change is reported as Metadata.
        EXPECT_EQ(ChangedProperties(before, after), c.names);
    }
}

}  // namespace
}  // namespace tamsel::app::test
