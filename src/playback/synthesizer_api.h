#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "model/midi.h"
#include "model/song_timeline.h"
#include "output/midi_output.h"
#include "playback/transport.h"

namespace tamsel {

class MidiOutput;
class TimedSong;

// A port created by the synthesizer: the output it plays to, where the
// synthesizer plays through outputs.
class SynthPort {
public:
    explicit SynthPort(std::shared_ptr<MidiOutput> output = nullptr) : output(std::move(output)) {}
    virtual ~SynthPort() = default;
    const std::shared_ptr<MidiOutput> output;
};

// A song loaded for playing: the timed song, where the synthesizer plays one.
class SynthSegment {
public:
    explicit SynthSegment(std::shared_ptr<const TimedSong> song = nullptr) : song(std::move(song)) {}
    virtual ~SynthSegment() = default;
    const std::shared_ptr<const TimedSong> song;
};

// The synthesizer stack as the playback engine sees it. Every call comes from
// one thread; the stack may play on threads of its own. Objects it hands out
// are owned by the caller and go back through ReleasePort and GiveBack.
class SynthesizerApi {
public:
    virtual ~SynthesizerApi() = default;

    // Starts the stack (the performance). False when it cannot be used.
    virtual bool Open() = 0;
    // Port `index` of the enumeration, or nothing past the last port (or when
    // the enumeration fails there).
    virtual std::optional<PortCaps> EnumPort(int index) = 0;
    // Creates the port described by `caps`; null when it cannot be made.
    virtual std::unique_ptr<SynthPort> CreatePort(const PortCaps& caps) = 0;
    // True when the port is ready to sound.
    virtual bool Activate(SynthPort& port) = 0;
    // The performance sends to `port` from now on, channels 1 to 16.
    virtual void AddPort(SynthPort& port) = 0;
    // The performance stops sending to `port`, silencing what it left sounding.
    virtual void RemovePort(SynthPort& port) = 0;
    virtual void ReleasePort(std::unique_ptr<SynthPort> port) = 0;
    // Makes a segment of `song` for playing; null when it cannot be made.
    virtual std::unique_ptr<SynthSegment> LoadSegment(const CMidi& song) = 0;
    // The same for a song the caller has timed already (`timed` is `song`'s).
    virtual std::unique_ptr<SynthSegment> LoadSegment(const CMidi& song, std::shared_ptr<const TimedSong> timed)
    {
        (void)timed;
        return LoadSegment(song);
    }
    // Whether every message of the segment fits through the port whole; the
    // port leaves out those that do not.
    [[nodiscard]] virtual bool Carries(const SynthSegment& segment, const SynthPort& port)
    {
        (void)segment;
        (void)port;
        return true;
    }
    // Starts the segment from its beginning under `settings`; returns at once.
    virtual void Play(SynthSegment& segment, const TransportSettings& settings) = 0;
    [[nodiscard]] virtual bool IsPlaying(const SynthSegment& segment) = 0;
    // Stops the segment at once, leaving no note sounding.
    virtual void Stop(SynthSegment& segment) = 0;
    // Readies `next` to start from its beginning the moment `current` has
    // rung out, with no gap between them, under `settings`; from then on
    // `next` plays and `current` counts as finished. Giving `next` back drops
    // it. A stack that cannot does nothing: `next` never starts on its own then.
    virtual void PlayNext(SynthSegment& current, SynthSegment& next, const TransportSettings& settings)
    {
        (void)current;
        (void)next;
        (void)settings;
    }
    // Whether the segment is the one the stack holds (playing, paused or
    // played to its end): a segment readied by PlayNext is, once it started.
    [[nodiscard]] virtual bool Holds(const SynthSegment& segment) { return IsPlaying(segment); }
    // Unloads and releases a segment, playing or not.
    virtual void GiveBack(std::unique_ptr<SynthSegment> segment) = 0;
    // Stops everything the performance plays and frees its resources.
    virtual void CloseDown() = 0;

    // The transport. A paused segment still counts as playing.
    // Starts the segment at song time `from`, its state there sent first.
    virtual void PlayFrom(SynthSegment& segment, std::chrono::nanoseconds from, const TransportSettings& settings) = 0;
    // Silences the segment and holds its place.
    virtual void Pause(SynthSegment& segment) = 0;
    virtual void Resume(SynthSegment& segment) = 0;
    [[nodiscard]] virtual bool IsPaused(const SynthSegment& segment) = 0;
    // Moves a playing, paused or finished segment to song time `time`; a
    // finished one plays again from there.
    virtual void Seek(SynthSegment& segment, std::chrono::nanoseconds time) = 0;
    // Where the segment stands in song time; its length once it has finished.
    [[nodiscard]] virtual std::chrono::nanoseconds SongTime(const SynthSegment& segment) = 0;
    [[nodiscard]] virtual std::chrono::nanoseconds Length(const SynthSegment& segment) = 0;
    // Where the segment stands and whether it is paused, read together.
    struct Place {
        std::chrono::nanoseconds time{0};
        bool paused = false;
    };
    [[nodiscard]] virtual Place PlaceOf(const SynthSegment& segment) { return {SongTime(segment), IsPaused(segment)}; }
    // Messages left out so far because the way to the port was full.
    [[nodiscard]] virtual std::uint64_t LostMessages() { return 0; }
    [[nodiscard]] virtual const SongTimeline& Timeline(const SynthSegment& segment) = 0;
    // Plays `range` of the segment over and over once it gets there; nothing:
    // plays on to the end (or around the whole song under repeat).
    virtual void SetLoop(SynthSegment& segment, std::optional<LoopRange> range)
    {
        (void)segment;
        (void)range;
    }
    // Applies to what plays now and to a segment readied next.
    virtual void SetTransport(const TransportSettings& settings) = 0;
};

}  // namespace tamsel
