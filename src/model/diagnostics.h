#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsel {

// Faults met while reading a Standard MIDI File. Reading goes on after each.
// The front ends word them for the user.
enum class ReadFault : std::uint8_t {
    HeaderChunk,        // the file does not start with a header chunk
    TrackChunk,         // no track chunk where one is due
    ReadFailed,         // an event that cannot be read, or the file ends too soon
    DataCheck,          // a track's events do not add up to its declared length
    Format,             // a format other than 0, 1 and 2; the tracks are read all the same
    FrameRate,          // an SMPTE division of other than 24, 25, 29 or 30 frames a second
    RiffChunk,          // an .rmi file's RIFF chunks run past its end, or hold no song
    EmbeddedSoundFont,  // an .rmi file's own SoundFont is broken; the chosen one plays
    EmbeddedDls,        // an .rmi file's DLS bank is left out; the chosen SoundFont plays
    RiffLength,         // an .rmi file's chunk lengths disagree with the file; the song is read from what they hold
};

// One more than the last fault above.
inline constexpr std::size_t kReadFaultCount = static_cast<std::size_t>(ReadFault::RiffLength) + 1;

struct Diagnostic {
    ReadFault fault;
    std::uint64_t offset;  // file offset where the fault was found
};

// Where readers send the faults they meet; the window shows them, the CLI
// prints them. The core itself never shows anything.
class DiagnosticsSink {
public:
    virtual ~DiagnosticsSink() = default;
    virtual void Report(const Diagnostic& diagnostic) = 0;
};

// Keeps every report, for callers that look at them afterwards.
class CollectingDiagnostics final : public DiagnosticsSink {
public:
    void Report(const Diagnostic& diagnostic) override { m_Reports.push_back(diagnostic); }
    [[nodiscard]] const std::vector<Diagnostic>& Reports() const noexcept { return m_Reports; }
    [[nodiscard]] bool Empty() const noexcept { return m_Reports.empty(); }

private:
    std::vector<Diagnostic> m_Reports;
};

// Drops every report.
class IgnoreDiagnostics final : public DiagnosticsSink {
public:
    void Report(const Diagnostic&) override {}
};

}  // namespace tamsel
