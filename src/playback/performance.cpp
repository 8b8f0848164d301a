#include "playback/performance.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cmath>

#include "output/ring_out.h"

namespace tamsel {

namespace {

// The port thread's song clock counts nanoseconds of the port clock as its frames.
constexpr std::int64_t kFramesPerSecond = 1'000'000'000;

std::int64_t FrameAt(PlaybackClock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

PlaybackClock::time_point TimeOfFrame(std::int64_t frame)
{
    return PlaybackClock::time_point(std::chrono::duration_cast<PlaybackClock::duration>(std::chrono::nanoseconds(frame)));
}

}  // namespace

void Performance::PortFeed::Deliver(std::span<const std::uint8_t> message, std::int64_t frame)
{
    if (output && !message.empty()) output->Send(message, atOnce ? now : TimeOfFrame(base + frame));
}

void Performance::PortFeed::Interrupt()
{
    if (output) output->DropPending();
}

Performance::Performance(PortClock* clock) : m_PortClock(clock ? *clock : m_SteadyClock), m_Thread([this] { Run(); }) {}

Performance::~Performance()
{
    CloseDown();
}

void Performance::AddPort(std::shared_ptr<MidiOutput> output)
{
    if (m_Closed || output == m_Output) return;
    ChangeOutput(std::move(output));
}

void Performance::RemovePort(const MidiOutput& output)
{
    if (m_Closed || m_Output.get() != &output) return;
    ChangeOutput(nullptr);
}

void Performance::ChangeOutput(std::shared_ptr<MidiOutput> next)
{
    // An output's own clock lets go of the song clock first; once Drive
    // returns, it touches it no more.
    if (m_Output && !m_ThreadDrives) m_Output->Drive(nullptr);
    {
        std::lock_guard lock(m_PortMutex);
        // With the port thread away too, the song clock is the controller's
        // for the moment. What was posted for the old port goes there, then
        // it falls silent; the next output starts from nothing.
        const auto now = m_PortClock.Now();
        m_Feed.output = m_ThreadDrives ? m_Driven.get() : nullptr;
        m_Feed.now = now;
        m_Feed.atOnce = true;
        if (m_ThreadDrives) m_Clock.TakeCommands(FrameAt(now), m_Feed);
        const bool threadDrives = !next || !next->KeepsSongTime();
        m_Clock.ChangeOutput(m_Feed, threadDrives ? std::optional(FrameAt(now)) : std::nullopt);
        m_Output = std::move(next);
        m_ThreadDrives = threadDrives;
        m_CountsPortTime.store(m_ThreadDrives);
        m_Driven = m_ThreadDrives ? m_Output : nullptr;
        m_Feed.output = nullptr;
    }
    if (!m_ThreadDrives) m_Output->Drive(&m_Clock);
    Posted();
}

void Performance::Play(std::shared_ptr<const TimedSong> song, const TransportSettings& settings, std::chrono::nanoseconds from)
{
    if (m_Closed) return;
    m_Clock.Start(std::move(song), std::max(from, std::chrono::nanoseconds(0)), settings);
    Posted();
}

bool Performance::IsPlaying(const TimedSong& song) const
{
    const SongClock::Report report = m_Clock.Now();
    return report.song == &song && report.playing;
}

bool Performance::Holds(const TimedSong& song) const
{
    return IsHeld(song);
}

void Performance::PlayNext(const TimedSong& current, std::shared_ptr<const TimedSong> next, const TransportSettings& settings)
{
    if (m_Closed || !next || !IsHeld(current)) return;
    m_Clock.Queue(std::move(next), settings);
    Posted();
}

void Performance::Stop(const TimedSong& song)
{
    if (m_Closed) return;
    m_Clock.Drop(song);
    Posted();
}

void Performance::Pause(const TimedSong& song)
{
    if (m_Closed || !IsHeld(song)) return;
    m_Clock.Pause();
    Posted();
}

void Performance::Resume(const TimedSong& song)
{
    if (m_Closed || !IsHeld(song)) return;
    m_Clock.Resume();
    Posted();
}

bool Performance::IsPaused(const TimedSong& song) const
{
    const SongClock::Report report = m_Clock.Now();
    return report.song == &song && report.playing && report.paused;
}

void Performance::Seek(const TimedSong& song, std::chrono::nanoseconds time)
{
    if (m_Closed || !IsHeld(song)) return;
    m_Clock.Seek(time);
    Posted();
}

std::uint64_t Performance::Lost() const
{
    return m_Output ? m_Output->Lost() : 0;
}

std::optional<Performance::Place> Performance::Position(const TimedSong& song) const
{
    const SongClock::Report report = m_Clock.Now();
    if (report.song != &song) return std::nullopt;
    if (!report.playing) return Place{song.Length(), false};
    if (report.paused || report.frame < 0 || !m_CountsPortTime.load()) return Place{report.time, report.paused};
    // The port thread stands ahead of the present by the port's lead, or
    // behind it while it sleeps towards its next message.
    const double since = static_cast<double>(FrameAt(m_PortClock.Now()) - report.frame) * report.speed;
    const auto time = report.time + std::chrono::nanoseconds(std::llround(since));
    return Place{std::clamp(time, std::chrono::nanoseconds(0), song.Length()), false};
}

void Performance::SetLoop(const TimedSong& song, std::optional<LoopRange> range)
{
    if (m_Closed || !IsHeld(song)) return;
    m_Clock.SetLoop(range);
    Posted();
}

void Performance::SetTransport(const TransportSettings& settings)
{
    if (m_Closed) return;
    m_Clock.SetTransport(settings);
    Posted();
}

void Performance::CloseDown()
{
    if (m_Closed) return;
    m_Closed = true;
    m_Clock.Stop();
    ChangeOutput(nullptr);
    m_Closing.store(true);
    m_PortClock.Wake();
    if (m_Thread.joinable()) m_Thread.join();
    m_Clock.Reset();
}

std::optional<PlaybackClock::time_point> Performance::Turn(PlaybackClock::time_point now)
{
    std::lock_guard lock(m_PortMutex);
    if (!m_ThreadDrives) return std::nullopt;
    const std::int64_t frame = FrameAt(now);
    m_Feed.output = m_Driven.get();
    m_Feed.now = now;
    // The song reaches the present first (a paused one too), so that the
    // commands take effect there.
    m_Clock.AdvanceTo(frame, kFramesPerSecond, m_Feed);
    m_Feed.atOnce = true;
    m_Clock.TakeCommands(frame, m_Feed);
    m_Feed.atOnce = false;
    // Ports that place each message on their own clock get it early.
    const std::int64_t lead = m_Driven ? std::chrono::duration_cast<std::chrono::nanoseconds>(m_Driven->Lead()).count() : 0;
    m_Clock.AdvanceTo(frame + lead, kFramesPerSecond, m_Feed);
    while (m_Clock.Ended()) {
        // The song ends when its end is due, not when its last message went
        // out ahead of it. A song readied next starts right there, after the
        // silence of this one, due at its end: after its own last messages,
        // none of them dropped.
        const std::int64_t end = m_Clock.EndFrame();
        if (m_Clock.StartQueued(m_Clock.Finished() ? std::max(end, frame) : end, m_Feed)) {
            m_Clock.AdvanceTo(frame + lead, kFramesPerSecond, m_Feed);
            continue;
        }
        if (end > frame) return TimeOfFrame(end);
        m_Clock.Finish();
        return std::nullopt;
    }
    const auto next = m_Clock.NextFrame();
    if (!next) return std::nullopt;
    return TimeOfFrame(*next - lead);
}

void Performance::Run()
{
    // The kernel may otherwise let a timed wait run late by its default 50 µs slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Real-time scheduling, where the system grants it, keeps other busy
    // programs from delaying the messages; the thread mostly sleeps, so a
    // low priority of this class costs the rest of the system little.
    sched_param priority{};
    priority.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    while (!m_Closing.load()) m_PortClock.WaitUntil(Turn(m_PortClock.Now()));
}

}  // namespace tamsel
