#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "playback/song_clock.h"
#include "playback/test_support.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Records where on the output each song starts and each note, program
// change and all-notes-off lands, as "frame what": enough to see on which
// frame the clock applied each command, without the volume and reset
// messages around them.
struct Recorder final : FramedSink {
    void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override
    {
        const int status = message[0] & 0xF0;
        const std::string channel = std::to_string((message[0] & 0x0F) + 1);
        const std::string at = std::to_string(base + frame) + " ";
        if (status == 0x90 && message[2] > 0) got.push_back(at + "on " + channel + " " + std::to_string(message[1]));
        else if (status == 0x80 || status == 0x90) got.push_back(at + "off " + channel + " " + std::to_string(message[1]));
        else if (status == 0xC0) got.push_back(at + "program " + channel + " " + std::to_string(message[1]));
        else if (status == 0xB0 && message[1] == 123) got.push_back(at + "all notes off " + channel);
    }
    void SongStarts() override { got.push_back(std::to_string(base) + " start"); }
    std::vector<std::string> got;
};

// The clock driven as the built-in synthesizer's audio callback drives it,
// in buffers of 64 frames at 1000 frames a second (a frame is a millisecond
// of song at its own speed). A song that ends rings out at once, so that
// one readied next starts on its end frame.
struct ClockRig {
    static constexpr std::int64_t kBuffer = 64;
    static constexpr std::int64_t kRate = 1000;

    void Callback()
    {
        clock.TakeCommands(frame, out);
        clock.AdvanceTo(frame + kBuffer, kRate, out);
        while (clock.Ended()) {
            clock.Finish();
            if (!clock.StartQueued(clock.EndFrame(), out)) break;
            clock.AdvanceTo(frame + kBuffer, kRate, out);
        }
        frame += kBuffer;
    }
    void RunTo(std::int64_t until)
    {
        while (frame < until) Callback();
    }

    SongClock clock;
    Recorder out;
    std::int64_t frame = 0;
};

std::shared_ptr<const TimedSong> Timed(std::initializer_list<std::pair<std::uint32_t, Bytes>> events, std::uint32_t end)
{
    return std::make_shared<const TimedSong>(TimedSong::FromSong(test::Song(500, events, end)));
}

// 500 ms: a note on channel 1 and a drum hit (0 to 100 ms), a note on channel 2 (250 to 400 ms).
std::shared_ptr<const TimedSong> TwoNotes()
{
    return Timed({{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}}, {100, {0x80, 60, 0}}, {100, {0x89, 36, 0}},
                  {250, {0x91, 64, 90}}, {400, {0x81, 64, 0}}},
                 500);
}

// 150 ms: one note on channel 3, 0 to 100 ms.
std::shared_ptr<const TimedSong> OneNote(std::uint8_t key)
{
    return Timed({{0, {0x92, key, 100}}, {100, {0x82, key, 0}}}, 150);
}

// Commands the controller posts at a frame, between two callbacks.
struct Step {
    std::int64_t frame;
    std::function<void(SongClock&)> post;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::int64_t until;
    std::vector<std::string> expected;
};

void Play(const Case& c)
{
    SCOPED_TRACE(c.name);
    ClockRig rig;
    for (const Step& step : c.steps) {
        rig.RunTo(step.frame);
        step.post(rig.clock);
    }
    rig.RunTo(c.until);
    EXPECT_EQ(rig.out.got, c.expected);
}

const std::vector<std::string> kFromFrame128 = {
    "128 start",       "128 program 1 5", "128 on 1 60", "128 on 10 36",
    "228 off 1 60",    "228 off 10 36",   "378 on 2 64", "528 off 2 64",
};

TEST(SongClockTest, AppliesEachCommandOnTheFrameOfTheCallbackThatTakesIt)
{
    const auto song = TwoNotes();
    const Case cases[] = {
        {"start: the song's frame 0 is the callback's first", {{128, [&](SongClock& c) { c.Start(song, 0ms, {}); }}}, 704,
         kFromFrame128},
        {"start partway: the song's state there, then on from it",
         {{64, [&](SongClock& c) { c.Start(song, 200ms, {}); }}},
         512,
         {"64 start", "64 program 1 5", "114 on 2 64", "264 off 2 64"}},
        {"stop: what sounds falls silent, and nothing more plays",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }}, {64, [](SongClock& c) { c.Stop(); }}},
         704,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "64 off 1 60", "64 off 10 36", "64 all notes off 1",
          "64 all notes off 10"}},
        {"pause and resume: the song stands still between",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }},
          {64, [](SongClock& c) { c.Pause(); }},
          {320, [](SongClock& c) { c.Resume(); }}},
         832,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "64 off 1 60", "64 off 10 36", "64 all notes off 1",
          "64 all notes off 10", "506 on 2 64", "656 off 2 64"}},
        {"seek: silence, the state at the place sought, then on from it",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }}, {64, [](SongClock& c) { c.Seek(200ms); }}},
         512,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "64 off 1 60", "64 off 10 36", "64 all notes off 1",
          "64 all notes off 10", "64 program 1 5", "114 on 2 64", "264 off 2 64"}},
        {"transport: twice the speed from the present place",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }}, {128, [](SongClock& c) { c.SetTransport({.speed = 2}); }}},
         512,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36", "189 on 2 64",
          "264 off 2 64"}},
        {"transport: two semitones up for what starts after it",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }}, {128, [](SongClock& c) { c.SetTransport({.transpose = 2}); }}},
         512,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36", "250 on 2 66",
          "400 off 2 66"}},
        {"loop set, then cleared: passes of 200 ms, then on to the end",
         {{0, [&](SongClock& c) { c.Start(song, 0ms, {}); }},
          {64, [](SongClock& c) { c.SetLoop(LoopRange{0ms, 200ms}); }},
          {448, [](SongClock& c) { c.SetLoop(std::nullopt); }}},
         1024,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36",
          // Each jump sends the song's state at the loop's start.
          "200 program 1 5", "200 on 1 60", "200 on 10 36", "300 off 1 60", "300 off 10 36",
          "400 program 1 5", "400 on 1 60", "400 on 10 36", "500 off 1 60", "500 off 10 36",
          "650 on 2 64", "800 off 2 64"}},
        {"commands posted between two callbacks apply in their order",
         {{64, [&](SongClock& c) {
              c.Start(OneNote(70), 0ms, {});
              c.Start(song, 0ms, {});
              c.SetTransport({.speed = 2});
              c.Seek(200ms);
          }}},
         256,
         {"64 start", "64 start", "64 program 1 5", "89 on 2 64", "164 off 2 64"}},
        {"pause, seek, loop and resume with nothing held change nothing",
         {{64, [](SongClock& c) {
              c.Pause();
              c.Seek(100ms);
              c.SetLoop(LoopRange{0ms, 50ms});
              c.Resume();
          }},
          {128, [&](SongClock& c) { c.Start(song, 0ms, {}); }}},
         704,
         kFromFrame128},
    };
    for (const Case& c : cases) Play(c);
}

TEST(SongClockTest, ASongReadiedNextStartsOnTheFrameTheOneHeldRingsOut)
{
    const auto song = TwoNotes();
    const auto next = OneNote(72);
    const std::vector<std::string> first = {"0 start",       "0 program 1 5", "0 on 1 60",    "0 on 10 36",
                                            "100 off 1 60",  "100 off 10 36", "250 on 2 64",  "400 off 2 64"};
    const auto then = [&](std::vector<std::string> more) {
        std::vector<std::string> all = first;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const auto start = [&](SongClock& c) { c.Start(song, 0ms, {}); };
    const Case cases[] = {
        {"readied", {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}}, 1024,
         then({"500 all notes off 1", "500 all notes off 2", "500 all notes off 10", "500 start", "500 on 3 72", "600 off 3 72"})},
        {"readied in place of another",
         {{0, start}, {64, [&](SongClock& c) {
              c.Queue(OneNote(80), {});
              c.Queue(next, {});
          }}},
         1024,
         then({"500 all notes off 1", "500 all notes off 2", "500 all notes off 10", "500 start", "500 on 3 72", "600 off 3 72"})},
        {"readied, then the transport changed: it plays as changed",
         {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}, {448, [](SongClock& c) { c.SetTransport({.speed = 2}); }}},
         1024,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36", "250 on 2 64",
          "400 off 2 64", "474 all notes off 1", "474 all notes off 2", "474 all notes off 10", "474 start", "474 on 3 72",
          "524 off 3 72"}},
        {"readied, then dropped", {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}, {128, [&](SongClock& c) { c.Drop(*next); }}},
         1024, first},
        {"readied, started, then dropped: it falls silent",
         {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}, {512, [&](SongClock& c) { c.Drop(*next); }}},
         1024,
         then({"500 all notes off 1", "500 all notes off 2", "500 all notes off 10", "500 start", "500 on 3 72", "512 off 3 72",
               "512 all notes off 3"})},
        {"readied, then another song started: nothing follows it",
         {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}, {128, [](SongClock& c) { c.Start(OneNote(80), 0ms, {}); }}},
         1024,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36", "128 all notes off 1",
          "128 all notes off 10", "128 start", "128 on 3 80", "228 off 3 80"}},
        {"readied, then stopped: nothing follows",
         {{0, start}, {64, [&](SongClock& c) { c.Queue(next, {}); }}, {128, [](SongClock& c) { c.Stop(); }}, {256, start}},
         1024,
         {"0 start", "0 program 1 5", "0 on 1 60", "0 on 10 36", "100 off 1 60", "100 off 10 36", "128 all notes off 1",
          "128 all notes off 10", "256 start", "256 program 1 5", "256 on 1 60", "256 on 10 36", "356 off 1 60",
          "356 off 10 36", "506 on 2 64", "656 off 2 64"}},
        {"readied with nothing held: ignored", {{0, [&](SongClock& c) { c.Queue(next, {}); }}, {128, start}}, 1024,
         {"128 start", "128 program 1 5", "128 on 1 60", "128 on 10 36", "228 off 1 60", "228 off 10 36", "378 on 2 64",
          "528 off 2 64"}},
    };
    for (const Case& c : cases) Play(c);
}

// The controller sees at once what its commands leave, before the clock has
// taken them, and then what the clock reports as it plays.
TEST(SongClockTest, ReportsWhatTheCommandsLeaveUntilTheClockHasTakenThem)
{
    const auto song = TwoNotes();
    const auto next = OneNote(72);
    ClockRig rig;
    SongClock& clock = rig.clock;
    EXPECT_EQ(clock.Now().song, nullptr);
    EXPECT_FALSE(clock.Now().playing);

    clock.Start(song, 300ms, {});
    EXPECT_EQ(clock.Now().song, song.get());
    EXPECT_TRUE(clock.Now().playing);
    EXPECT_EQ(clock.Now().time, 300ms);
    rig.RunTo(64);
    EXPECT_EQ(clock.Now().time, 364ms);

    clock.Pause();
    EXPECT_TRUE(clock.Now().paused);
    rig.RunTo(256);
    EXPECT_TRUE(clock.Now().paused);
    EXPECT_EQ(clock.Now().time, 364ms);
    clock.Seek(100ms);
    EXPECT_EQ(clock.Now().time, 100ms);
    EXPECT_TRUE(clock.Now().paused) << "a seek keeps a pause";
    clock.Resume();
    EXPECT_FALSE(clock.Now().paused);
    rig.RunTo(320);
    EXPECT_EQ(clock.Now().time, 164ms);

    // The song readied next is the one reported once the clock has started
    // it, on frame 656, where the first ends.
    clock.Queue(next, {});
    EXPECT_EQ(clock.Now().song, song.get());
    rig.RunTo(640);
    EXPECT_EQ(clock.Now().song, song.get());
    rig.RunTo(704);
    EXPECT_EQ(clock.Now().song, next.get());
    EXPECT_EQ(clock.Now().time, 48ms);
    // A seek now seeks in the song that followed, which the controller never started itself.
    clock.Seek(20ms);
    EXPECT_EQ(clock.Now().song, next.get());
    EXPECT_EQ(clock.Now().time, 20ms);

    // Out to its end it is no longer playing and stands at its end; a seek plays it again.
    rig.RunTo(1024);
    EXPECT_FALSE(clock.Now().playing);
    EXPECT_EQ(clock.Now().time, 150ms);
    EXPECT_EQ(clock.Now().song, next.get());
    clock.Seek(50ms);
    EXPECT_TRUE(clock.Now().playing);
    rig.RunTo(1088);
    EXPECT_TRUE(clock.Now().playing);
    EXPECT_EQ(clock.Now().time, 114ms);

    clock.Stop();
    EXPECT_EQ(clock.Now().song, nullptr);
    EXPECT_FALSE(clock.Now().playing);
    rig.RunTo(1152);
    EXPECT_EQ(clock.Now().song, nullptr);
}

// Commands posted while no clock runs are dropped by Reset, songs and all,
// and the report is empty; a clock that starts later finds nothing to do.
TEST(SongClockTest, ResetDropsWhatTheClockNeverTook)
{
    ClockRig rig;
    rig.clock.Start(TwoNotes(), 0ms, {});
    rig.clock.Queue(OneNote(72), {});
    rig.clock.Reset();
    EXPECT_EQ(rig.clock.Now().song, nullptr);
    rig.RunTo(1024);
    EXPECT_TRUE(rig.out.got.empty()) << ::testing::PrintToString(rig.out.got);
}

// A controller thread posts every kind of command while a clock thread
// drives the clock, as the window and the audio callback do: each report is
// of a song the controller gave, within its length, and what the clock
// finished with comes back to be freed (the sanitizer builds check that
// nothing leaks or races). Bounded by the count of commands, not by time.
TEST(SongClockTest, AControllerAndAClockThreadShareTheCommandPath)
{
    const std::shared_ptr<const TimedSong> songs[] = {TwoNotes(), OneNote(70), OneNote(72)};
    SongClock clock;
    std::atomic<bool> done{false};
    std::thread callback([&] {
        struct Discard final : FramedSink {
            void Deliver(std::span<const std::uint8_t>, std::int64_t) override {}
        } out;
        std::int64_t frame = 0;
        while (!done.load()) {
            clock.TakeCommands(frame, out);
            clock.AdvanceTo(frame + 64, 1000, out);
            while (clock.Ended()) {
                clock.Finish();
                if (!clock.StartQueued(clock.EndFrame(), out)) break;
                clock.AdvanceTo(frame + 64, 1000, out);
            }
            frame += 64;
            std::this_thread::yield();
        }
    });
    int foreign = 0;
    int pastEnd = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto& song = songs[i % 3];
        switch (i % 9) {
        case 0: clock.Start(song, std::chrono::milliseconds(i % 200), {.speed = 1.0 + i % 3}); break;
        case 1: clock.Queue(song, {}); break;
        case 2: clock.Seek(std::chrono::milliseconds(i % 120)); break;
        case 3: clock.Pause(); break;
        case 4: clock.SetLoop(LoopRange{10ms, 90ms}); break;
        case 5: clock.Resume(); break;
        case 6: clock.SetTransport({.speed = 0.5 + i % 4, .transpose = i % 5}); break;
        case 7: clock.Drop(*songs[(i + 1) % 3]); break;
        case 8: if (i % 5 == 0) clock.Stop(); break;
        }
        const SongClock::Report report = clock.Now();
        if (report.song) {
            const bool ours = report.song == songs[0].get() || report.song == songs[1].get() || report.song == songs[2].get();
            if (!ours) ++foreign;
            else if (report.time > report.song->Length()) ++pastEnd;
        }
    }
    clock.Stop();
    done.store(true);
    callback.join();
    // The clock thread has gone: the controller may take up the rest.
    Recorder rest;
    clock.TakeCommands(0, rest);
    clock.Collect();
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(pastEnd, 0);
    EXPECT_EQ(clock.Now().song, nullptr);
}

}  // namespace
}  // namespace tamsel
