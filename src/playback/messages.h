#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsel {

// What the playback engine has to tell the user; the front ends word it.
enum class EngineMessage : std::uint8_t {
    PortActivationFailed,  // the port does not start; another program may hold it
    PlayFileCreateFailed,  // the playback file cannot be written
    PlayFileLoadFailed,    // the playback file cannot be loaded for playing
    NoPort,                // the synthesizer stack does not start, or offers no port at all
    MessageTooLong,        // a system-exclusive message is longer than the port carries: it plays without it
    CannotPlay,            // Play with no usable port: nothing is written and nothing plays
    MessagesLost,          // the port took messages more slowly than the song sent them: some were left out
};

inline constexpr std::size_t kEngineMessageCount = 7;

// Where the playback engine sends its messages for the user; the window
// shows them in message boxes, the CLI prints them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Warn(EngineMessage message) = 0;
};

}  // namespace tamsel
