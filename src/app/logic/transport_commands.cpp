/*
 * Implements the player's transport controls over the playback engine and the window's commands:
 * play, pause and resume, stop, previous and next, seeking, speed, transpose, volume, repeat,
 * shuffle and channel mix, and the state the controls show. Starting a song from its beginning
 * goes through TamselCommands::OnPlay, while pausing, resuming, seeking and transport settings go
 * straight to the engine. Poll must be called again and again: it either hands over to a readied
 * following song or, once a play has finished, moves the list on once for that play. Most actions
 * do nothing once the engine is closed.
 */
#include "app/logic/transport_commands.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "playback/message_transform.h"
#include "playback/playback_limits.h"
#include "playback/playback_engine.h"

namespace tamsel::app {

using std::chrono::nanoseconds;

TransportCommands::TransportCommands(PlaybackEngine& engine, TamselCommands& commands, UserDialogs& dialogs)
    : m_Engine(engine), m_Commands(commands), m_Dialogs(dialogs)
{
}

// As the window's other commands: errors are shown and the program goes on.
template <typename Action>
void TransportCommands::Guarded(Action&& action)
{
    // Once the engine is closed nothing runs; exceptions other than these two types reach the
    // caller.
    if (Closed()) return;
    try {
        std::forward<Action>(action)();
    } catch (const std::runtime_error& error) {
        m_Dialogs.ShowError(error.what());
    } catch (const std::bad_alloc&) {
        m_Dialogs.ShowError("メモリが不足しています。");
    }
}

bool TransportCommands::Closed() const { return m_Engine.State() == PlaybackState::Closed; }

// Held, played to its end, and not merely paused.
bool TransportCommands::Finished() const
{
    // A song paused at its end does not count as finished here.
    return !m_Engine.IsPaused() && m_Engine.State() == PlaybackState::Finished;
}

void TransportCommands::OnPauseResume()
{
    Guarded([&] {
        // With nothing held, or the song played out, there is nothing to pause or resume.
        if (!m_Engine.Position() || Finished()) return;
        if (m_Engine.IsPaused()) {
            m_Engine.Resume();
        } else {
            m_Engine.Pause();
        }
    });
}

void TransportCommands::OnPlayPause()
{
    // A held song that has not finished is toggled; otherwise a new play starts.
    if (m_Engine.Position() && !Finished()) {
        OnPauseResume();
    } else {
        OnPlay();
    }
}

void TransportCommands::OnPlay()
{
    if (Closed()) return;
    // With nothing held, or the song played out, the song starts again from its beginning; a
    // paused song resumes, and a running one is left as it is.
    if (!m_Engine.Position() || Finished()) {
        m_Commands.OnPlay();
        return;
    }
    Guarded([&] {
        if (m_Engine.IsPaused()) m_Engine.Resume();
    });
}

void TransportCommands::OnPause()
{
    Guarded([&] {
        if (m_Engine.Position() && !Finished() && !m_Engine.IsPaused()) m_Engine.Pause();
    });
}

void TransportCommands::OnStop() { m_Commands.OnStop(); }

// This loads the entry as the window's song as a side effect, so the list's callbacks leave the
// chosen entry loaded.
bool TransportCommands::Playable(std::size_t index) { return m_Commands.LoadEntry(index); }

void TransportCommands::OnPrevious()
{
    const auto position = m_Engine.Position();
    if (!position || Closed()) return;
    Playlist& list = m_Commands.List();
    const auto before = list.Current();
    // The list decides from the elapsed time whether to go back an entry; entries that do not open
    // are passed over through Playable.
    const auto song = list.SkipBack(position->time, [this](std::size_t index) { return Playable(index); });
    // When the list gives no entry or stays on the same one, the song restarts instead of playing
    // again from the commands.
    if (!song || song == before) {
        OnToStart();
    } else {
        m_Commands.OnPlay();
    }
}

void TransportCommands::OnNext()
{
    if (!m_Engine.Position() || Closed()) return;
    // SkipForward has already loaded the next entry that opens, so a success only needs to play
    // it.
    if (m_Commands.List().SkipForward([this](std::size_t index) { return Playable(index); })) {
        m_Commands.OnPlay();
        return;
    }
    // After the list's last song there is only its end to go to, where
    // playback stops or, with repeat, starts again.
    SeekTo(m_Engine.Length());
}

void TransportCommands::Poll()
{
    if (Closed()) return;
    // A gapless handover starts a new play, so the end marker from the last play no longer
    // applies.
    if (m_Commands.FollowNext()) {
        m_EndHandled.reset();
        return;
    }
    const bool finished = m_Engine.Position() && Finished();
    if (!finished) {
        m_EndHandled.reset();
        return;
    }
    // m_EndHandled holds the play count whose end was handled, so a finished play moves the list
    // on once across many polls. A new Play changes the count, and any state other than finished
    // resets it.
    if (m_EndHandled == m_Commands.Plays()) return;
    m_EndHandled = m_Commands.Plays();
    // AtSongEnd chooses what the list does next; true means an entry is loaded and should play.
    if (m_Commands.List().AtSongEnd([this](std::size_t index) { return Playable(index); })) m_Commands.OnPlay();
}

void TransportCommands::OnToStart() { SeekTo(nanoseconds(0)); }

void TransportCommands::OnSkipBack()
{
    // SeekTo clamps a result below zero to the start.
    if (const auto position = m_Engine.Position()) SeekTo(position->time - kSkip);
}

void TransportCommands::OnSkipForward()
{
    if (const auto position = m_Engine.Position()) SeekTo(position->time + kSkip);
}

void TransportCommands::SeekTo(nanoseconds time)
{
    Guarded([&] {
        if (!m_Engine.Position()) return;
        // The target is clamped to [0, length]; each seek that reaches the engine counts a jump.
        m_Engine.Seek(std::clamp(time, nanoseconds(0), m_Engine.Length()));
        ++m_Jumps;
    });
}

void TransportCommands::SeekBy(nanoseconds offset)
{
    // Held within the song's length first, so that the sum cannot overflow.
    const nanoseconds length = m_Engine.Length();
    // An offset larger than the song is cut to its length: with a 200 s song, +10000 s becomes
    // +200 s, and SeekTo then clamps the sum to the end.
    if (const auto position = m_Engine.Position()) SeekTo(position->time + std::clamp(offset, -length, length));
}

void TransportCommands::OnSpeed()
{
    Guarded([&] {
        TransportSettings settings = m_Engine.Transport();
        const auto chosen = m_Dialogs.ChooseNumber(
            {"速度", "速度(&S):", kMinSpeed, kMaxSpeed, 0.05, 2, " 倍", settings.speed});
        // A cancelled or non-finite answer is ignored, and the answer is clamped again before use.
        if (!chosen || !std::isfinite(*chosen)) return;
        settings.speed = std::clamp(*chosen, kMinSpeed, kMaxSpeed);
        m_Engine.SetTransport(settings);
    });
}

void TransportCommands::OnTranspose()
{
    Guarded([&] {
        TransportSettings settings = m_Engine.Transport();
        const auto chosen = m_Dialogs.ChooseNumber({"移調", "移調(&K):", double(-kMaxTranspose), double(kMaxTranspose),
                                                    1, 0, " 半音", double(settings.transpose)});
        if (!chosen || !std::isfinite(*chosen)) return;
        // The value is limited to ±12 and rounded to the nearest semitone, with halves away from
        // zero, so 2.5 gives 3 and -2.5 gives -3.
        settings.transpose = static_cast<int>(std::lround(std::clamp(*chosen, -12.0, 12.0)));
        m_Engine.SetTransport(settings);
    });
}

void TransportCommands::OnVolume()
{
    Guarded([&] {
        TransportSettings settings = m_Engine.Transport();
        const auto chosen =
            m_Dialogs.ChooseNumber({"音量", "音量(&V):", 0, 100, 5, 0, " %", double(settings.volumePercent)});
        if (!chosen || !std::isfinite(*chosen)) return;
        // The value is rounded to a whole percent, so 57.5 gives 58.
        settings.volumePercent = static_cast<int>(std::lround(std::clamp(*chosen, 0.0, 100.0)));
        m_Engine.SetTransport(settings);
    });
}

void TransportCommands::OnRepeat()
{
    if (Closed()) return;
    // This toggles only between OneSong and Off, so WholeList goes to OneSong.
    const bool on = m_Commands.List().Repeat() == RepeatMode::OneSong;
    m_Commands.SetRepeat(on ? RepeatMode::Off : RepeatMode::OneSong);
}

void TransportCommands::SetSpeed(double speed)
{
    Guarded([&] {
        if (!std::isfinite(speed)) return;
        TransportSettings settings = m_Engine.Transport();
        settings.speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
        m_Engine.SetTransport(settings);
    });
}

void TransportCommands::SetVolume(int percent)
{
    Guarded([&] {
        TransportSettings settings = m_Engine.Transport();
        settings.volumePercent = std::clamp(percent, 0, 100);
        m_Engine.SetTransport(settings);
    });
}

void TransportCommands::SetChannelMix(const songview::ChannelMix& mix)
{
    Guarded([&] {
        // The mix is kept even when the muted set it gives is unchanged, and the engine is updated
        // only when the settings differ.
        m_Mix = mix;
        TransportSettings settings = m_Engine.Transport();
        settings.muted = mix.Silenced();
        if (!(settings == m_Engine.Transport())) m_Engine.SetTransport(settings);
    });
}

void TransportCommands::SetLoop(LoopMode mode)
{
    if (Closed()) return;
    switch (mode) {
    case LoopMode::None: m_Commands.SetRepeat(RepeatMode::Off); break;
    case LoopMode::Track: m_Commands.SetRepeat(RepeatMode::OneSong); break;
    case LoopMode::Playlist: m_Commands.SetRepeat(RepeatMode::WholeList); break;
    }
}

void TransportCommands::SetShuffle(bool on)
{
    if (!Closed()) m_Commands.SetShuffle(on);
}

const TransportSettings& TransportCommands::Settings() const { return m_Engine.Transport(); }

LoopMode TransportCommands::Loop() const
{
    // Off, and any value outside the enumeration, give None.
    switch (m_Commands.List().Repeat()) {
    case RepeatMode::OneSong: return LoopMode::Track;
    case RepeatMode::WholeList: return LoopMode::Playlist;
    case RepeatMode::Off: break;
    }
    return LoopMode::None;
}

nanoseconds TransportCommands::Elapsed() const
{
    const auto position = m_Engine.Position();
    // The elapsed time is 0 with nothing held, and is clamped to [0, length] otherwise.
    return position ? std::clamp(position->time, nanoseconds(0), m_Engine.Length()) : nanoseconds(0);
}

TransportItems TransportCommands::Items() const
{
    TransportItems items;
    // When the engine is closed, every item keeps its default.
    if (Closed()) return items;
    const bool held = m_Engine.Position().has_value();
    // Seeking needs only a held song, so a finished song can still be sought; running also needs
    // the song not to be paused.
    items.pauseResume = held && !Finished();
    items.seek = held;
    items.running = items.pauseResume && !m_Engine.IsPaused();
    items.settings = true;
    items.repeatChecked = m_Commands.List().Repeat() == RepeatMode::OneSong;
    items.playOrPause = true;
    return items;
}

TransportDisplay TransportCommands::Display() const
{
    return DescribeTransport(m_Engine.Position(), m_Engine.Length(), m_Commands.Timeline());
}

}  // namespace tamsel::app
