#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "playback/midi_output.h"
#include "playback/song_cursor.h"
#include "playback/timed_song.h"
#include "playback/transport.h"

namespace tamsel {

// Plays one song at a time to one output, on a thread of its own, each
// message at its time. All calls may come from any one other thread.
// A paused song still counts as playing.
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
    // Ends `song` at once when it plays, leaving no note sounding.
    void Stop(const TimedSong& song);
    // Silences `song` and holds its place; Resume goes on from there.
    void Pause(const TimedSong& song);
    void Resume(const TimedSong& song);
    [[nodiscard]] bool IsPaused(const TimedSong& song) const;
    // Moves `song`, playing, paused or finished, to song time `time`: what
    // sounds is silenced and the song's state there is sent. A finished song
    // plays again from there.
    void Seek(const TimedSong& song, std::chrono::nanoseconds time);
    // Where `song` stands; nothing when it is not the song held.
    [[nodiscard]] std::optional<Place> Position(const TimedSong& song) const;
    // Loops `range` of `song` from when it gets there; nothing: no loop.
    void SetLoop(const TimedSong& song, std::optional<LoopRange> range);
    // Takes effect at once, without a jump in the song's position.
    void SetTransport(const TransportSettings& settings);
    // Stops everything and ends the thread; later calls do nothing.
    void CloseDown();

private:
    // Sends what the cursor hands out to the output, due at the wall-clock
    // time its frame (a nanosecond) stands for.
    struct OutputFeed final : CursorSink {
        void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override
        {
            if (output) output->Send(message, start + std::chrono::nanoseconds(frame));
        }
        MidiOutput* output = nullptr;
        PlaybackClock::time_point start;
    };

    void Run();
    void SilenceLocked();
    [[nodiscard]] OutputFeed& FeedLocked(PlaybackClock::time_point start);
    // Hands out everything due before wall-clock time `until`.
    void AdvanceLocked(PlaybackClock::time_point until);
    // The song time at wall-clock time `now`.
    [[nodiscard]] std::chrono::nanoseconds SongTimeLocked(PlaybackClock::time_point now) const;
    void Wake();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::shared_ptr<MidiOutput> m_Output;
    std::shared_ptr<const TimedSong> m_Song;
    // Walks m_Song; its frames are nanoseconds of wall-clock time, and it
    // stands at m_CursorWall (ahead of now by the output's lead at most).
    std::optional<SongCursor> m_Cursor;
    PlaybackClock::time_point m_CursorWall;
    OutputFeed m_Feed;
    std::optional<PlaybackClock::time_point> m_EndedAt;
    std::chrono::nanoseconds m_PausedAt{0};
    bool m_Playing = false;
    bool m_Paused = false;
    bool m_Closing = false;
    std::uint64_t m_Generation = 0;  // changes whenever the thread must look again
    TransportSettings m_Settings;
    std::thread m_Thread;
};

}  // namespace tamsel
