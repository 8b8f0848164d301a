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

std::int64_t SinceEpoch(PlaybackClock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

void Performance::OutputFeed::Deliver(std::span<const std::uint8_t> message, std::int64_t frame)
{
    if (message.empty()) return;
    outbox->bytes.insert(outbox->bytes.end(), message.begin(), message.end());
    outbox->entries.push_back({static_cast<std::uint32_t>(outbox->bytes.size()), start + std::chrono::nanoseconds(frame)});
}

Performance::Performance() : m_Thread([this] { Run(); }) {}

Performance::~Performance()
{
    CloseDown();
}

void Performance::AddPort(std::shared_ptr<MidiOutput> output)
{
    std::unique_lock lock(m_Mutex);
    if (m_Closing) return;
    if (m_Output && m_Output != output) {
        if (m_Clocked) {
            UseOutputClockLocked(false);
        } else {
            SilenceLocked();
            if (m_Cursor) m_Cursor->Forget();
            SendLocked();
        }
    }
    m_Output = std::move(output);
    if (m_Output && m_Output->KeepsSongTime() && !m_Clocked) UseOutputClockLocked(true);
    PublishLocked();
    Wake();
}

void Performance::RemovePort(const MidiOutput& output)
{
    std::unique_lock lock(m_Mutex);
    if (m_Output.get() != &output) return;
    if (m_Clocked) {
        UseOutputClockLocked(false);
    } else {
        SilenceLocked();
        if (m_Cursor) m_Cursor->Forget();
        SendLocked();
    }
    m_Output.reset();
    PublishLocked();
}

void Performance::UseOutputClockLocked(bool use)
{
    FollowClockLocked();
    m_Next.reset();
    const auto now = PlaybackClock::now();
    if (use) {
        // The song goes on where it stands, on the output's clock.
        if (m_Cursor && m_Playing) {
            if (!m_Paused) AdvanceLocked(now);
            const auto place = m_Paused ? m_PausedAt : m_Cursor->Position();
            SilenceLocked();
            SendLocked();
            m_Clock.Start(m_Song, place, m_Settings);
            if (m_Paused) m_Clock.Pause();
        }
        m_Cursor.reset();
        m_Playing = false;
        m_Paused = false;
        m_Clocked = true;
        m_Output->Drive(&m_Clock);
        return;
    }
    m_Output->Drive(nullptr);
    const SongClock::Report report = m_Clock.Now();
    m_Clock.Reset();
    m_Clocked = false;
    // The song goes on where it stood, on this thread's clock.
    m_Cursor.reset();
    m_Playing = m_Song && report.playing;
    m_Paused = m_Playing && report.paused;
    m_PausedAt = report.time;
    m_EndedAt.reset();
    m_RangOut = false;
    m_CursorWall = now;
    if (m_Playing) {
        m_Cursor.emplace(m_Song, m_Settings);
        m_Cursor->Seek(m_Cursor->PrepareSeek(report.time), FeedLocked(now));
        if (m_Paused) m_Cursor->Pause(FeedLocked(now));
    }
}

void Performance::Play(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from)
{
    from = std::max(from, std::chrono::nanoseconds(0));
    std::unique_lock lock(m_Mutex);
    if (m_Closing) return;
    m_Next.reset();
    if (m_Clocked) {
        m_Song = song;
        m_Clock.Start(std::move(song), from, m_Settings);
        PublishLocked();
        return;
    }
    // Worked out without the lock: the song does not change.
    lock.unlock();
    std::optional<SongCursor> cursor;
    std::optional<PreparedSeek> start;
    if (song) {
        cursor.emplace(song);
        if (from > std::chrono::nanoseconds(0)) start = cursor->PrepareSeek(from);
    }
    lock.lock();
    if (m_Closing) return;
    if (m_Clocked) {
        lock.unlock();
        return Play(std::move(song), from);
    }
    SilenceLocked();
    m_Next.reset();
    m_Song = std::move(song);
    m_Cursor = std::move(cursor);
    m_Playing = m_Song != nullptr;
    m_Paused = false;
    m_EndedAt.reset();
    m_RangOut = false;
    const auto now = PlaybackClock::now();
    m_CursorWall = now;
    if (m_Cursor) {
        m_Cursor->SetTransport(m_Settings, FeedLocked(now));
        if (start) m_Cursor->Seek(*start, FeedLocked(now));
    }
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

bool Performance::IsPlaying(const TimedSong& song) const
{
    const Snapshot snapshot = m_Snapshot.Load();
    if (snapshot.clocked) {
        const SongClock::Report report = m_Clock.Now();
        return report.song == &song && report.playing;
    }
    return snapshot.song == &song && snapshot.playing;
}

bool Performance::Holds(const TimedSong& song) const
{
    const Snapshot snapshot = m_Snapshot.Load();
    return snapshot.clocked ? m_Clock.Now().song == &song : snapshot.song == &song;
}

void Performance::PlayNext(const TimedSong& current, std::shared_ptr<const TimedSong> next)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Closing || m_Song.get() != &current || !next) return;
    m_Next = std::move(next);
    if (m_Clocked) m_Clock.Queue(m_Next, m_Settings);
    Wake();
}

void Performance::FollowClockLocked()
{
    if (!m_Clocked || !m_Next || m_Clock.Now().song != m_Next.get()) return;
    m_Song = std::move(m_Next);
    PublishLocked();
}

void Performance::Stop(const TimedSong& song)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Next.get() == &song) {
        if (m_Clocked) m_Clock.Drop(song);
        m_Next.reset();
        return;
    }
    if (m_Song.get() != &song) return;
    m_Next.reset();
    if (m_Clocked) {
        m_Clock.Stop();
        m_Song.reset();
        PublishLocked();
        return;
    }
    if (!m_Playing) return;
    m_Playing = false;
    m_Paused = false;
    SilenceLocked();
    m_Cursor.reset();
    m_Song.reset();
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

void Performance::Pause(const TimedSong& song)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Song.get() != &song) return;
    if (m_Clocked) return m_Clock.Pause();
    if (!m_Playing || m_Paused) return;
    const auto now = PlaybackClock::now();
    // The cursor catches up first: it may stand behind while the thread sleeps.
    AdvanceLocked(now);
    PublishLocked();
    m_PausedAt = SongTimeAt(m_Snapshot.Load(), now);
    m_Paused = true;
    DropPendingLocked();
    m_Cursor->Pause(FeedLocked(now));
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

void Performance::Resume(const TimedSong& song)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Song.get() != &song) return;
    if (m_Clocked) return m_Clock.Resume();
    if (!m_Playing || !m_Paused) return;
    m_Paused = false;
    m_Cursor->Resume();
    m_CursorWall = PlaybackClock::now();
    PublishLocked();
    Wake();
}

bool Performance::IsPaused(const TimedSong& song) const
{
    const Snapshot snapshot = m_Snapshot.Load();
    if (snapshot.clocked) {
        const SongClock::Report report = m_Clock.Now();
        return report.song == &song && report.playing && report.paused;
    }
    return snapshot.song == &song && snapshot.playing && snapshot.paused;
}

void Performance::Seek(const TimedSong& song, std::chrono::nanoseconds time)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Closing || m_Song.get() != &song) return;
    if (m_Clocked) return m_Clock.Seek(time);
    if (!m_Cursor) return;
    const PreparedSeek seek = m_Cursor->PrepareSeek(time);
    const auto now = PlaybackClock::now();
    DropPendingLocked();
    m_Cursor->Seek(seek, FeedLocked(now));
    m_Playing = true;
    m_EndedAt.reset();
    m_RangOut = false;
    m_PausedAt = seek.time;
    m_CursorWall = now;
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

std::uint64_t Performance::Lost() const
{
    std::lock_guard lock(m_Mutex);
    return m_Output ? m_Output->Lost() : 0;
}

std::optional<Performance::Place> Performance::Position(const TimedSong& song) const
{
    const Snapshot snapshot = m_Snapshot.Load();
    if (snapshot.clocked) {
        const SongClock::Report report = m_Clock.Now();
        if (report.song != &song) return std::nullopt;
        if (!report.playing) return Place{song.Length(), false};
        return Place{report.time, report.paused};
    }
    if (snapshot.song != &song) return std::nullopt;
    if (!snapshot.playing) return Place{song.Length(), false};
    if (snapshot.paused) return Place{std::chrono::nanoseconds(snapshot.pausedAt), true};
    return Place{SongTimeAt(snapshot, PlaybackClock::now()), false};
}

void Performance::SetLoop(const TimedSong& song, std::optional<LoopRange> range)
{
    std::unique_lock lock(m_Mutex);
    FollowClockLocked();
    if (m_Song.get() != &song) return;
    if (m_Clocked) return m_Clock.SetLoop(range);
    if (!m_Cursor) return;
    if (m_Playing && !m_Paused) AdvanceLocked(PlaybackClock::now());
    if (range)
        m_Cursor->SetLoop(range->from, range->to);
    else
        m_Cursor->ClearLoop();
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

void Performance::SetTransport(const TransportSettings& settings)
{
    std::unique_lock lock(m_Mutex);
    m_Settings = settings;
    if (m_Clocked) return m_Clock.SetTransport(settings);
    const auto now = PlaybackClock::now();
    if (m_Cursor) {
        // The new speed starts from the present place (or the lead ahead of it).
        if (m_Playing && !m_Paused) AdvanceLocked(now);
        m_Cursor->SetTransport(settings, FeedLocked(now));
    }
    PublishLocked();
    Wake();
    SendAndUnlock(lock);
}

void Performance::CloseDown()
{
    {
        std::unique_lock lock(m_Mutex);
        if (m_Closing) return;
        m_Closing = true;
        if (m_Clocked) {
            m_Output->Drive(nullptr);
            m_Clock.Reset();
            m_Clocked = false;
        }
        m_Playing = false;
        SilenceLocked();
        SendLocked();
        m_Cursor.reset();
        m_Song.reset();
        m_Output.reset();
        PublishLocked();
        m_Wake.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void Performance::SilenceLocked()
{
    if (m_Output && m_Cursor) {
        DropPendingLocked();
        m_Cursor->Silence(FeedLocked(PlaybackClock::now()));
    }
}

void Performance::DropPendingLocked()
{
    if (!m_Output) return;
    (void)FeedLocked(PlaybackClock::now());
    m_Outbox.entries.push_back({static_cast<std::uint32_t>(m_Outbox.bytes.size()), {}});
}

Performance::OutputFeed& Performance::FeedLocked(PlaybackClock::time_point start)
{
    // What was gathered for another output goes there first.
    if (m_Outbox.output != m_Output) {
        if (!m_Outbox.entries.empty()) SendLocked();
        m_Outbox.output = m_Output;
    }
    m_Feed.outbox = &m_Outbox;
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

std::chrono::nanoseconds Performance::SongTimeAt(const Snapshot& snapshot, PlaybackClock::time_point now)
{
    // The cursor may stand ahead of now by the output's lead, or behind it
    // while the thread sleeps towards the next message.
    const auto offset = SinceEpoch(now) - snapshot.cursorWall;
    const auto time = snapshot.cursorTime + static_cast<std::int64_t>(static_cast<double>(offset) * snapshot.speed);
    return std::chrono::nanoseconds(std::clamp<std::int64_t>(time, 0, snapshot.songLength));
}

void Performance::PublishLocked()
{
    Snapshot snapshot;
    snapshot.song = m_Song.get();
    snapshot.playing = m_Playing;
    snapshot.paused = m_Paused;
    snapshot.clocked = m_Clocked;
    snapshot.songLength = m_Song ? m_Song->Length().count() : 0;
    snapshot.cursorTime = m_Cursor ? m_Cursor->Position().count() : 0;
    snapshot.cursorWall = SinceEpoch(m_CursorWall);
    snapshot.pausedAt = m_PausedAt.count();
    snapshot.speed = m_Cursor ? m_Cursor->Transport().speed : 1.0;
    m_Snapshot.Store(snapshot);
}

void Performance::SendLocked()
{
    std::lock_guard send(m_SendMutex);
    std::swap(m_Outbox, m_Sending);
    m_Outbox.output = m_Sending.output;
    SendTaken();
}

void Performance::SendAndUnlock(std::unique_lock<std::mutex>& lock)
{
    if (m_Outbox.entries.empty()) {
        lock.unlock();
        return;
    }
    // Taken before the lock goes, so that what is gathered later goes out later.
    std::unique_lock send(m_SendMutex);
    std::swap(m_Outbox, m_Sending);
    m_Outbox.output = m_Sending.output;
    lock.unlock();
    SendTaken();
}

void Performance::SendTaken()
{
    MidiOutput* output = m_Sending.output.get();
    std::uint32_t begin = 0;
    for (const Outbox::Entry& entry : m_Sending.entries) {
        if (!output) break;
        if (entry.end == begin)
            output->DropPending();
        else
            output->Send(std::span<const std::uint8_t>(m_Sending.bytes).subspan(begin, entry.end - begin), entry.due);
        begin = entry.end;
    }
    // The output may go with the last reference: not under the main lock.
    m_Sending.Clear();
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
        PublishLocked();
        if (!m_Outbox.entries.empty()) {
            SendAndUnlock(lock);
            lock.lock();
            continue;
        }
        if (m_Cursor->Ended()) {
            // The cursor runs ahead of the clock by the output's lead: the
            // song ends when its end is due, not when its last message was
            // handed out, which may still wait at the port.
            const auto songEnd = m_CursorWall - std::chrono::nanoseconds(m_Cursor->FramesPastEnd());
            // Notes end by their own note-offs; the song lasts while their
            // release and the reverb ring out.
            if (!m_EndedAt) m_EndedAt = now;
            if (m_Output && m_Output->Sounding() && now < *m_EndedAt + kLongestRingOut) {
                m_RangOut = true;
                m_Wake.wait_for(lock, std::chrono::milliseconds(20), woken);
                continue;
            }
            if (m_Next) {
                // The next song starts where this one ends, or once its sound
                // has rung out. What this one left sounding is silenced there,
                // after its own last messages: none of them is dropped.
                const auto start = m_RangOut ? std::max(now, songEnd) : songEnd;
                if (m_Output) m_Cursor->Silence(FeedLocked(start));
                m_Song = std::move(m_Next);
                m_Cursor.emplace(m_Song, m_Settings);
                m_EndedAt.reset();
                m_RangOut = false;
                m_CursorWall = start;
                m_Cursor->SetTransport(m_Settings, FeedLocked(start));
                PublishLocked();
                continue;
            }
            if (now < songEnd) {
                m_Wake.wait_until(lock, songEnd, woken);
                continue;
            }
            m_Playing = false;
            PublishLocked();
            continue;
        }
        const auto ahead = m_Cursor->FramesToNext();
        if (!ahead) continue;
        m_Wake.wait_until(lock, m_CursorWall + std::chrono::nanoseconds(*ahead) - lead, woken);
    }
}

}  // namespace tamsel
