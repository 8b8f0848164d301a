#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "output/frame_driven_clock.h"
#include "playback/song_cursor.h"
#include "playback/spsc_queue.h"
#include "playback/transport.h"

namespace tamsel {

// Lets an output whose own clock keeps the song's time (the built-in
// synthesizer's audio callback) walk the song, while another thread (the
// controller) starts, stops, pauses, seeks and reshapes it. Commands and
// what they leave behind cross in queues of fixed room and the state comes
// back in a snapshot: the clock's side never locks, allocates or frees, and
// the controller never waits for it. One controller thread, one clock thread.
class SongClock final : public FrameDrivenClock {
public:
    struct Report {
        std::chrono::nanoseconds time{0};  // song time
        bool playing = false;              // a song is held and has not rung out
        bool paused = false;
        const TimedSong* song = nullptr;   // the song the clock holds
        std::int64_t frame = -1;           // the output frame `time` stands at; -1: not taken up yet
        double speed = 1.0;
    };

    SongClock();
    SongClock(const SongClock&) = delete;
    SongClock& operator=(const SongClock&) = delete;
    ~SongClock();

    // Controller's side. A command that finds the queue full waits for the
    // clock to take some, and is dropped when the clock has stopped.
    void Start(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from, const TransportSettings& settings);
    void Stop();
    void Pause();
    void Resume();
    void Seek(std::chrono::nanoseconds time);
    void SetTransport(const TransportSettings& settings);
    void SetLoop(std::optional<LoopRange> range);
    // Readies `song` to start from its beginning the moment the one held has
    // rung out, with nothing between them, in place of one readied before. A
    // start or stop drops it.
    void Queue(std::shared_ptr<const TimedSong> song, const TransportSettings& settings);
    // Drops `song` where it was readied, and stops it, and a song readied to
    // follow it, where it is held or has started since: the controller may
    // not have seen it start.
    void Drop(const TimedSong& song);
    // The state as the clock last reported it, or as the commands it has not
    // taken yet leave it. Never waits; any thread.
    [[nodiscard]] Report Now() const;
    // Frees what the clock has finished with.
    void Collect();
    // With no clock thread running (none ever will again, or not until it is
    // started anew): drops every command and the song, as a stop does.
    void Reset();

    // Clock's side: the output that keeps the song's time drives these (see
    // FrameDrivenClock); a song the commands start begins at frame `startFrame`.
    void TakeCommands(std::int64_t startFrame, FramedSink& sink) override;
    void AdvanceTo(std::int64_t until, std::int64_t rate, FramedSink& sink) override;
    [[nodiscard]] bool Ended() const override;
    [[nodiscard]] std::int64_t EndFrame() const override;
    void Finish() override;
    // Starts the song readied by Queue.
    bool StartQueued(std::int64_t frame, FramedSink& sink) override;
    // Whether Finish came since the song started.
    [[nodiscard]] bool Finished() const noexcept { return m_Finished; }
    // The output frame of the next message, jump or end; nothing when paused,
    // ended or without a song.
    [[nodiscard]] std::optional<std::int64_t> NextFrame() const;
    // Another output takes over: what sounds on the old one is silenced
    // through `sink` and forgotten, and the song goes on from output frame
    // `frame` of the new output's clock; nothing: from the frame the next
    // TakeCommands starts at.
    void ChangeOutput(FramedSink& sink, std::optional<std::int64_t> frame);

private:
    enum class Kind : std::uint8_t { Start, Stop, Pause, Resume, Seek, Transport, Loop, Queue, Drop };
    struct Command {
        Kind kind = Kind::Stop;
        std::uint64_t sequence = 0;
        SongCursor* cursor = nullptr;  // Start, Queue: owned by the queue until taken
        PreparedSeek* seek = nullptr;  // Start, Seek
        PreparedLoop* loop = nullptr;  // Loop
        const TimedSong* song = nullptr;  // Drop
        TransportSettings settings{};
    };
    // What the clock has finished with, for the controller to free.
    struct Retired {
        SongCursor* cursor = nullptr;
        SongCursor* queued = nullptr;
        PreparedSeek* seek = nullptr;
        PreparedLoop* loop = nullptr;
    };
    struct Published {
        Report report;
        std::uint64_t taken = 0;  // the sequence of the last command taken
    };

    void Post(Command command, const Report& expected);
    static void Free(const Command& command);
    void Retire(const Retired& retired);
    void Publish();
    void Take(const Command& command, FramedSink& sink, std::int64_t startFrame);
    // The controller's song becomes the queued one once the clock has started it.
    void FollowQueued();

    SpscQueue<Command> m_Commands;
    SpscQueue<Retired> m_Retired;
    SnapshotCell<Published> m_Published;
    // What the commands posted so far leave, until the clock has taken them:
    // written by the controller, read by anyone.
    struct Expected {
        Report report;
        std::uint64_t posted = 0;  // the sequence of the last command posted
    };
    SnapshotCell<Expected> m_Expected;
    // The controller's only.
    std::uint64_t m_Posted = 0;
    std::shared_ptr<const TimedSong> m_Song;
    std::shared_ptr<const TimedSong> m_Queued;
    // The clock's only.
    SongCursor* m_Cursor = nullptr;
    SongCursor* m_QueuedCursor = nullptr;
    std::int64_t m_Origin = 0;   // the output frame of the cursor's frame 0
    std::int64_t m_Frames = 0;   // frames the cursor has moved
    bool m_Finished = false;
    bool m_Rebase = false;
    std::uint64_t m_Taken = 0;
};

}  // namespace tamsel
