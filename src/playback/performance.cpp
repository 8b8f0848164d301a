#include "playback/performance.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>

#include "playback/playback_limits.h"

namespace tamsel {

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
        m_Shaper.Forget();
    }
    m_Output = std::move(output);
    Wake();
}

void Performance::RemovePort(const MidiOutput& output)
{
    std::lock_guard lock(m_Mutex);
    if (m_Output.get() != &output) return;
    SilenceLocked();
    m_Shaper.Forget();
    m_Output.reset();
}

void Performance::Play(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from)
{
    from = std::max(from, std::chrono::nanoseconds(0));
    // Worked out before taking the lock: the song does not change.
    std::size_t index = 0;
    std::vector<std::vector<std::uint8_t>> chase;
    if (song && from > std::chrono::nanoseconds(0)) {
        from = std::min(from, song->Length());
        index = song->IndexAt(from);
        chase = song->ChaseBefore(index);
    }
    std::lock_guard lock(m_Mutex);
    if (m_Closing) return;
    SilenceLocked();
    m_Shaper.Forget();
    m_Song = std::move(song);
    m_Next = index;
    m_Playing = m_Song != nullptr;
    m_Paused = false;
    const auto now = PlaybackClock::now();
    SendLocked(chase, now);
    m_AnchorWall = now;
    m_AnchorSong = from;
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
    m_Song.reset();
    SilenceLocked();
    m_Shaper.Forget();
    Wake();
}

void Performance::Pause(const TimedSong& song)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Playing || m_Paused || m_Song.get() != &song) return;
    m_PausedAt = std::clamp(SongTimeLocked(PlaybackClock::now()), m_AnchorSong, std::max(m_AnchorSong, song.Length()));
    m_Paused = true;
    SilenceLocked();
    Wake();
}

void Performance::Resume(const TimedSong& song)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Playing || !m_Paused || m_Song.get() != &song) return;
    m_Paused = false;
    m_AnchorWall = PlaybackClock::now();
    m_AnchorSong = m_PausedAt;
    Wake();
}

bool Performance::IsPaused(const TimedSong& song) const
{
    std::lock_guard lock(m_Mutex);
    return m_Playing && m_Paused && m_Song.get() == &song;
}

void Performance::Seek(const TimedSong& song, std::chrono::nanoseconds time)
{
    time = std::clamp(time, std::chrono::nanoseconds(0), song.Length());
    const std::size_t index = song.IndexAt(time);
    const auto chase = song.ChaseBefore(index);
    std::lock_guard lock(m_Mutex);
    if (m_Closing || m_Song.get() != &song) return;
    SilenceLocked();
    const auto now = PlaybackClock::now();
    SendLocked(chase, now);
    m_Next = index;
    m_Playing = true;
    m_PausedAt = time;
    m_AnchorWall = now;
    m_AnchorSong = time;
    Wake();
}

std::optional<Performance::Place> Performance::Position(const TimedSong& song) const
{
    std::lock_guard lock(m_Mutex);
    if (m_Song.get() != &song) return std::nullopt;
    if (!m_Playing) return Place{song.Length(), false};
    if (m_Paused) return Place{m_PausedAt, true};
    const auto time = std::clamp(SongTimeLocked(PlaybackClock::now()), m_AnchorSong, std::max(m_AnchorSong, song.Length()));
    return Place{time, false};
}

void Performance::SetTransport(const TransportSettings& settings)
{
    std::lock_guard lock(m_Mutex);
    const auto now = PlaybackClock::now();
    // Re-anchored at the present place so that a new speed starts from here.
    if (m_Playing && !m_Paused) {
        m_AnchorSong = std::max(SongTimeLocked(now), m_AnchorSong);
        m_AnchorWall = now;
    }
    m_Settings = settings;
    m_Shaper.SetTransport(settings, m_Output.get(), now);
    Wake();
}

void Performance::CloseDown()
{
    {
        std::lock_guard lock(m_Mutex);
        if (m_Closing) return;
        m_Closing = true;
        m_Playing = false;
        m_Song.reset();
        SilenceLocked();
        m_Shaper.Forget();
        m_Output.reset();
        m_Wake.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void Performance::SilenceLocked()
{
    if (m_Output) {
        m_Output->DropPending();
        m_Shaper.Silence(*m_Output, PlaybackClock::now());
    }
}

void Performance::SendLocked(const std::vector<std::vector<std::uint8_t>>& messages, PlaybackClock::time_point now)
{
    if (!m_Output) return;
    for (const auto& message : messages) m_Shaper.Send(*m_Output, message, now);
}

PlaybackClock::time_point Performance::DueLocked(std::chrono::nanoseconds time) const
{
    const auto offset = time - m_AnchorSong;
    if (m_Settings.speed == 1.0) return m_AnchorWall + offset;
    return m_AnchorWall + std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(offset.count()) / m_Settings.speed));
}

std::chrono::nanoseconds Performance::SongTimeLocked(PlaybackClock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_AnchorWall);
    if (m_Settings.speed == 1.0) return m_AnchorSong + elapsed;
    return m_AnchorSong + std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(elapsed.count()) * m_Settings.speed));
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
        if (!m_Playing || m_Paused) {
            const std::uint64_t generation = m_Generation;
            m_Wake.wait(lock, [&] { return m_Closing || m_Generation != generation; });
            continue;
        }
        const TimedSong& song = *m_Song;
        const bool eventsLeft = m_Next < song.Size();
        // Outputs that place messages on their own clock get them early.
        const auto lead = m_Output ? m_Output->Lead() : PlaybackClock::duration{};
        const auto due = eventsLeft ? DueLocked(song.Time(m_Next)) - lead : DueLocked(song.Length());
        if (PlaybackClock::now() < due) {
            const std::uint64_t generation = m_Generation;
            m_Wake.wait_until(lock, due, [&] { return m_Closing || m_Generation != generation; });
            continue;
        }
        if (!eventsLeft) {
            if (m_Settings.repeat && song.Length() > std::chrono::nanoseconds(0)) {
                // The beginning follows the end without a gap. Notes the song
                // left sounding end, and every channel it uses starts from
                // power-on again, as on the first pass; its own set-up follows.
                if (m_Output) m_Shaper.Release(*m_Output, due);
                std::vector<std::vector<std::uint8_t>> powerOn;
                ChaseState::AppendPowerOnMessages(song.ChannelUses(), powerOn);
                SendLocked(powerOn, due);
                m_Next = 0;
                m_AnchorWall = due;
                m_AnchorSong = std::chrono::nanoseconds(0);
                continue;
            }
            // Notes end by their own note-offs; the song lasts while their
            // release and the reverb ring out.
            if (m_Output && m_Output->Sounding() && PlaybackClock::now() < due + kLongestRingOut) {
                const std::uint64_t generation = m_Generation;
                m_Wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_Closing || m_Generation != generation; });
                continue;
            }
            m_Playing = false;
            continue;
        }
        // Everything that is due goes out in one go.
        const auto now = PlaybackClock::now() + lead;
        while (m_Next < song.Size()) {
            const auto eventDue = DueLocked(song.Time(m_Next));
            if (eventDue > now) break;
            if (m_Output) m_Shaper.Send(*m_Output, song.Message(m_Next), eventDue);
            ++m_Next;
        }
    }
}

}  // namespace tamsel
