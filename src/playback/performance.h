#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "output/midi_output.h"
#include "playback/port_clock.h"
#include "playback/song_clock.h"
#include "playback/timed_song.h"
#include "playback/transport.h"

namespace tamsel {

// Plays one song at a time to one output, each message at its time. A song
// clock holds the song and its transport: the output's own clock drives it
// where the output has one (an audio callback), else a thread of the
// performance on a port clock, which hands each message to the port a lead
// ahead of its time where the port wants it early. The calls come from one
// other thread and only post commands to the song clock; the questions
// (IsPlaying, IsPaused, Position) never wait. A paused song still counts as
// playing.
class Performance {
public:
    struct Place {
        std::chrono::nanoseconds time;  // song time
        bool paused;
    };

    // `clock`: the time of the thread that plays to ports; none: the steady clock.
    explicit Performance(PortClock* clock = nullptr);
    Performance(const Performance&) = delete;
    Performance& operator=(const Performance&) = delete;
    ~Performance();

    // Sends to `output` from now on.
    void AddPort(std::shared_ptr<MidiOutput> output);
    // Stops sending to `output` when it is the one in use, first silencing
    // every note the performance left sounding there.
    void RemovePort(const MidiOutput& output);
    // Starts `song` under `settings` at song time `from`, silencing and
    // replacing what plays. Starting later than the beginning sends the
    // song's state there first.
    void Play(std::shared_ptr<const TimedSong> song, const TransportSettings& settings, std::chrono::nanoseconds from = {});
    [[nodiscard]] bool IsPlaying(const TimedSong& song) const;
    // Whether `song` is the one held: playing, paused or played to its end.
    [[nodiscard]] bool Holds(const TimedSong& song) const;
    // Ends `song` at once when it plays, leaving no note sounding, and drops
    // a song readied to follow it; drops `song` where it is the one readied.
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
    // Readies `next` to play from its beginning under `settings` the moment
    // `current` has ended, with no gap, in place of one readied before. From
    // then on `next` is the song held, and `current` counts as finished.
    // Stopping either, playing or changing ports drops it.
    void PlayNext(const TimedSong& current, std::shared_ptr<const TimedSong> next, const TransportSettings& settings);
    // Takes effect at once on the song held and one readied, without a jump
    // in the song's position.
    void SetTransport(const TransportSettings& settings);
    // Stops everything and ends the thread; later calls do nothing.
    void CloseDown();

private:
    // Hands what the song clock gives out to the port, each message due at
    // the time its frame (a nanosecond of the port clock) stands for, or at
    // once while commands are taken.
    struct PortFeed final : FramedSink {
        void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override;
        void Interrupt() override;
        MidiOutput* output = nullptr;
        PlaybackClock::time_point now;
        bool atOnce = false;
    };

    [[nodiscard]] bool IsHeld(const TimedSong& song) const { return m_Clock.Now().song == &song; }
    // The output in use falls silent and `next` takes over the song clock.
    void ChangeOutput(std::shared_ptr<MidiOutput> next);
    // One turn of the port thread at port clock time `now`: takes up the
    // commands, hands out what is due within the port's lead and starts a
    // song readied next. Returns when to look again.
    std::optional<PlaybackClock::time_point> Turn(PlaybackClock::time_point now);
    void Run();
    void Posted() { m_PortClock.Wake(); }

    SteadyPortClock m_SteadyClock;
    PortClock& m_PortClock;
    SongClock m_Clock;
    // The controller's.
    std::shared_ptr<MidiOutput> m_Output;
    bool m_Closed = false;
    // Held by the port thread while it turns, never while it waits; the
    // controller takes it to hand the song clock from one output to another.
    std::mutex m_PortMutex;
    bool m_ThreadDrives = true;             // the port thread drives the song clock, to m_Driven or to no port
    std::shared_ptr<MidiOutput> m_Driven;
    PortFeed m_Feed;
    std::atomic<bool> m_CountsPortTime{true};  // the song clock's frames are nanoseconds of the port clock
    std::atomic<bool> m_Closing{false};
    std::thread m_Thread;
};

}  // namespace tamsel
