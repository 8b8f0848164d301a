/*
 * Maps each kind of report from the core (engine messages, read faults, loop-point faults and
 * playlist faults) to the window's text constant for it. Each switch names every enumerator it
 * handles and has no default, so a value outside them falls through to a std::invalid_argument
 * throw.
 */
#include "app/logic/core_texts.h"

#include <stdexcept>

#include "app/logic/ui_texts.h"

namespace tamsel::app {

std::string_view EngineMessageText(EngineMessage message)
{
    switch (message) {
    case EngineMessage::PortActivationFailed: return kPortActivationFailedText;
    case EngineMessage::PlayFileCreateFailed: return kPlayFileCreateFailedText;
    case EngineMessage::PlayFileLoadFailed: return kPlayFileLoadFailedText;
    case EngineMessage::NoPort: return kNoPortText;
    case EngineMessage::MessageTooLong: return kMessageTooLongText;
    case EngineMessage::CannotPlay: return kCannotPlayText;
    case EngineMessage::MessagesLost: return kMessagesLostText;
    }
    // Reached only for a value that is none of the cases, such as one cast from an integer.
    throw std::invalid_argument("unknown engine message");
}

std::string_view ReadFaultText(ReadFault fault)
{
    switch (fault) {
    case ReadFault::HeaderChunk: return kHeaderChunkText;
    case ReadFault::TrackChunk: return kTrackChunkText;
    case ReadFault::ReadFailed: return kReadFailedText;
    case ReadFault::DataCheck: return kDataCheckText;
    case ReadFault::Format: return kFormatText;
    case ReadFault::FrameRate: return kFrameRateText;
    case ReadFault::RiffChunk: return kRiffChunkText;
    case ReadFault::EmbeddedSoundFont: return kEmbeddedSoundFontText;
    case ReadFault::EmbeddedDls: return kEmbeddedDlsText;
    case ReadFault::RiffLength: return kRiffLengthText;
    }
    throw std::invalid_argument("unknown read fault");
}

std::string_view LoopPointsFaultText(LoopPointsFault fault)
{
    switch (fault) {
    case LoopPointsFault::EndNotAfterStart: return kLoopEndNotAfterStartText;
    // EmptyLoop is shown with the "loop at the end" text.
    case LoopPointsFault::EmptyLoop: return kLoopAtTheEndText;
    case LoopPointsFault::HoldsNoNote: return kLoopHoldsNoNoteText;
    }
    throw std::invalid_argument("unknown loop points fault");
}

std::string_view PlaylistFaultText(PlaylistFault fault)
{
    switch (fault) {
    // TooLarge concerns the list file's size and TooManySongs the number of entries; each has its
    // own text.
    case PlaylistFault::TooLarge: return kListFileTooLargeText;
    case PlaylistFault::TooManySongs: return kListTooLargeText;
    case PlaylistFault::NamesItself: return kLineNamesListText;
    case PlaylistFault::Folder: return kLineNamesFolderText;
    // NotARegularFile is shown with the device text.
    case PlaylistFault::NotARegularFile: return kLineNamesDeviceText;
    case PlaylistFault::NotALocalFile: return kLineNotLocalText;
    case PlaylistFault::NulInLine: return kLineHoldsNulText;
    }
    throw std::invalid_argument("unknown playlist fault");
}

}  // namespace tamsel::app
