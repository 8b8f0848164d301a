/*
 * Walks a TimedSong in output frames. An anchor pair (frame, song time), the rate and the speed
 * map frames to song time. Messages whose time falls inside each advanced span go through the
 * shaper, tagged with their offset in the span. An active jump (an armed loop, or the whole song's
 * repeat) sends the chase messages for its start and rewinds the message index. Seeks and loops
 * are prepared by const methods and applied later, so applying one only sends stored bytes.
 * Changing rate, speed or position re-anchors, so song time already reached stays where it is.
 */
#include "playback/song_cursor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tamsel {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;

template <typename Messages>
void Flatten(const Messages& messages, std::vector<std::uint8_t>& bytes, std::vector<std::uint32_t>& ends)
{
    // Packs messages end to end; ends holds the offset just past each message, so messages of 3
    // and 2 bytes give ends {3, 5}.
    for (const auto& message : messages) {
        bytes.insert(bytes.end(), message.begin(), message.end());
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
}

}  // namespace

SongCursor::SongCursor(std::shared_ptr<const TimedSong> song, const TransportSettings& settings)
    : m_Song(std::move(song)), m_Settings(settings.Clamped())
{
    // After this check every method may dereference m_Song.
    if (!m_Song) throw std::invalid_argument("SongCursor needs a song");
    // Each pass of a repeat starts as the first did, from power-on.
    m_Repeat.to = m_Song->Length();
    // The repeat's end is the song's length and last message; its start keeps the Jump defaults.
    m_Repeat.endIndex = m_Song->Size();
    std::vector<std::vector<std::uint8_t>> powerOn;
    ChaseState::AppendPowerOnMessages(m_Song->ChannelUses(), powerOn);
    Flatten(powerOn, m_Repeat.bytes, m_Repeat.ends);
}

SongCursor::SinkOutput& SongCursor::To(CursorSink& sink, std::int64_t frame)
{
    // One SinkOutput is reused: each call repoints it at the sink and at the offset the next
    // messages carry.
    m_Out.sink = &sink;
    m_Out.frame = frame;
    return m_Out;
}

const SongCursor::Jump* SongCursor::ActiveJump() const
{
    // An armed loop wins over the repeat; a zero-length song never repeats, so it cannot jump
    // forever.
    if (m_Loop && m_LoopArmed) return &*m_Loop;
    if (m_Settings.repeat && m_Song->Length() > std::chrono::nanoseconds(0)) return &m_Repeat;
    return nullptr;
}

std::int64_t SongCursor::FrameOf(std::chrono::nanoseconds time) const
{
    const double seconds = static_cast<double>((time - m_AnchorTime).count()) / kNanosecondsPerSecond;
    // With anchor frame 0 at time 0, rate 48000 and speed 2, a time of 1 s maps to frame 24000.
    return m_AnchorFrame + std::llround(seconds / m_Settings.speed * static_cast<double>(m_Rate));
}

std::chrono::nanoseconds SongCursor::TimeAt(std::int64_t frame) const
{
    const double seconds = static_cast<double>(frame - m_AnchorFrame) / static_cast<double>(m_Rate) * m_Settings.speed;
    // The inverse of FrameOf, rounded to the nanosecond.
    return m_AnchorTime + std::chrono::nanoseconds(std::llround(seconds * kNanosecondsPerSecond));
}

void SongCursor::Anchor(std::int64_t frame)
{
    // TimeAt reads the old anchor, so the time is taken before the frame changes.
    m_AnchorTime = TimeAt(frame);
    m_AnchorFrame = frame;
}

void SongCursor::SendAll(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> ends, SinkOutput& out)
{
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends) {
        m_Shaper.Send(m_Settings, out, bytes.subspan(begin, end - begin), {});
        begin = end;
    }
}

void SongCursor::Advance(std::int64_t frames, std::int64_t rate, CursorSink& sink)
{
    if (rate <= 0) throw std::invalid_argument("SongCursor::Advance needs a positive rate");
    if (rate != m_Rate) {
        // The song time reached so far stays; later frames follow at the new rate.
        const auto time = TimeAt(m_Frame);
        m_Rate = rate;
        m_AnchorTime = time;
        m_AnchorFrame = m_Frame;
    }
    // A negative count moves nothing.
    frames = std::max<std::int64_t>(frames, 0);
    const std::int64_t start = m_Frame;
    const std::int64_t end = start + frames;
    if (m_Paused) {
        m_Frame = end;
        // Frames pass but song time does not: moving the anchor frame with them keeps
        // TimeAt(m_Frame) fixed.
        m_AnchorFrame += frames;
        return;
    }
    const TimedSong& song = *m_Song;
    for (;;) {
        const Jump* jump = ActiveJump();
        const std::size_t limit = jump ? jump->endIndex : song.Size();
        while (m_Next < limit) {
            const std::int64_t frame = FrameOf(song.Time(m_Next));
            // Messages at or past the span's end wait for the next call; one that maps before the
            // start goes out at offset 0.
            if (frame >= end) break;
            m_Shaper.Send(m_Settings, To(sink, std::max(frame, start) - start), song.Message(m_Next), {});
            ++m_Next;
        }
        // Stops with no jump, or with messages of this pass still beyond the span.
        if (!jump || m_Next < limit) break;
        // The jump falls on its end time's frame, but never before the span and never on the last
        // jump's frame, so a pass that takes no frames cannot loop within one frame.
        const std::int64_t at = std::max({FrameOf(jump->to), start, m_LastJump + 1});
        if (at >= end) break;
        // Notes left sounding end where the pass ends; the next starts from the state at its beginning.
        SinkOutput& out = To(sink, at - start);
        m_Shaper.Release(out, {});
        SendAll(jump->bytes, jump->ends, out);
        m_Next = jump->fromIndex;
        m_AnchorFrame = at;
        // Frame `at` now stands at the jump's start time, so the next pass is timed from there.
        m_AnchorTime = jump->from;
        m_LastJump = at;
        // Re-armed only when the jump lands before the loop's end.
        m_LoopArmed = m_Loop && jump->from < m_Loop->to;
    }
    m_Frame = end;
}

void SongCursor::AdvanceTo(std::chrono::nanoseconds time, CursorSink& sink)
{
    const auto ahead = time - TimeAt(m_Frame);
    if (ahead <= std::chrono::nanoseconds(0)) return;
    const auto frames = std::llround(static_cast<double>(ahead.count()) / m_Settings.speed);
    // A rate of 1e9 makes frames nanoseconds of wall time: 2 s of song ahead at speed 2 advances
    // 1e9 frames.
    Advance(frames, static_cast<std::int64_t>(kNanosecondsPerSecond), sink);
}

PreparedSeek SongCursor::PrepareSeek(std::chrono::nanoseconds time) const
{
    PreparedSeek seek;
    // Times outside the song clamp to 0 or its length.
    seek.time = std::clamp(time, std::chrono::nanoseconds(0), m_Song->Length());
    seek.index = m_Song->IndexAt(seek.time);
    Flatten(m_Song->ChaseBefore(seek.index), seek.bytes, seek.ends);
    return seek;
}

void SongCursor::Seek(const PreparedSeek& seek, CursorSink& sink)
{
    Silence(sink);
    // Sounding notes go first, then the stored chase messages at offset 0 of the span.
    SendAll(seek.bytes, seek.ends, To(sink, 0));
    m_Next = seek.index;
    m_AnchorFrame = m_Frame;
    m_AnchorTime = seek.time;
    // Lets a jump fall on any frame after the seek.
    m_LastJump = -1;
    m_LoopArmed = m_Loop && seek.time < m_Loop->to;
}

void SongCursor::SetTransport(const TransportSettings& settings, CursorSink& sink)
{
    // Re-anchored at the present place so that a new speed starts from here.
    Anchor(m_Frame);
    const TransportSettings before = std::exchange(m_Settings, settings.Clamped());
    // The shaper gets both settings and sends, at offset 0, what the change calls for.
    m_Shaper.ChangeTransport(before, m_Settings, To(sink, 0), {});
}

void SongCursor::SetLoop(std::chrono::nanoseconds from, std::chrono::nanoseconds to)
{
    PreparedLoop loop = PrepareLoop(from, to);
    SetLoop(loop);
}

PreparedLoop SongCursor::PrepareLoop(std::chrono::nanoseconds from, std::chrono::nanoseconds to) const
{
    from = std::clamp(from, std::chrono::nanoseconds(0), m_Song->Length());
    to = std::clamp(to, std::chrono::nanoseconds(0), m_Song->Length());
    PreparedLoop prepared;
    // A range that is empty or backwards after clamping gives no loop, which clears the loop when
    // set.
    if (to <= from) return prepared;
    Jump& loop = prepared.jump.emplace();
    loop.from = from;
    loop.to = to;
    loop.fromIndex = m_Song->IndexAt(from);
    loop.endIndex = m_Song->IndexAt(to);
    Flatten(m_Song->ChaseBefore(loop.fromIndex), loop.bytes, loop.ends);
    return prepared;
}

void SongCursor::SetLoop(PreparedLoop& loop)
{
    m_Loop.swap(loop.jump);
    // Armed only if neither the index nor the time has passed the loop's end; otherwise it waits
    // for a seek or jump that lands before it.
    m_LoopArmed = m_Loop && m_Next <= m_Loop->endIndex && Position() < m_Loop->to;
}

void SongCursor::ClearLoop()
{
    m_Loop.reset();
    m_LoopArmed = false;
}

void SongCursor::Pause(CursorSink& sink)
{
    // A second pause silences nothing.
    if (m_Paused) return;
    Silence(sink);
    m_Paused = true;
}

void SongCursor::Resume()
{
    // Sends nothing: the next Advance goes on from the same song time.
    m_Paused = false;
}

void SongCursor::Silence(CursorSink& sink)
{
    m_Shaper.Silence(To(sink, 0), {});
}

std::chrono::nanoseconds SongCursor::Position() const
{
    // Frames past the end still report the length.
    return std::clamp(TimeAt(m_Frame), std::chrono::nanoseconds(0), m_Song->Length());
}

std::optional<std::int64_t> SongCursor::FramesToNext() const
{
    if (m_Paused || Ended()) return std::nullopt;
    const Jump* jump = ActiveJump();
    const std::size_t limit = jump ? jump->endIndex : m_Song->Size();
    std::int64_t frame = 0;
    // The next event is the next message in range, else the jump, else the song's end.
    if (m_Next < limit) frame = FrameOf(m_Song->Time(m_Next));
    else if (jump) frame = std::max(FrameOf(jump->to), m_LastJump + 1);
    else frame = FrameOf(m_Song->Length());
    // What falls on frame F goes out once a span ends past it.
    return std::max<std::int64_t>(frame + 1 - m_Frame, 1);
}

bool SongCursor::Ended() const
{
    // A song with an active jump, such as a repeating one, never ends.
    return !ActiveJump() && m_Next >= m_Song->Size() && TimeAt(m_Frame) >= m_Song->Length();
}

std::int64_t SongCursor::FramesPastEnd() const
{
    // At 48000 frames a second and speed 1, a 10 s song at frame 480100 is 100 frames past its
    // end.
    return std::max<std::int64_t>(0, m_Frame - FrameOf(m_Song->Length()));
}

}  // namespace tamsel
