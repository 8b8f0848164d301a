/*
 * Maps the core's engine messages and read-fault codes to the English sentences the command-line
 * tool prints. Each switch returns a fixed text for every enumerator it names. A value outside
 * them falls out of the switch and throws std::invalid_argument, so an enumerator added without a
 * text fails where it is first reported instead of printing nothing.
 */
#include "cli/core_texts.h"

#include <stdexcept>

namespace tamsel::cli {

std::string_view EngineMessageText(EngineMessage message)
{
    switch (message) {
    case EngineMessage::PortActivationFailed: return "cannot start the MIDI port; check that no other program is using it";
    case EngineMessage::PlayFileCreateFailed: return "cannot write the playback file";
    case EngineMessage::PlayFileLoadFailed: return "cannot load the playback file";
    case EngineMessage::NoPort: return "no MIDI port or synthesizer to play on was found";
    case EngineMessage::MessageTooLong:
        return "the song has a system-exclusive message longer than this port carries; playing without it";
    case EngineMessage::CannotPlay: return "cannot play: no MIDI port or synthesizer is usable";
    case EngineMessage::MessagesLost:
        return "the port took messages more slowly than the song sent them; some were left out";
    }
    // Reached only by a value the switch does not name, such as one cast from an out-of-range
    // integer; flowing off the end of a value-returning function would be undefined behaviour.
    throw std::invalid_argument("unknown engine message");
}

// The texts are views of string literals, so they stay valid for the whole run; callers print them
// with a %.*s precision rather than as C strings.
std::string_view ReadFaultText(ReadFault fault)
{
    switch (fault) {
    case ReadFault::HeaderChunk: return "the file does not start with a MIDI header (MThd)";
    case ReadFault::TrackChunk: return "no track chunk (MTrk) where one is due";
    case ReadFault::ReadFailed: return "an event cannot be read, or the file ends too soon";
    case ReadFault::DataCheck:
        return "the events of a track do not fill its declared length, or its end-of-track event is missing";
    case ReadFault::Format: return "unknown format (not 0, 1 or 2); the tracks are read all the same";
    case ReadFault::FrameRate: return "unknown SMPTE frame rate (not 24, 25, 29 or 30 frames a second)";
    case ReadFault::RiffChunk: return "the RIFF file's chunks run past its end or hold no song";
    case ReadFault::EmbeddedSoundFont: return "the file's own SoundFont is broken; playing on the chosen SoundFont";
    case ReadFault::EmbeddedDls: return "the file's DLS bank is not supported; playing on the chosen SoundFont";
    case ReadFault::RiffLength: return "a RIFF chunk's length runs past the end of the file; reading the song from what is there";
    }
    throw std::invalid_argument("unknown read fault");
}

}  // namespace tamsel::cli
