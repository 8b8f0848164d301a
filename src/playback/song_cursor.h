#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "output/framed_sink.h"
#include "playback/output_shaper.h"
#include "playback/timed_song.h"
#include "playback/transport.h"

namespace tamsel {

// The messages a seek sends: the song's state at the new place. Made ahead
// (it allocates) so that the seek itself can run in an audio callback.
struct PreparedSeek {
    std::chrono::nanoseconds time{0};
    std::size_t index = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> ends;  // where each message ends in `bytes`
};

// A place the cursor jumps back to at the end of a pass (of a loop or of the
// whole song under repeat), with the song's state there.
struct CursorJump {
    std::chrono::nanoseconds from{0};
    std::chrono::nanoseconds to{0};
    std::size_t fromIndex = 0;
    std::size_t endIndex = 0;  // the first event not played before the jump
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> ends;
};

// A loop range made ahead (it allocates), so that setting it can happen in
// an audio callback; empty: no loop. Once set, it holds the loop it replaced.
struct PreparedLoop {
    std::optional<CursorJump> jump;
};

// Walks one timed song under the transport (speed, key, volume, mutes,
// repeat, loop range) and hands out the messages due in each span of
// output frames, shaped and in order. Construction, SetLoop and
// PrepareSeek allocate; every other call neither allocates, locks nor
// makes system calls, so an audio callback can drive it.
class SongCursor {
public:
    explicit SongCursor(std::shared_ptr<const TimedSong> song, const TransportSettings& settings = {});

    // Hands out every message due in the next `frames` frames at `rate`
    // frames a second; song time moves by frames / rate × speed. A loop's
    // jump falls on the loop end's own frame.
    void Advance(std::int64_t frames, std::int64_t rate, CursorSink& sink);
    // Advance over the output time that song time `time` is away at the
    // present speed, frames counted in nanoseconds; nothing when it is behind.
    void AdvanceTo(std::chrono::nanoseconds time, CursorSink& sink);

    // Silences what sounds and sends the song's state at the new place.
    [[nodiscard]] PreparedSeek PrepareSeek(std::chrono::nanoseconds time) const;
    void Seek(const PreparedSeek& seek, CursorSink& sink);
    void Seek(std::chrono::nanoseconds time, CursorSink& sink) { Seek(PrepareSeek(time), sink); }

    // New settings take effect from the present place, without a jump.
    void SetTransport(const TransportSettings& settings, CursorSink& sink);
    [[nodiscard]] const TransportSettings& Transport() const noexcept { return m_Settings; }

    // Plays from..to over and over once the cursor reaches `to`; the song's
    // state at `from` is sent at each jump. An empty range is ignored.
    void SetLoop(std::chrono::nanoseconds from, std::chrono::nanoseconds to);
    void ClearLoop();
    // The same in two steps: the first allocates, the second swaps the
    // prepared loop in without allocating or freeing; an empty one clears.
    [[nodiscard]] PreparedLoop PrepareLoop(std::chrono::nanoseconds from, std::chrono::nanoseconds to) const;
    void SetLoop(PreparedLoop& loop);

    // A paused cursor hands out nothing and its song time stands still.
    void Pause(CursorSink& sink);
    void Resume();
    [[nodiscard]] bool Paused() const noexcept { return m_Paused; }

    // Note-offs for what sounds, then all-notes-off and all-sound-off on
    // every channel used.
    void Silence(CursorSink& sink);
    // Forgets what sounds and which channels were used, as for a new device.
    void Forget() { m_Shaper.Forget(); }

    // How many frames (at the rate of the last Advance) the cursor must move
    // before it hands out its next message, jumps or ends; nothing when
    // paused or ended.
    [[nodiscard]] std::optional<std::int64_t> FramesToNext() const;

    // The song time the cursor stands at (the song's length once ended).
    [[nodiscard]] std::chrono::nanoseconds Position() const;
    // True once every message is out and no repeat or loop goes on.
    [[nodiscard]] bool Ended() const;
    // Once ended: how many frames ago the cursor passed the song's end.
    [[nodiscard]] std::int64_t FramesPastEnd() const;
    [[nodiscard]] const TimedSong& Song() const noexcept { return *m_Song; }

private:
    // Sends what the shaper makes to a cursor sink at one frame.
    class SinkOutput final : public MidiOutput {
    public:
        bool Activate() override { return true; }
        void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point) override { sink->Deliver(message, frame); }
        CursorSink* sink = nullptr;
        std::int64_t frame = 0;
    };
    using Jump = CursorJump;

    [[nodiscard]] SinkOutput& To(CursorSink& sink, std::int64_t frame);
    [[nodiscard]] const Jump* ActiveJump() const;
    [[nodiscard]] std::int64_t FrameOf(std::chrono::nanoseconds time) const;
    [[nodiscard]] std::chrono::nanoseconds TimeAt(std::int64_t frame) const;
    void Anchor(std::int64_t frame);
    void SendAll(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> ends, SinkOutput& out);

    std::shared_ptr<const TimedSong> m_Song;
    TransportSettings m_Settings;
    OutputShaper m_Shaper;
    SinkOutput m_Out;
    // Song time m_AnchorTime stands at output frame m_AnchorFrame; later frames follow at the speed.
    std::int64_t m_Frame = 0;
    std::int64_t m_AnchorFrame = 0;
    std::chrono::nanoseconds m_AnchorTime{0};
    std::int64_t m_Rate = 1'000'000'000;
    std::size_t m_Next = 0;
    bool m_Paused = false;
    Jump m_Repeat;                // the whole song, while repeat is on
    std::optional<Jump> m_Loop;   // a loop range
    bool m_LoopArmed = false;     // false while the cursor stands past the loop's end
    std::int64_t m_LastJump = -1; // the frame of the last jump: a loop shorter than a frame still moves on
};

}  // namespace tamsel
