// Scheduling precision of the performance thread, the time from Play to the
// first message, and the transport's costs on a 2-million-event song (seek to
// the first note there, pause and resume to their first message, the position
// a display asks for), measured on ports that record when each message
// arrives. Run: playback_bench (the lateness runs take a minute each).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "playback/performance.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"

namespace {

using namespace tamsel;
using namespace std::chrono_literals;

// Keeps each message's lateness against its due time.
class RecordingOutput final : public MidiOutput {
public:
    // Always succeeds; nothing is opened.
    bool Activate() override { return true; }
    // Lateness is arrival minus due in microseconds, so a message sent early gives a negative
    // value.
    void Send(std::span<const std::uint8_t>, PlaybackClock::time_point due) override
    {
        const auto now = PlaybackClock::now();
        std::lock_guard lock(m_Mutex);
        // Notifying before the push is enough: a waiter cannot test its predicate until the lock
        // is released, and by then the vector holds this message.
        if (m_Lateness.empty()) m_First.notify_all();
        m_Lateness.push_back(std::chrono::duration<double, std::micro>(now - due).count());
        // Only the first message since Reset sets m_FirstAt; later ones leave it as it is.
        m_FirstAt = m_Lateness.size() == 1 ? now : m_FirstAt;
    }
    void Reset()
    {
        std::lock_guard lock(m_Mutex);
        m_Lateness.clear();
        // Reserving 1,048,576 entries means that growing the vector seldom stalls Send under the
        // lock while messages are being timed.
        m_Lateness.reserve(1 << 20);
    }
    PlaybackClock::time_point WaitFirst()
    {
        std::unique_lock lock(m_Mutex);
        // Blocks until a message arrives after Reset; if none ever does, it waits without end.
        m_First.wait(lock, [&] { return !m_Lateness.empty(); });
        return m_FirstAt;
    }
    std::vector<double> Lateness()
    {
        std::lock_guard lock(m_Mutex);
        // Returns a copy taken under the lock, so sends can go on while the caller reads it.
        return m_Lateness;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_First;
    std::vector<double> m_Lateness;
    PlaybackClock::time_point m_FirstAt;
};

class RecordingProvider final : public PortProvider {
public:
    explicit RecordingProvider(std::shared_ptr<RecordingOutput> output) : m_Output(std::move(output)) {}
    std::vector<PortCaps> Enumerate() override { return {{u"recording port", "recording"}}; }
    // Every port the engine creates forwards to the one shared RecordingOutput, so the benchmark
    // reads all arrivals from the object it holds.
    std::unique_ptr<MidiOutput> Create(const PortCaps&) override { return std::make_unique<Forward>(m_Output); }

private:
    // Create must hand out a unique owner, so Forward holds a shared pointer to the recorder
    // rather than the recorder itself.
    struct Forward final : MidiOutput {
        explicit Forward(std::shared_ptr<RecordingOutput> to) : to(std::move(to)) {}
        bool Activate() override { return true; }
        void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override { to->Send(message, due); }
        std::shared_ptr<RecordingOutput> to;
    };
    std::shared_ptr<RecordingOutput> m_Output;
};

// The index is p times the count, truncated and clamped: 200 values at p 0.99 give index 198, and
// p 1.0 gives the last, the maximum. An empty list gives 0.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// About `seconds` of four-note chords struck and released every 5.2 ms on 16
// channels, with a tempo change every 200 chords: some 1500 messages a second.
CMidi DenseSong(int seconds)
{
    CMidi song(1, 480);
    std::vector<CMidiTrack> tracks(1);
    auto& events = tracks[0].m_EventList;
    // 480 ticks a quarter; the tempo alternates between 500000 and 250000 µs
    // a quarter, and the step between 5 and 10 ticks, so a step stays 5.2 ms.
    const std::uint8_t tempoFast[] = {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
    const std::uint8_t tempoSlow[] = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    // tick is the absolute time and last is that of the previous event, so each delta is tick
    // minus last.
    std::uint32_t tick = 0;
    std::uint32_t last = 0;
    for (int second = 0; second < seconds; ++second) {
        const bool fast = second % 2 == 1;
        // 07 A1 20 is 500000 and 03 D0 90 is 250000 µs a quarter. Odd seconds take the fast tempo
        // with 10-tick steps and even ones the slow tempo with 5-tick steps; both come to about
        // 5.21 ms (5 × 500000/480 µs).
        const std::uint32_t ticksPerStep = fast ? 10 : 5;
        // A tempo event opens each group of 200 steps; 200 steps of about 5.21 ms make each group
        // about 1.04 s.
        events.emplace_back(tick - last, fast ? std::span<const std::uint8_t>(tempoFast) : std::span<const std::uint8_t>(tempoSlow));
        last = tick;
        // Each step is four note-ons on one tick and four note-offs a step later, 8 messages, so a
        // group carries 1600 messages, about 1540 a second.
        for (int step = 0; step < 200; ++step) {
            // Steps cycle through channels 0 to 15.
            const auto channel = static_cast<std::uint8_t>(step % 16);
            for (std::uint8_t n = 0; n < 4; ++n) {
                const std::uint8_t on[] = {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(48 + n * 4), 80};
                events.emplace_back(tick - last, on);
                last = tick;
            }
            tick += ticksPerStep;
            for (std::uint8_t n = 0; n < 4; ++n) {
                const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(48 + n * 4), 0};
                events.emplace_back(tick - last, off);
                last = tick;
            }
        }
    }
    const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
    // End of track comes at delta 0, right after the last note-offs.
    events.emplace_back(0, end);
    song.SetTracks(std::move(tracks));
    return song;
}

// Keeps one core busy for as long as it lives.
class BusyCore {
public:
    BusyCore()
        : m_Thread([this] {
              // volatile keeps the compiler from removing the loop; the relaxed load only needs to
              // see the stop flag eventually.
              volatile std::uint64_t x = 0;
              while (!m_Stop.load(std::memory_order_relaxed)) x = x + 1;
          })
    {
    }
    ~BusyCore()
    {
        // Setting the flag before the join lets the thread leave its loop, so the destructor does
        // not wait forever.
        m_Stop = true;
        m_Thread.join();
    }

private:
    // Declared before m_Thread, so the flag is constructed before the thread starts reading it.
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

void BM_SchedulingLateness(benchmark::State& state)
{
    // TAMSEL_BENCH_SECONDS sets the song's length. A value that atoi cannot read gives 0, and a
    // song of only its end event.
    const int seconds = std::getenv("TAMSEL_BENCH_SECONDS") ? std::atoi(std::getenv("TAMSEL_BENCH_SECONDS")) : 60;
    const auto song = std::make_shared<const TimedSong>(TimedSong::FromSong(DenseSong(seconds)));
    auto output = std::make_shared<RecordingOutput>();
    std::optional<BusyCore> busy;
    // Argument 1 keeps a spinning thread running beside playback for the whole benchmark.
    if (state.range(0) == 1) busy.emplace();
    std::vector<double> lateness;
    for (auto _ : state) {
        // A new Performance each iteration, so no state carries over. Reset comes after AddPort
        // and before Play, so only this run's messages are kept.
        Performance performance;
        performance.AddPort(output);
        output->Reset();
        const auto start = PlaybackClock::now();
        performance.Play(song, TransportSettings{});
        while (performance.IsPlaying(*song)) std::this_thread::sleep_for(100ms);
        state.SetIterationTime(std::chrono::duration<double>(PlaybackClock::now() - start).count());
        const auto run = output->Lateness();
        lateness.insert(lateness.end(), run.begin(), run.end());
    }
    // The counters pool the lateness of every message of every iteration; p 1.0 gives the maximum.
    state.counters["messages"] = static_cast<double>(lateness.size());
    state.counters["p50_us"] = Percentile(lateness, 0.50);
    state.counters["p99_us"] = Percentile(lateness, 0.99);
    state.counters["max_us"] = Percentile(lateness, 1.0);
}
// Two runs, idle and with a busy core, each of one iteration timed by hand in seconds.
BENCHMARK(BM_SchedulingLateness)->ArgName("other_core_busy")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PlayToFirstEvent(benchmark::State& state)
{
    // 100,000 messages: 12,500 chords of four notes on and four off.
    CMidi song(1, 480);
    std::vector<CMidiTrack> tracks(1);
    // 12,500 × 8 = 100,000 messages plus the end. The first note-on and the first note-off of each
    // chord carry delta 10, so the first message is due 10 ticks after the start and the measured
    // time includes that wait.
    for (int i = 0; i < 12'500; ++i) {
        for (std::uint8_t n = 0; n < 4; ++n) {
            const std::uint8_t on[] = {0x90, static_cast<std::uint8_t>(60 + n), 90};
            tracks[0].m_EventList.emplace_back(n == 0 ? 10 : 0, on);
        }
        for (std::uint8_t n = 0; n < 4; ++n) {
            const std::uint8_t off[] = {0x80, static_cast<std::uint8_t>(60 + n), 0};
            tracks[0].m_EventList.emplace_back(n == 0 ? 10 : 0, off);
        }
    }
    const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
    tracks[0].m_EventList.emplace_back(0, end);
    song.SetTracks(std::move(tracks));

    std::string dirTemplate = (std::filesystem::temp_directory_path() / "tamsel-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which needs the string's writable buffer.
    if (!mkdtemp(dirTemplate.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path dir = dirTemplate;
    // Only handed to OnPlay; the directory is removed at the end together with whatever is in it.
    const auto playFile = dir / "bench_tamsel.tmp";
    auto output = std::make_shared<RecordingOutput>();
    std::vector<std::unique_ptr<PortProvider>> providers;
    providers.push_back(std::make_unique<RecordingProvider>(output));
    SystemSynthesizer synthesizer(std::move(providers));
    // Engine warnings are discarded.
    struct : MessageSink {
        void Warn(EngineMessage) override {}
    } messages;
    PlaybackEngine engine(synthesizer, messages);
    // SetUp before any OnPlay and TearDown after the last OnStop bracket the whole loop.
    engine.SetUp();
    std::vector<double> times;
    for (auto _ : state) {
        output->Reset();
        const auto start = PlaybackClock::now();
        // The clock starts before OnPlay, so the time includes all the work OnPlay does before the
        // first message goes out.
        engine.OnPlay(song, playFile);
        const auto first = output->WaitFirst();
        const double seconds = std::chrono::duration<double>(first - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1e3);
        // Stops playback before the next iteration's Reset and OnPlay.
        engine.OnStop();
    }
    engine.TearDown();
    std::filesystem::remove_all(dir);
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = Percentile(times, 1.0);
}
BENCHMARK(BM_PlayToFirstEvent)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// 200,000 steps of ten messages: a controller and a pitch bend on the step's
// channel, then a four-note chord struck and released: 2 million events.
std::shared_ptr<const TimedSong> TwoMillionEventSong()
{
    CMidi song(1, 480);
    std::vector<CMidiTrack> tracks(1);
    auto& events = tracks[0].m_EventList;
    // 2,000,001 = 200,000 steps of ten messages, plus the end of track.
    events.reserve(2'000'001);
    constexpr std::uint8_t kControllers[] = {1, 7, 10, 11, 64, 91};
    for (std::uint32_t step = 0; step < 200'000; ++step) {
        const auto channel = static_cast<std::uint8_t>(step % 16);
        // The controller number cycles through six values, and the value, step mod 128, stays
        // within 7 bits.
        const std::uint8_t controller[] = {static_cast<std::uint8_t>(0xB0 | channel), kControllers[step % 6], static_cast<std::uint8_t>(step % 128)};
        // Pitch bend with low byte 0 and high byte step mod 128.
        const std::uint8_t bend[] = {static_cast<std::uint8_t>(0xE0 | channel), 0, static_cast<std::uint8_t>(step % 128)};
        events.emplace_back(0, controller);
        events.emplace_back(0, bend);
        for (std::uint8_t n = 0; n < 4; ++n) {
            const std::uint8_t on[] = {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(48 + n * 4), 80};
            events.emplace_back(0, on);
        }
        for (std::uint8_t n = 0; n < 4; ++n) {
            const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(48 + n * 4), 0};
            // Only the first note-off advances time, by 5 ticks, so the next step's controller,
            // bend and note-ons share the tick of these note-offs.
            events.emplace_back(n == 0 ? 5 : 0, off);
        }
    }
    const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
    events.emplace_back(0, end);
    song.SetTracks(std::move(tracks));
    // Timed once before any benchmark loop and shared by every iteration.
    return std::make_shared<const TimedSong>(TimedSong::FromSong(song));
}

// Notes when the first note-on, or the first message of any kind, arrives
// after a reset, and how late against its due time.
class FirstMessageOutput final : public MidiOutput {
public:
    struct Arrival {
        PlaybackClock::time_point at;
        PlaybackClock::time_point due;
    };
    bool Activate() override { return true; }
    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        const auto now = PlaybackClock::now();
        std::lock_guard lock(m_Mutex);
        // m_Any keeps only the first message of any kind since Reset.
        if (!m_Any) m_Any = Arrival{now, due};
        // The status is tested first, so message[2] is read only for a note-on. A note-on with
        // velocity 0 is a note-off in MIDI and is not counted.
        if (!m_NoteOn && (message[0] & 0xF0) == 0x90 && message[2] > 0) m_NoteOn = Arrival{now, due};
        // Notifies on every message; each waiter rechecks its own predicate.
        m_Arrived.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(m_Mutex);
        m_Any.reset();
        m_NoteOn.reset();
    }
    Arrival WaitAny()
    {
        std::unique_lock lock(m_Mutex);
        // Blocks until a message arrives after Reset, with no timeout.
        m_Arrived.wait(lock, [&] { return m_Any.has_value(); });
        return *m_Any;
    }
    Arrival WaitNoteOn()
    {
        std::unique_lock lock(m_Mutex);
        m_Arrived.wait(lock, [&] { return m_NoteOn.has_value(); });
        return *m_NoteOn;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::optional<Arrival> m_Any;
    std::optional<Arrival> m_NoteOn;
};

double Milliseconds(PlaybackClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// From the seek request to the first note at the target: silence, chase and
// the note itself. Targets are note times spread over the song, so that the
// note is due at once.
void BM_SeekToFirstMessage(benchmark::State& state)
{
    const auto song = TwoMillionEventSong();
    auto output = std::make_shared<FirstMessageOutput>();
    Performance performance;
    performance.AddPort(output);
    // Playback starts once, and every seek is made while the song plays.
    performance.Play(song, TransportSettings{});
    std::vector<double> times;
    std::size_t chaseMessages = 0;
    std::uint64_t seed = 12345;
    for (auto _ : state) {
        // A 64-bit linear congruential step; shifting by 33 leaves the top 31 bits to pick the
        // index.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Each step holds its note-ons within ten messages, so any start below Size() - 10 finds a
        // note-on before the end. With 2,000,001 messages the highest start is 1,999,990, and the
        // scan stops at 1,999,992.
        std::size_t index = static_cast<std::size_t>(seed >> 33) % (song->Size() - 10);
        while ((song->Message(index)[0] & 0xF0) != 0x90) ++index;
        // Counts the chase messages for the target's time; the counter reports only the last
        // iteration's count.
        chaseMessages = song->ChaseBefore(song->IndexAt(song->Time(index))).size();
        output->Reset();
        const auto start = PlaybackClock::now();
        performance.Seek(*song, song->Time(index));
        // Waits for a note-on, so other messages sent before it do not end the timing.
        const auto first = output->WaitNoteOn();
        times.push_back(Milliseconds(first.at - start));
        state.SetIterationTime(std::chrono::duration<double>(first.at - start).count());
    }
    state.counters["chase_messages"] = static_cast<double>(chaseMessages);
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = Percentile(times, 1.0);
}
BENCHMARK(BM_SeekToFirstMessage)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pause: from the request to its first note-off. Resume: from the request, or
// from the first message's due time when that is later, to its arrival.
void BM_PauseResumeToFirstMessage(benchmark::State& state)
{
    const auto song = TwoMillionEventSong();
    auto output = std::make_shared<FirstMessageOutput>();
    Performance performance;
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    std::vector<double> pauses;
    std::vector<double> resumes;
    for (auto _ : state) {
        // Lets playback run for 20 ms before each pause.
        std::this_thread::sleep_for(20ms);
        output->Reset();
        const auto pauseAt = PlaybackClock::now();
        performance.Pause(*song);
        // Pause timing ends at the first message of any kind after the request.
        pauses.push_back(Milliseconds(output->WaitAny().at - pauseAt));
        // Stays paused for 5 ms before resuming.
        std::this_thread::sleep_for(5ms);
        output->Reset();
        const auto resumeAt = PlaybackClock::now();
        performance.Resume(*song);
        const auto first = output->WaitAny();
        // Measured from the later of the request and the first message's due time, so waiting for
        // a message not yet due does not count: requested at 0, due at 3 ms and arrived at 3.4 ms
        // gives 0.4 ms.
        resumes.push_back(Milliseconds(first.at - std::max(resumeAt, first.due)));
        // The iteration time spans the pause through the resume, the 5 ms wait included.
        state.SetIterationTime(std::chrono::duration<double>(first.at - pauseAt).count());
    }
    state.counters["pause_p50_ms"] = Percentile(pauses, 0.50);
    state.counters["pause_p99_ms"] = Percentile(pauses, 0.99);
    state.counters["resume_p50_ms"] = Percentile(resumes, 0.50);
    state.counters["resume_p99_ms"] = Percentile(resumes, 0.99);
}
BENCHMARK(BM_PauseResumeToFirstMessage)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// One position query as a display's timer makes it, through the engine,
// while the 2-million-event song plays; the share of a core is at 10 and
// 60 queries a second.
void BM_PositionQuery(benchmark::State& state)
{
    std::string dirTemplate = (std::filesystem::temp_directory_path() / "tamsel-bench-XXXXXX").string();
    if (!mkdtemp(dirTemplate.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path dir = dirTemplate;
    const auto playFile = dir / "bench_tamsel.tmp";
    CMidi song(1, 480);
    {
        std::vector<CMidiTrack> tracks(1);
        // Pairs of a note-on at delta 0 and a note-off at delta 1 on note 60: 2,000,000 messages
        // over 1,000,000 ticks.
        for (std::uint32_t i = 0; i < 2'000'000; ++i) {
            const std::uint8_t message[] = {static_cast<std::uint8_t>(i % 2 ? 0x80 : 0x90), 60, 80};
            tracks[0].m_EventList.emplace_back(i % 2 ? 1 : 0, message);
        }
        const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
        tracks[0].m_EventList.emplace_back(0, end);
        song.SetTracks(std::move(tracks));
    }
    auto output = std::make_shared<RecordingOutput>();
    std::vector<std::unique_ptr<PortProvider>> providers;
    providers.push_back(std::make_unique<RecordingProvider>(output));
    SystemSynthesizer synthesizer(std::move(providers));
    struct : MessageSink {
        void Warn(EngineMessage) override {}
    } messages;
    PlaybackEngine engine(synthesizer, messages);
    engine.SetUp();
    // Playback starts before the loop, so every query is made while the song plays.
    engine.OnPlay(song, playFile);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = PlaybackClock::now();
        // DoNotOptimize keeps the call from being dropped even though its result is unused.
        benchmark::DoNotOptimize(engine.Position());
        times.push_back(std::chrono::duration<double, std::micro>(PlaybackClock::now() - start).count());
    }
    engine.TearDown();
    std::filesystem::remove_all(dir);
    const double p50 = Percentile(times, 0.50);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = Percentile(times, 0.99);
    // p50 in µs times queries a second, divided by 1e6, gives the share of a second; times 100 it
    // is a percent. For example, 5 µs at 60 Hz is 0.03%.
    state.counters["core_percent_at_10_hz"] = p50 * 10 / 1e6 * 100;
    state.counters["core_percent_at_60_hz"] = p50 * 60 / 1e6 * 100;
}
// A fixed count of queries; the library times the loop itself, since no manual time is set.
BENCHMARK(BM_PositionQuery)->Iterations(100'000);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
