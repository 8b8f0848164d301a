#pragma once

#include <string_view>

namespace tamsel {

// Where the sound libraries' own messages go instead of the terminal:
// FluidSynth's log, and GLib's, through which libinstpatch (loaded by
// FluidSynth for some SoundFonts) reports a file it cannot read. What went
// wrong reaches the user through our own messages; these are for diagnosis.
class LibraryLog {
public:
    virtual ~LibraryLog() = default;
    // `source`: "fluidsynth", or GLib's log domain ("glib" when it names
    // none). Called on whichever thread the library logs from.
    virtual void Write(std::string_view source, std::string_view text) = 0;
};

// Sets the process's library log; nullptr (the start) drops the messages.
// For a program to call at start: the log must outlive the libraries' use.
void SetLibraryLog(LibraryLog* log) noexcept;

// Hands one message to the library log, if any; for the library loaders.
void ForwardLibraryLog(std::string_view source, std::string_view text) noexcept;

}  // namespace tamsel
