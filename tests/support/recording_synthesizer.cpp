/*
 * Implements SynthesizerApi as a recorder that appends a line to a call log for most calls. Public
 * flags choose which calls fail, and counters follow the ports and segments handed out and not yet
 * given back. Ports and segments are private subclasses carrying a number, and Checked casts them
 * back, throwing std::logic_error for any other object. Playing and paused state are both segment
 * numbers: Play, PlayFrom and Seek set the playing one, while Stop, GiveBack, CloseDown and
 * FinishPlaying clear it.
 */
#include "support/recording_synthesizer.h"

#include <cstdio>
#include <stdexcept>

#include "io/file.h"
#include "model/diagnostics.h"
#include "model/smf_codec.h"

namespace tamsel {

namespace {

struct RecordedPort final : SynthPort {
    RecordedPort(int number, std::string id) : number(number), id(std::move(id)) {}
    int number;
    std::string id;
};

struct RecordedSegment final : SynthSegment {
    RecordedSegment(int number, SongTimeline timeline) : number(number), timeline(std::move(timeline)) {}
    int number;
    SongTimeline timeline;
    // Set to zero by Play and to the given time by PlayFrom and Seek; it never advances by itself.
    std::chrono::nanoseconds songTime{0};
};

// Truncates to whole milliseconds: 1,500,000,000 ns gives "1500ms" and 999,999 ns gives "0ms".
std::string Milliseconds(std::chrono::nanoseconds time)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(time).count()) + "ms";
}

// Using an object that is not ours is a fault of the code under test.
template <typename Recorded, typename Base>
Recorded& Checked(Base& object)
{
    // A pointer dynamic_cast gives null on a type mismatch, which is turned into the throw below.
    auto* recorded = dynamic_cast<Recorded*>(&object);
    if (!recorded) throw std::logic_error("object from another synthesizer");
    return *recorded;
}

}  // namespace

bool RecordingSynthesizer::Open()
{
    Log("Open");
    // The call is logged even when it fails.
    return !openFails;
}

std::optional<PortCaps> RecordingSynthesizer::EnumPort(int index)
{
    Log("EnumPort(" + std::to_string(index) + ")");
    // A negative or too-large index gives nullopt, so enumerating until nullopt yields exactly
    // ports.size() entries.
    if (index < 0 || static_cast<std::size_t>(index) >= ports.size()) return std::nullopt;
    return ports[static_cast<std::size_t>(index)];
}

std::unique_ptr<SynthPort> RecordingSynthesizer::CreatePort(const PortCaps& caps)
{
    // A failed creation uses no number and holds no port, so the next success gets the number it
    // would have had.
    if (createPortFails) {
        Log("CreatePort(" + caps.id + ")=none");
        return nullptr;
    }
    // Numbers start at 1 and are never reused, even after a release.
    const int number = m_NextPort++;
    Log("CreatePort(" + caps.id + ")=" + std::to_string(number));
    ++m_PortsHeld;
    return std::make_unique<RecordedPort>(number, caps.id);
}

bool RecordingSynthesizer::Activate(SynthPort& port)
{
    const auto& recorded = Checked<RecordedPort>(port);
    Log("Activate(" + std::to_string(recorded.number) + ")");
    // Failure is decided by the port's id, not its number.
    return !failingActivations.contains(recorded.id);
}

void RecordingSynthesizer::AddPort(SynthPort& port)
{
    Log("AddPort(" + std::to_string(Checked<RecordedPort>(port).number) + ")");
}

void RecordingSynthesizer::RemovePort(SynthPort& port)
{
    Log("RemovePort(" + std::to_string(Checked<RecordedPort>(port).number) + ")");
}

void RecordingSynthesizer::ReleasePort(std::unique_ptr<SynthPort> port)
{
    // A null port throws before logging, leaving the held count unchanged.
    if (!port) throw std::logic_error("ReleasePort without a port");
    Log("ReleasePort(" + std::to_string(Checked<RecordedPort>(*port).number) + ")");
    --m_PortsHeld;
}

std::unique_ptr<SynthSegment> RecordingSynthesizer::LoadSegment(const CMidi& song)
{
    // Kept as the bytes of the song's Standard MIDI File, the form a test compares.
    m_LoadedFiles.push_back(WriteStandardMidi(song));
    // The song's file is recorded before the failure check, so LoadedFiles includes failed loads.
    if (loadFails) {
        Log("LoadSegment=none");
        return nullptr;
    }
    const int number = m_NextSegment++;
    Log("LoadSegment=" + std::to_string(number));
    ++m_SegmentsHeld;
    // The timeline is built once at load and answers Length and Timeline.
    return std::make_unique<RecordedSegment>(number, SongTimeline::FromSong(song));
}

void RecordingSynthesizer::Play(SynthSegment& segment, const TransportSettings&)
{
    auto& recorded = Checked<RecordedSegment>(segment);
    // Play starts from zero and clears any pause, even one of another segment.
    recorded.songTime = {};
    m_Paused = 0;
    m_Playing = recorded.number;
    Log("Play(" + std::to_string(m_Playing) + ")");
}

bool RecordingSynthesizer::IsPlaying(const SynthSegment& segment)
{
    const int number = Checked<const RecordedSegment>(segment).number;
    Log("IsPlaying(" + std::to_string(number) + ")");
    // A pause does not stop a segment counting as playing.
    return number == m_Playing;
}

void RecordingSynthesizer::Stop(SynthSegment& segment)
{
    const int number = Checked<RecordedSegment>(segment).number;
    Log("Stop(" + std::to_string(number) + ")");
    // Stopping a segment that is not playing is only logged.
    if (number == m_Playing) m_Playing = 0;
}

void RecordingSynthesizer::GiveBack(std::unique_ptr<SynthSegment> segment)
{
    if (!segment) throw std::logic_error("GiveBack without a segment");
    const int number = Checked<RecordedSegment>(*segment).number;
    Log("GiveBack(" + std::to_string(number) + ")");
    // Giving back the playing segment stops it.
    if (number == m_Playing) m_Playing = 0;
    --m_SegmentsHeld;
}

void RecordingSynthesizer::CloseDown()
{
    Log("CloseDown");
    // m_Paused is left set, but IsPaused also needs the segment to be playing, so nothing reads as
    // paused afterwards.
    m_Playing = 0;
}

void RecordingSynthesizer::PlayFrom(SynthSegment& segment, std::chrono::nanoseconds from, const TransportSettings&)
{
    auto& recorded = Checked<RecordedSegment>(segment);
    recorded.songTime = from;
    m_Paused = 0;
    m_Playing = recorded.number;
    Log("PlayFrom(" + std::to_string(m_Playing) + "," + Milliseconds(from) + ")");
}

void RecordingSynthesizer::Pause(SynthSegment& segment)
{
    const int number = Checked<RecordedSegment>(segment).number;
    Log("Pause(" + std::to_string(number) + ")");
    // Pausing a segment that is not playing is logged and ignored.
    if (number == m_Playing) m_Paused = number;
}

void RecordingSynthesizer::Resume(SynthSegment& segment)
{
    const int number = Checked<RecordedSegment>(segment).number;
    Log("Resume(" + std::to_string(number) + ")");
    // Only resuming the paused segment clears the pause.
    if (number == m_Paused) m_Paused = 0;
}

bool RecordingSynthesizer::IsPaused(const SynthSegment& segment)
{
    const int number = Checked<const RecordedSegment>(segment).number;
    // Both checks are needed because Stop clears m_Playing but not m_Paused: a paused segment that
    // is then stopped reads as not paused.
    return number == m_Playing && number == m_Paused;
}

void RecordingSynthesizer::Seek(SynthSegment& segment, std::chrono::nanoseconds time)
{
    auto& recorded = Checked<RecordedSegment>(segment);
    Log("Seek(" + std::to_string(recorded.number) + "," + Milliseconds(time) + ")");
    recorded.songTime = time;
    // Seek makes the segment playing without touching the pause, so a paused segment stays paused
    // after seeking.
    m_Playing = recorded.number;
}

std::chrono::nanoseconds RecordingSynthesizer::SongTime(const SynthSegment& segment)
{
    return Checked<const RecordedSegment>(segment).songTime;
}

std::chrono::nanoseconds RecordingSynthesizer::Length(const SynthSegment& segment)
{
    return Checked<const RecordedSegment>(segment).timeline.Length();
}

const SongTimeline& RecordingSynthesizer::Timeline(const SynthSegment& segment)
{
    return Checked<const RecordedSegment>(segment).timeline;
}

void RecordingSynthesizer::SetTransport(const TransportSettings& settings)
{
    char speed[16];
    // %g gives the short form, for example 1.5 as "1.5" and 1.0 as "1"; snprintf truncates
    // anything longer than the buffer.
    std::snprintf(speed, sizeof speed, "%g", settings.speed);
    Log("SetTransport(speed=" + std::string(speed) + ",transpose=" + std::to_string(settings.transpose) +
        ",volume=" + std::to_string(settings.volumePercent) + ",repeat=" + std::to_string(settings.repeat ? 1 : 0) +
        ",muted=" + settings.muted.to_string() + ")");
}

}  // namespace tamsel
