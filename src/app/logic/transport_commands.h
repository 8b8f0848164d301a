#pragma once

#include <chrono>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_display.h"
#include "app/logic/user_dialogs.h"

namespace tamsel {
class PlaybackEngine;
}

namespace tamsel::app {

// Which transport items can act now; the others are greyed.
struct TransportItems {
    bool pauseResume = false;  // a song plays or is paused
    bool seek = false;         // to the start, 5 s back or on, the slider: a song is held
    bool settings = false;     // speed, key, volume, repeat: until the window closes
    bool running = false;      // the position moves: playing, not paused
    bool repeatChecked = false;
    friend bool operator==(const TransportItems&, const TransportItems&) = default;
};

// The window's transport: pause, seeking, speed, key, volume and repeat of
// the song the last Play started. The menu, the keys and the slider forward
// here; a display timer reads Display().
class TransportCommands {
public:
    static constexpr std::chrono::seconds kSkip{5};

    TransportCommands(PlaybackEngine& engine, TamselCommands& commands, UserDialogs& dialogs);

    void OnPauseResume();
    void OnToStart();
    void OnSkipBack();
    void OnSkipForward();
    // Moves to song time `time`, within the song. A song that has played to
    // its end plays again from there.
    void SeekTo(std::chrono::nanoseconds time);
    // Ask for a value in a small dialog and apply it at once.
    void OnSpeed();
    void OnTranspose();
    void OnVolume();
    void OnRepeat();

    [[nodiscard]] TransportItems Items() const;
    [[nodiscard]] TransportDisplay Display() const;

private:
    template <typename Action>
    void Guarded(Action&& action);
    [[nodiscard]] bool Closed() const;
    [[nodiscard]] bool Finished() const;

    PlaybackEngine& m_Engine;
    TamselCommands& m_Commands;
    UserDialogs& m_Dialogs;
};

}  // namespace tamsel::app
