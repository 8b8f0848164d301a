/*
 * Carries commands from the controller thread to the thread that keeps the song's time. Each
 * command owns heap objects prepared in advance (cursor, seek, loop) and crosses a fixed-room
 * single-producer queue; the clock applies it through raw pointers in TakeCommands and hands
 * whatever it has finished with back through a second queue, which the controller empties and
 * deletes in Collect. State comes back through two snapshot cells. The controller stores the
 * report it expects, tagged with the command's sequence; the clock publishes its own report with
 * the last sequence it took, and Now returns whichever is newer. Output frames are kept as an
 * origin plus the frames the cursor has moved, so a start or a change of output moves the origin
 * without touching the cursor.
 */
#include "playback/song_clock.h"

#include <span>
#include <thread>
#include <utility>

namespace tamsel {

namespace {

// Far more commands than a user makes between two audio callbacks.
constexpr std::size_t kCommandRoom = 256;
// Each command leaves at most two things behind (a start: the songs it ends
// and its seek; a readied song: the one it replaces and, once it starts, the
// one before it); the controller frees them before each command it posts:
// this room is never used up.
constexpr std::size_t kRetiredRoom = 2 * kCommandRoom + 2;
// How long a command waits for room before the clock counts as stopped.
constexpr auto kLongestWait = std::chrono::milliseconds(500);

}  // namespace

SongClock::SongClock() : m_Commands(kCommandRoom), m_Retired(kRetiredRoom) {}

SongClock::~SongClock()
{
    // Reset frees pending commands, retired leftovers and the clock's cursors, so no clock thread
    // may still be running here.
    Reset();
}

void SongClock::Post(Command command, const Report& expected)
{
    // Emptying the retired queue before each post keeps it from filling, which kRetiredRoom counts
    // on.
    Collect();
    // The number is set before the push; m_Posted moves only once the push succeeds, so a dropped
    // command's number is reused.
    command.sequence = m_Posted + 1;
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
    while (!m_Commands.Push(command)) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            // Given up after 500 ms: the command's objects are freed here and the expected report
            // stays as it was.
            Free(command);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The clock may have retired things while taking commands, so each retry frees them too.
        Collect();
    }
    m_Posted = command.sequence;
    // Stored only after the push, so a report the clock has already published for this sequence
    // still wins in Now.
    m_Expected.Store({expected, m_Posted});
}

void SongClock::Free(const Command& command)
{
    // Temporary unique_ptrs delete each pointer at once; deleting a null pointer does nothing.
    std::unique_ptr<SongCursor>{command.cursor};
    std::unique_ptr<PreparedSeek>{command.seek};
    std::unique_ptr<PreparedLoop>{command.loop};
}

void SongClock::Collect()
{
    // Each entry may hold up to four objects, any of them null.
    while (const auto retired = m_Retired.Pop()) {
        std::unique_ptr<SongCursor>{retired->cursor};
        std::unique_ptr<SongCursor>{retired->queued};
        std::unique_ptr<PreparedSeek>{retired->seek};
        std::unique_ptr<PreparedLoop>{retired->loop};
    }
}

void SongClock::Start(std::shared_ptr<const TimedSong> song, std::chrono::nanoseconds from, const TransportSettings& settings)
{
    // A null song counts as a stop.
    if (!song) return Stop();
    auto cursor = std::make_unique<SongCursor>(song, settings);
    std::unique_ptr<PreparedSeek> seek;
    // A start at zero or before carries no seek, and the new cursor plays from where it stands.
    if (from > std::chrono::nanoseconds(0)) seek = std::make_unique<PreparedSeek>(cursor->PrepareSeek(from));
    // Uses the seek's clamped time: a start from 90 s into a 60 s song reports 60 s until the
    // clock takes it.
    Report expected{seek ? seek->time : std::chrono::nanoseconds(0), true, false, song.get()};
    m_Song = std::move(song);
    // The clock retires its readied cursor on Start, so the controller forgets the readied song
    // too.
    m_Queued.reset();
    Command command{Kind::Start};
    // The command now owns the cursor and seek; Post frees them if it gives up.
    command.cursor = cursor.release();
    command.seek = seek.release();
    Post(command, expected);
}

void SongClock::Stop()
{
    m_Song.reset();
    m_Queued.reset();
    // The empty Report says nothing plays from the moment the stop is posted.
    Post(Command{Kind::Stop}, Report{});
}

void SongClock::Pause()
{
    Report expected = Now();
    // Built on Now, so a pause posted right after a start pauses the expected start; with nothing
    // playing, nothing is posted.
    if (!expected.playing) return;
    expected.paused = true;
    Post(Command{Kind::Pause}, expected);
}

void SongClock::Resume()
{
    Report expected = Now();
    if (!expected.playing) return;
    expected.paused = false;
    // The resumed time has no output frame until the clock publishes one.
    expected.frame = -1;
    Post(Command{Kind::Resume}, expected);
}

void SongClock::Seek(std::chrono::nanoseconds time)
{
    // If the clock has started the readied song, the seek must be prepared from it, not from the
    // song that rang out.
    FollowQueued();
    if (!m_Song) return;
    // Made on a cursor of its own: the clock's may be moving.
    auto seek = std::make_unique<PreparedSeek>(SongCursor(m_Song).PrepareSeek(time));
    Report expected = Now();
    expected.time = seek->time;
    // Taking a seek clears m_Finished on the clock, so a song that had rung out plays again.
    expected.playing = true;
    expected.frame = -1;
    Command command{Kind::Seek};
    command.seek = seek.release();
    Post(command, expected);
}

void SongClock::SetTransport(const TransportSettings& settings)
{
    Command command{Kind::Transport};
    command.settings = settings;
    Post(command, Now());
}

void SongClock::SetLoop(std::optional<LoopRange> range)
{
    FollowQueued();
    if (!m_Song) return;
    auto loop = std::make_unique<PreparedLoop>();
    // A nullopt range posts an empty PreparedLoop, which clears the cursor's loop when swapped in.
    if (range) *loop = SongCursor(m_Song).PrepareLoop(range->from, range->to);
    Command command{Kind::Loop};
    command.loop = loop.release();
    Post(command, Now());
}

void SongClock::Queue(std::shared_ptr<const TimedSong> song, const TransportSettings& settings)
{
    FollowQueued();
    // A readied song needs a held one to follow; a null song posts nothing.
    if (!m_Song) return;
    if (!song) return;
    Command command{Kind::Queue};
    command.cursor = std::make_unique<SongCursor>(song, settings).release();
    // Kept so FollowQueued can recognise it in a published report.
    m_Queued = std::move(song);
    Post(command, Now());
}

void SongClock::Drop(const TimedSong& song)
{
    FollowQueued();
    if (m_Queued.get() == &song) m_Queued.reset();
    // Dropping the held song also drops the one readied to follow it, as the clock does.
    if (m_Song.get() == &song) {
        m_Song.reset();
        m_Queued.reset();
    }
    Report expected = Now();
    // Only a report about this very song is emptied; dropping a readied song leaves the report
    // unchanged.
    if (expected.song == &song) expected = Report{};
    Command command{Kind::Drop};
    // Passed by address only; the clock compares it and never reads through it.
    command.song = &song;
    Post(command, expected);
}

void SongClock::FollowQueued()
{
    // Until the clock publishes a report naming the readied song, m_Song stays the old one.
    if (m_Queued && m_Published.Load().report.song == m_Queued.get()) m_Song = std::move(m_Queued);
}

SongClock::Report SongClock::Now() const
{
    // The expected report first: a newer one the clock has published by the
    // time it is read has taken at least as much.
    const Expected expected = m_Expected.Load();
    const Published published = m_Published.Load();
    // With command 5 posted and the clock's report at taken 4, the expected report is returned; at
    // taken 5 or later, the clock's own.
    return published.taken >= expected.posted ? published.report : expected.report;
}

void SongClock::Reset()
{
    while (const auto command = m_Commands.Pop()) Free(*command);
    // Runs on the caller's thread, which works only because no clock thread takes or retires
    // anything now.
    Collect();
    std::unique_ptr<SongCursor>{m_Cursor};
    std::unique_ptr<SongCursor>{m_QueuedCursor};
    m_Cursor = nullptr;
    m_QueuedCursor = nullptr;
    m_Song.reset();
    m_Queued.reset();
    m_Finished = false;
    // Taken equals Posted, so the empty published report outranks the expected one stored next.
    m_Taken = m_Posted;
    m_Expected.Store({Report{}, m_Posted});
    Publish();
}

void SongClock::Retire(const Retired& retired)
{
    // Cannot fail (see kRetiredRoom); were it full, leaking beats freeing here.
    (void)m_Retired.Push(retired);
}

void SongClock::Publish()
{
    Published published;
    published.taken = m_Taken;
    // With no cursor, the default Report goes out: not playing, frame -1.
    if (m_Cursor) {
        published.report.time = m_Cursor->Position();
        published.report.paused = m_Cursor->Paused();
        // Stays true past the cursor's own end until Finish.
        published.report.playing = !m_Finished;
        published.report.song = &m_Cursor->Song();
        published.report.frame = m_Origin + m_Frames;
        published.report.speed = m_Cursor->Transport().speed;
    }
    m_Published.Store(published);
}

void SongClock::TakeCommands(std::int64_t startFrame, FramedSink& sink)
{
    // The song goes on from where it stands, on the new output's clock.
    if (std::exchange(m_Rebase, false)) m_Origin = startFrame - m_Frames;
    // Each command's sequence is recorded, and one publish covers the whole batch; an empty queue
    // publishes nothing.
    bool took = false;
    while (const auto command = m_Commands.Pop()) {
        Take(*command, sink, startFrame);
        m_Taken = command->sequence;
        took = true;
    }
    if (took) Publish();
}

void SongClock::Take(const Command& command, FramedSink& sink, std::int64_t startFrame)
{
    // Messages each command sends are stamped from the output frame where the song stands.
    sink.base = m_Origin + m_Frames;
    switch (command.kind) {
    case Kind::Start:
        sink.Interrupt();
        if (m_Cursor) m_Cursor->Silence(sink);
        // The old current and readied cursors go back in one entry; the command's cursor becomes
        // current.
        Retire({std::exchange(m_Cursor, command.cursor), std::exchange(m_QueuedCursor, nullptr), nullptr, nullptr});
        m_Origin = startFrame;
        m_Frames = 0;
        m_Finished = false;
        // The seek's chase messages land at the new song's frame 0.
        sink.base = m_Origin;
        sink.SongStarts();
        if (command.seek) m_Cursor->Seek(*command.seek, sink);
        // Only once used: the controller may free what is retired at once.
        Retire({nullptr, nullptr, command.seek, nullptr});
        return;
    case Kind::Stop:
        sink.Interrupt();
        if (m_Cursor) m_Cursor->Silence(sink);
        Retire({m_Cursor, std::exchange(m_QueuedCursor, nullptr), nullptr, nullptr});
        m_Cursor = nullptr;
        return;
    case Kind::Queue:
        Retire({nullptr, m_QueuedCursor, nullptr, nullptr});
        m_QueuedCursor = command.cursor;
        return;
    case Kind::Drop:
        // The readied song is checked first; otherwise the held song stops and takes the readied
        // one with it.
        if (m_QueuedCursor && &m_QueuedCursor->Song() == command.song) {
            Retire({nullptr, std::exchange(m_QueuedCursor, nullptr), nullptr, nullptr});
        } else if (m_Cursor && &m_Cursor->Song() == command.song) {
            sink.Interrupt();
            m_Cursor->Silence(sink);
            Retire({std::exchange(m_Cursor, nullptr), std::exchange(m_QueuedCursor, nullptr), nullptr, nullptr});
        }
        return;
    case Kind::Seek:
        if (m_Cursor) {
            sink.Interrupt();
            m_Cursor->Seek(*command.seek, sink);
            m_Finished = false;
        }
        // Retired even with no cursor, so its memory still returns to the controller.
        Retire({nullptr, nullptr, command.seek, nullptr});
        return;
    case Kind::Loop:
        // SetLoop swaps, so the retired PreparedLoop carries the old loop back to be freed.
        if (m_Cursor) m_Cursor->SetLoop(*command.loop);
        Retire({nullptr, nullptr, nullptr, command.loop});
        return;
    case Kind::Pause:
        // An already paused cursor is not interrupted again.
        if (m_Cursor && !m_Cursor->Paused()) {
            sink.Interrupt();
            m_Cursor->Pause(sink);
        }
        return;
    case Kind::Resume:
        if (m_Cursor) m_Cursor->Resume();
        return;
    case Kind::Transport: {
        if (m_Cursor) m_Cursor->SetTransport(command.settings, sink);
        // The queued song has sent nothing yet: nothing of it needs changing.
        struct Nowhere final : CursorSink {
            void Deliver(std::span<const std::uint8_t>, std::int64_t) override {}
        } nowhere;
        if (m_QueuedCursor) m_QueuedCursor->SetTransport(command.settings, nowhere);
        return;
    }
    }
}

void SongClock::AdvanceTo(std::int64_t until, std::int64_t rate, FramedSink& sink)
{
    if (!m_Cursor) return;
    // With origin 1000, 480 frames moved and until 1500, the cursor moves 20 frames; an until at
    // or before 1480 moves nothing but still publishes.
    const std::int64_t frames = until - (m_Origin + m_Frames);
    if (frames > 0) {
        sink.base = m_Origin + m_Frames;
        m_Cursor->Advance(frames, rate, sink);
        m_Frames += frames;
    }
    Publish();
}

bool SongClock::Ended() const
{
    // A paused cursor never counts as ended.
    return m_Cursor && !m_Cursor->Paused() && m_Cursor->Ended();
}

bool SongClock::StartQueued(std::int64_t frame, FramedSink& sink)
{
    // Nothing readied: changes nothing and returns false.
    if (!m_QueuedCursor) return false;
    sink.base = frame;
    if (m_Cursor) m_Cursor->Silence(sink);
    Retire({m_Cursor, nullptr, nullptr, nullptr});
    m_Cursor = std::exchange(m_QueuedCursor, nullptr);
    // The readied song's frame 0 is the given output frame.
    m_Origin = frame;
    m_Frames = 0;
    m_Finished = false;
    sink.base = frame;
    sink.SongStarts();
    // Published at once so the controller's FollowQueued can see the new song.
    Publish();
    return true;
}

std::int64_t SongClock::EndFrame() const
{
    // Origin 0, 48000 frames moved and a cursor 500 frames past its end give 47500.
    return m_Cursor ? m_Origin + m_Frames - m_Cursor->FramesPastEnd() : m_Origin + m_Frames;
}

void SongClock::Finish()
{
    // Repeated calls publish only once.
    if (m_Finished) return;
    m_Finished = true;
    Publish();
}

std::optional<std::int64_t> SongClock::NextFrame() const
{
    if (!m_Cursor) return std::nullopt;
    const auto ahead = m_Cursor->FramesToNext();
    if (!ahead) return std::nullopt;
    // The cursor's count, relative to where it stands, is turned into an output frame.
    return m_Origin + m_Frames + *ahead;
}

void SongClock::ChangeOutput(FramedSink& sink, std::optional<std::int64_t> frame)
{
    sink.base = m_Origin + m_Frames;
    if (m_Cursor) {
        sink.Interrupt();
        m_Cursor->Silence(sink);
        m_Cursor->Forget();
    }
    m_Rebase = !frame;
    // The origin moves so the frames already moved land on `frame`: 2000 moved and frame 10000
    // give origin 8000. Without a frame, TakeCommands does the same with its startFrame.
    if (frame) m_Origin = *frame - m_Frames;
}

}  // namespace tamsel
