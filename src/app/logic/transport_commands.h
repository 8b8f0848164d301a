#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_display.h"
#include "app/logic/user_dialogs.h"
#include "app/logic/song_view_transport.h"

namespace tamsel {
class PlaybackEngine;
}

namespace tamsel::app {

// Which transport items can act now; the others are greyed.
struct TransportItems {
    bool pauseResume = false;  // a song plays or is paused
    bool seek = false;         // the slider, to the start, 5 s back or on, previous, next, stop: a song is held
    bool settings = false;     // speed, key, volume, repeat: until the window closes
    bool running = false;      // the position moves: playing, not paused
    bool repeatChecked = false;
    bool playOrPause = false;  // the 再生 / 一時停止 button: until the window closes
    friend bool operator==(const TransportItems&, const TransportItems&) = default;
};

// How the list plays on at a song's end: it stops, the song starts again
// (the repeat item), or the whole list does.
enum class LoopMode { None, Track, Playlist };

// The window's transport: pause, seeking, speed, key, volume and repeat of
// the song the last Play started. The menu, the keys, the slider, the
// buttons and the desktop's player controls forward here; a display timer
// reads Display().
class TransportCommands final : public SongViewTransport {
public:
    static constexpr std::chrono::seconds kSkip{5};

    TransportCommands(PlaybackEngine& engine, TamselCommands& commands, UserDialogs& dialogs);

    void OnPauseResume();
    // Pauses a playing song, resumes a paused one, and otherwise plays the
    // loaded song from its start.
    void OnPlayPause();
    // Resumes a paused song or plays the loaded one; a playing song goes on.
    void OnPlay();
    // Pauses a playing song; anything else stays as it is.
    void OnPause();
    void OnStop();
    // Step through the window's list of songs: 前の曲 within a song's first
    // seconds goes to the song before, else to this one's start; 次の曲 goes
    // to the next song as the modes have it, and after the last (none to
    // go to) to the song's end. Songs that do not open are stepped over.
    void OnPrevious();
    void OnNext();
    // Run by the window's timer: once a song has played to its end, the
    // list goes on to the song the modes give, if any.
    void Poll();
    void OnToStart();
    void OnSkipBack();
    void OnSkipForward();
    // Moves to song time `time`, within the song. A song that has played to
    // its end plays again from there.
    void SeekTo(std::chrono::nanoseconds time) override;
    // Moves by `offset` from where the held song stands, within the song.
    void SeekBy(std::chrono::nanoseconds offset);
    // Ask for a value in a small dialog and apply it at once.
    void OnSpeed();
    void OnTranspose();
    void OnVolume();
    // Repeat one song, or not (the list's other modes are set below).
    void OnRepeat();
    // Set without a dialog; values outside their ranges are brought into them.
    void SetSpeed(double speed);
    void SetVolume(int percent);
    void SetLoop(LoopMode mode);
    // The channel mix (the song view's mute and solo): the channels it
    // silences sound nothing, on every output, at once.
    void SetChannelMix(const songview::ChannelMix& mix) override;
    [[nodiscard]] const songview::ChannelMix& Mix() const noexcept override { return m_Mix; }
    void SetShuffle(bool on);

    [[nodiscard]] TransportItems Items() const;
    [[nodiscard]] TransportDisplay Display() const;
    [[nodiscard]] const TransportSettings& Settings() const;
    [[nodiscard]] LoopMode Loop() const;
    [[nodiscard]] bool Shuffle() const noexcept { return m_Commands.List().Shuffle(); }
    // Where the held song stands; zero when none is held.
    [[nodiscard]] std::chrono::nanoseconds Elapsed() const;
    // Counts the jumps made here, so that a watcher can tell a jump from the
    // position's ordinary progress.
    [[nodiscard]] std::uint64_t Jumps() const noexcept { return m_Jumps; }

private:
    template <typename Action>
    void Guarded(Action&& action);
    [[nodiscard]] bool Closed() const;
    [[nodiscard]] bool Finished() const;
    // Loads entry `index` for the list to move to; false when it does not open.
    bool Playable(std::size_t index);

    PlaybackEngine& m_Engine;
    TamselCommands& m_Commands;
    UserDialogs& m_Dialogs;
    // The Play whose end Poll has handled, while the song stands at its end.
    std::optional<std::uint64_t> m_EndHandled;
    std::uint64_t m_Jumps = 0;
    songview::ChannelMix m_Mix;
};

}  // namespace tamsel::app
