#include "playback/performance.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>

#include "playback/playback_limits.h"

namespace tamsel {

namespace {

// The cursor counts wall-clock nanoseconds as its frames.
constexpr std::int64_t kFramesPerSecond = 1'000'000'000;

}  // namespace

Performance::Performance() : m_Thread([this] { Run(); }) {}

Performance::~Performance()
{
    CloseDown();
}

void Performance::AddPort(std::shared_ptr<MidiOutput> output)
{
    std::lock_guard lock(m_Mutex);
    if (m_Output && m_Output != output) {
        SilenceLocked();
        if (m_Cursor) m_Cursor->Forget();
    }
    m_Output = std::move(output);
    Wake();
}

void Performance::RemovePort(const MidiOutput& output)
{
    std::lock_guard lock(m_Mutex);
    if (m_Output.get() != &output) return;
    SilenceLocked();
    if (m_Cursor) m_Cursor->Forget();
    m_Output.reset();
}

void Performance::Play(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from)
{
    from = std::max(from, std::chrono::nanoseconds(0));
    // Worked out before taking the lock: the song does not change.
    std::optional<SongCursor> cursor;
    std::optional<PreparedSeek> start;
    if (song) {
        cursor.emplace(song);
        if (from > std::chrono::nanoseconds(0)) start = cursor->PrepareSeek(from);
    }
    std::lock_guard lock(m_Mutex);
    if (m_Closing) return;
    SilenceLocked();
    m_Song = std::move(song);
    m_Cursor = std::move(cursor);
    m_Playing = m_Song != nullptr;
    m_Paused = false;
    m_EndedAt.reset();
    const auto now = PlaybackClock::now();
    m_CursorWall = now;
    if (m_Cursor) {
        m_Cursor->SetTransport(m_Settings, FeedLocked(now));
        if (start) m_Cursor->Seek(*start, FeedLocked(now));
    }
    Wake();
}

bool Performance::IsPlaying(const TimedSong& song) const
{
    std::lock_guard lock(m_Mutex);
    return m_Playing && m_Song.get() == &song;
}

void Performance::Stop(const TimedSong& song)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Playing || m_Song.get() != &song) return;
    m_Playing = false;
    m_Paused = false;
    SilenceLocked();
    m_Cursor.reset();
    m_Song.reset();
    Wake();
}

void Performance::Pause(const TimedSong& song)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Playing || m_Paused || m_Song.get() != &song) return;
    const auto now = PlaybackClock::now();
    // The cursor catches up first: it may stand behind while the thread sleeps.
    AdvanceLocked(now);
    m_PausedAt = SongTimeLocked(now);
    m_Paused = true;
    if (m_Output) m_Output->DropPending();
    m_Cursor->Pause(FeedLocked(now));
    Wake();
}

void Performance::Resume(const TimedSong& song)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Playing || !m_Paused || m_Song.get() != &song) return;
    m_Paused = false;
    m_Cursor->Resume();
    m_CursorWall = PlaybackClock::now();
    Wake();
}

bool Performance::IsPaused(const TimedSong& song) const
{
    std::lock_guard lock(m_Mutex);
    return m_Playing && m_Paused && m_Song.get() == &song;
}

void Performance::Seek(const TimedSong& song, std::chrono::nanoseconds time)
{
    std::lock_guard lock(m_Mutex);
    if (m_Closing || m_Song.get() != &song || !m_Cursor) return;
    const PreparedSeek seek = m_Cursor->PrepareSeek(time);
    const auto now = PlaybackClock::now();
    if (m_Output) m_Output->DropPending();
    m_Cursor->Seek(seek, FeedLocked(now));
    m_Playing = true;
    m_EndedAt.reset();
    m_PausedAt = seek.time;
    m_CursorWall = now;
    Wake();
}

std::optional<Performance::Place> Performance::Position(const TimedSong& song) const
{
    std::lock_guard lock(m_Mutex);
    if (m_Song.get() != &song) return std::nullopt;
    if (!m_Playing) return Place{song.Length(), false};
    if (m_Paused) return Place{m_PausedAt, true};
    return Place{SongTimeLocked(PlaybackClock::now()), false};
}

void Performance::SetLoop(const TimedSong& song, std::optional<LoopRange> range)
{
    std::lock_guard lock(m_Mutex);
    if (m_Song.get() != &song || !m_Cursor) return;
    if (m_Playing && !m_Paused) AdvanceLocked(PlaybackClock::now());
    if (range)
        m_Cursor->SetLoop(range->from, range->to);
    else
        m_Cursor->ClearLoop();
    Wake();
}

void Performance::SetTransport(const TransportSettings& settings)
{
    std::lock_guard lock(m_Mutex);
    const auto now = PlaybackClock::now();
    m_Settings = settings;
    if (m_Cursor) {
        // The new speed starts from the present place (or the lead ahead of it).
        if (m_Playing && !m_Paused) AdvanceLocked(now);
        m_Cursor->SetTransport(settings, FeedLocked(now));
    }
    Wake();
}

void Performance::CloseDown()
{
    {
        std::lock_guard lock(m_Mutex);
        if (m_Closing) return;
        m_Closing = true;
        m_Playing = false;
        SilenceLocked();
        m_Cursor.reset();
        m_Song.reset();
        m_Output.reset();
        m_Wake.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void Performance::SilenceLocked()
{
    if (m_Output && m_Cursor) {
        m_Output->DropPending();
        m_Cursor->Silence(FeedLocked(PlaybackClock::now()));
    }
}

Performance::OutputFeed& Performance::FeedLocked(PlaybackClock::time_point start)
{
    m_Feed.output = m_Output.get();
    m_Feed.start = start;
    return m_Feed;
}

void Performance::AdvanceLocked(PlaybackClock::time_point until)
{
    if (until <= m_CursorWall) return;
    const auto frames = std::chrono::duration_cast<std::chrono::nanoseconds>(until - m_CursorWall).count();
    m_Cursor->Advance(frames, kFramesPerSecond, FeedLocked(m_CursorWall));
    m_CursorWall = until;
}

std::chrono::nanoseconds Performance::SongTimeLocked(PlaybackClock::time_point now) const
{
    // The cursor may stand ahead of now by the output's lead, or behind it
    // while the thread sleeps towards the next message.
    const auto offset = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_CursorWall);
    const auto time = m_Cursor->Position() +
                      std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(offset.count()) * m_Cursor->Transport().speed));
    return std::clamp(time, std::chrono::nanoseconds(0), m_Song->Length());
}

void Performance::Wake()
{
    ++m_Generation;
    m_Wake.notify_all();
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
    std::unique_lock lock(m_Mutex);
    while (!m_Closing) {
        const std::uint64_t generation = m_Generation;
        const auto woken = [&] { return m_Closing || m_Generation != generation; };
        if (!m_Playing || m_Paused || !m_Cursor) {
            m_Wake.wait(lock, woken);
            continue;
        }
        // Outputs that place messages on their own clock get them early.
        const auto lead = m_Output ? m_Output->Lead() : PlaybackClock::duration{};
        const auto now = PlaybackClock::now();
        AdvanceLocked(now + lead);
        if (m_Cursor->Ended()) {
            // Notes end by their own note-offs; the song lasts while their
            // release and the reverb ring out.
            if (!m_EndedAt) m_EndedAt = now;
            if (m_Output && m_Output->Sounding() && now < *m_EndedAt + kLongestRingOut) {
                m_Wake.wait_for(lock, std::chrono::milliseconds(20), woken);
                continue;
            }
            m_Playing = false;
            continue;
        }
        const auto ahead = m_Cursor->FramesToNext();
        if (!ahead) continue;
        m_Wake.wait_until(lock, m_CursorWall + std::chrono::nanoseconds(*ahead) - lead, woken);
    }
}

}  // namespace tamsel
