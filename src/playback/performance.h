#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "playback/midi_output.h"
#include "playback/song_clock.h"
#include "playback/song_cursor.h"
#include "playback/spsc_queue.h"
#include "playback/timed_song.h"
#include "playback/transport.h"

namespace tamsel {

// Plays one song at a time to one output, each message at its time: on a
// thread of its own, or, for an output with a clock of its own, on that
// output's clock. All calls may come from any one other thread; the ones
// that only ask (IsPlaying, IsPaused, Position) never wait for a lock, and
// no lock they take is held while messages go out. A paused song still
// counts as playing.
class Performance {
public:
    struct Place {
        std::chrono::nanoseconds time;  // song time
        bool paused;
    };

    Performance();
    Performance(const Performance&) = delete;
    Performance& operator=(const Performance&) = delete;
    ~Performance();

    // Sends to `output` from now on.
    void AddPort(std::shared_ptr<MidiOutput> output);
    // Stops sending to `output` when it is the one in use, first silencing
    // every note the performance left sounding there.
    void RemovePort(const MidiOutput& output);
    // Starts `song` at song time `from`, silencing and replacing what plays.
    // Starting later than the beginning sends the song's state there first.
    void Play(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from = {});
    [[nodiscard]] bool IsPlaying(const TimedSong& song) const;
    // Whether `song` is the one held: playing, paused or played to its end.
    [[nodiscard]] bool Holds(const TimedSong& song) const;
    // Ends `song` at once when it plays, leaving no note sounding.
    void Stop(const TimedSong& song);
    // Silences `song` and holds its place; Resume goes on from there.
    void Pause(const TimedSong& song);
    void Resume(const TimedSong& song);
    [[nodiscard]] bool IsPaused(const TimedSong& song) const;
    // Messages the port in use has left out so far (see MidiOutput::Lost).
    [[nodiscard]] std::uint64_t Lost() const;
    // Moves `song`, playing, paused or finished, to song time `time`: what
    // sounds is silenced and the song's state there is sent. A finished song
    // plays again from there.
    void Seek(const TimedSong& song, std::chrono::nanoseconds time);
    // Where `song` stands; nothing when it is not the song held.
    [[nodiscard]] std::optional<Place> Position(const TimedSong& song) const;
    // Loops `range` of `song` from when it gets there; nothing: no loop.
    void SetLoop(const TimedSong& song, std::optional<LoopRange> range);
    // Readies `next` to play from its beginning the moment `current` has rung
    // out, with no gap, in place of one readied before. From then on `next`
    // is the song held, and `current` counts as finished. Stopping `next`,
    // playing, stopping or changing ports drops it.
    void PlayNext(const TimedSong& current, std::shared_ptr<const TimedSong> next);
    // Takes effect at once, without a jump in the song's position.
    void SetTransport(const TransportSettings& settings);
    // Stops everything and ends the thread; later calls do nothing.
    void CloseDown();

private:
    // What the thread sends next, in order, gathered under the lock and sent
    // after it, so that a slow output never holds up the window's calls.
    struct Outbox {
        struct Entry {
            std::uint32_t end;  // where the message ends in `bytes`; a drop of what is pending when it is empty
            PlaybackClock::time_point due;
        };
        std::shared_ptr<MidiOutput> output;
        std::vector<std::uint8_t> bytes;
        std::vector<Entry> entries;
        void Clear()
        {
            output.reset();
            bytes.clear();
            entries.clear();
        }
    };

    // Puts what the cursor hands out into the outbox, due at the wall-clock
    // time its frame (a nanosecond) stands for.
    struct OutputFeed final : CursorSink {
        void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override;
        Outbox* outbox = nullptr;
        PlaybackClock::time_point start;
    };

    // What a caller reads without the lock.
    struct Snapshot {
        const TimedSong* song = nullptr;
        bool playing = false;
        bool paused = false;
        bool clocked = false;  // the output's clock plays the song: ask it
        std::int64_t songLength = 0;    // nanoseconds
        std::int64_t cursorTime = 0;    // the song time the cursor stands at
        std::int64_t cursorWall = 0;    // the wall-clock time it stands for, since the clock's epoch
        std::int64_t pausedAt = 0;
        double speed = 1.0;
    };

    void Run();
    void SilenceLocked();
    void DropPendingLocked();
    [[nodiscard]] OutputFeed& FeedLocked(PlaybackClock::time_point start);
    // Hands out everything due before wall-clock time `until`.
    void AdvanceLocked(PlaybackClock::time_point until);
    // The song time at wall-clock time `now`.
    [[nodiscard]] static std::chrono::nanoseconds SongTimeAt(const Snapshot& snapshot, PlaybackClock::time_point now);
    void PublishLocked();
    // Sends the outbox, keeping the order in which it was filled.
    void SendLocked();
    void SendAndUnlock(std::unique_lock<std::mutex>& lock);
    // Sends what was taken from the outbox; under the send lock only.
    void SendTaken();
    // The output's clock takes over, or gives back, the song.
    void UseOutputClockLocked(bool use);
    // The song queued on the output's clock becomes the one held once it has started there.
    void FollowClockLocked();
    void Wake();

    mutable std::mutex m_Mutex;
    std::mutex m_SendMutex;  // taken under m_Mutex, held while sending
    std::condition_variable m_Wake;
    std::shared_ptr<MidiOutput> m_Output;
    std::shared_ptr<const TimedSong> m_Song;
    std::shared_ptr<const TimedSong> m_Next;  // to follow m_Song
    // Walks m_Song; its frames are nanoseconds of wall-clock time, and it
    // stands at m_CursorWall (ahead of now by the output's lead at most).
    std::optional<SongCursor> m_Cursor;
    PlaybackClock::time_point m_CursorWall;
    OutputFeed m_Feed;
    Outbox m_Outbox;   // under m_Mutex
    Outbox m_Sending;  // under m_SendMutex
    std::optional<PlaybackClock::time_point> m_EndedAt;
    bool m_RangOut = false;  // the ended song was waited for until its sound had rung out
    std::chrono::nanoseconds m_PausedAt{0};
    bool m_Playing = false;
    bool m_Paused = false;
    bool m_Closing = false;
    bool m_Clocked = false;  // m_Output walks the song on its clock
    std::uint64_t m_Generation = 0;  // changes whenever the thread must look again
    TransportSettings m_Settings;
    SongClock m_Clock;
    SnapshotCell<Snapshot> m_Snapshot;
    std::thread m_Thread;
};

}  // namespace tamsel
