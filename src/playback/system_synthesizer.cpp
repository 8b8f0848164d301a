/*
 * Forwards the engine's calls to one performance, which Open makes, and to the port providers
 * given at construction. EnumPort at index 0 takes a snapshot of every provider's ports into
 * m_Listed. CreatePort finds a port in that snapshot by the id shown to the engine and asks the
 * owning provider with the caps that provider first gave. A port wraps a shared MidiOutput and a
 * segment wraps a shared TimedSong, and each call checks its handle holds one. Before Open there
 * is no performance, so transport calls do nothing and queries report not playing and the song's
 * length.
 */
#include "playback/system_synthesizer.h"

#include <stdexcept>
#include <type_traits>

#include "io/file.h"
#include "model/smf_codec.h"
#include "output/jack_midi_ports.h"
#include "output/rtmidi_ports.h"
#include "playback/timed_song.h"

namespace tamsel {

namespace {

// A port or segment made by another synthesizer is a fault of the caller.
template <typename Handle>
const Handle& Checked(const Handle& handle)
{
    // The branch is chosen at compile time by handle type; a handle with no output or song is
    // taken as made elsewhere and throws std::logic_error.
    if constexpr (std::is_same_v<Handle, SynthPort>) {
        if (!handle.output) throw std::logic_error("port from another synthesizer");
    } else {
        if (!handle.song) throw std::logic_error("segment from another synthesizer");
    }
    return handle;
}

}  // namespace

SystemSynthesizer::SystemSynthesizer(std::vector<std::unique_ptr<PortProvider>> providers) : m_Providers(std::move(providers)) {}

SystemSynthesizer::~SystemSynthesizer()
{
    // Stops whatever the performance still plays before the members are destroyed.
    CloseDown();
}

bool SystemSynthesizer::Open()
{
    // A second Open keeps the existing performance and its state; Open always reports success.
    if (!m_Performance) m_Performance.emplace();
    return true;
}

std::optional<PortCaps> SystemSynthesizer::EnumPort(int index)
{
    // The first question takes a fresh look at every provider; the later ones
    // read that snapshot so that indexes stay put.
    if (index == 0) {
        m_Listed.clear();
        for (std::size_t p = 0; p < m_Providers.size(); ++p) {
            for (PortCaps& caps : m_Providers[p]->Enumerate()) {
                // The provider's index is put before its id, so port "abc" of provider 1 shows as
                // "1:abc"; two providers giving the same id stay apart.
                PortCaps visible{caps.description, std::to_string(p) + ":" + caps.id};
                m_Listed.push_back({std::move(visible), p, std::move(caps)});
            }
        }
    }
    // A negative index, or one past the snapshot, gives nothing; so does any index asked before
    // index 0 ever was, since the snapshot is then empty.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Listed.size()) return std::nullopt;
    return m_Listed[static_cast<std::size_t>(index)].caps;
}

std::unique_ptr<SynthPort> SystemSynthesizer::CreatePort(const PortCaps& caps)
{
    // Only ports in the latest snapshot can be made; caps from an older listing whose id is gone
    // give null.
    for (const Listed& listed : m_Listed) {
        if (listed.caps.id != caps.id) continue;
        std::unique_ptr<MidiOutput> output = m_Providers[listed.provider]->Create(listed.original);
        if (!output) return nullptr;
        // The output becomes shared because AddPort hands the same object to the performance.
        return std::make_unique<SynthPort>(std::shared_ptr<MidiOutput>(std::move(output)));
    }
    return nullptr;
}

bool SystemSynthesizer::Activate(SynthPort& port)
{
    return Checked<SynthPort>(port).output->Activate();
}

void SystemSynthesizer::AddPort(SynthPort& port)
{
    if (m_Performance) m_Performance->AddPort(Checked<SynthPort>(port).output);
}

void SystemSynthesizer::RemovePort(SynthPort& port)
{
    if (m_Performance) m_Performance->RemovePort(*Checked<SynthPort>(port).output);
}

void SystemSynthesizer::ReleasePort(std::unique_ptr<SynthPort> port)
{
    // A null port is ignored; the port itself is freed when `port` goes out of scope here.
    if (port && m_Performance) m_Performance->RemovePort(*Checked<SynthPort>(*port).output);
}

std::unique_ptr<SynthSegment> SystemSynthesizer::LoadSegment(const CMidi& song)
{
    // The song is timed here, on the caller's thread, and this allocates.
    return std::make_unique<SynthSegment>(std::make_shared<const TimedSong>(TimedSong::FromSong(song)));
}

std::unique_ptr<SynthSegment> SystemSynthesizer::LoadSegment(const CMidi& song, std::shared_ptr<const TimedSong> timed)
{
    // Without a timed song, this falls back to timing `song` here.
    if (!timed) return LoadSegment(song);
    return std::make_unique<SynthSegment>(std::move(timed));
}

bool SystemSynthesizer::Carries(const SynthSegment& segment, const SynthPort& port)
{
    // Compares the song's longest message in bytes with the most the output takes.
    return Checked<SynthSegment>(segment).song->LongestMessage() <= Checked<SynthPort>(port).output->MaxMessageLength();
}

void SystemSynthesizer::Play(SynthSegment& segment, const TransportSettings& settings)
{
    if (m_Performance) m_Performance->Play(Checked<SynthSegment>(segment).song, settings);
}

bool SystemSynthesizer::IsPlaying(const SynthSegment& segment)
{
    return m_Performance && m_Performance->IsPlaying(*Checked<SynthSegment>(segment).song);
}

void SystemSynthesizer::Stop(SynthSegment& segment)
{
    if (m_Performance) m_Performance->Stop(*Checked<SynthSegment>(segment).song);
}

void SystemSynthesizer::PlayNext(SynthSegment& current, SynthSegment& next, const TransportSettings& settings)
{
    if (m_Performance) m_Performance->PlayNext(*Checked<SynthSegment>(current).song, Checked<SynthSegment>(next).song, settings);
}

bool SystemSynthesizer::Holds(const SynthSegment& segment)
{
    return m_Performance && m_Performance->Holds(*Checked<SynthSegment>(segment).song);
}

void SystemSynthesizer::GiveBack(std::unique_ptr<SynthSegment> segment)
{
    // Stopping first means the performance no longer plays the song when the segment is freed on
    // return.
    if (segment && m_Performance) m_Performance->Stop(*Checked<SynthSegment>(*segment).song);
}

void SystemSynthesizer::CloseDown()
{
    if (m_Performance) m_Performance->CloseDown();
}

void SystemSynthesizer::PlayFrom(SynthSegment& segment, std::chrono::nanoseconds from, const TransportSettings& settings)
{
    if (m_Performance) m_Performance->Play(Checked<SynthSegment>(segment).song, settings, from);
}

void SystemSynthesizer::Pause(SynthSegment& segment)
{
    if (m_Performance) m_Performance->Pause(*Checked<SynthSegment>(segment).song);
}

void SystemSynthesizer::Resume(SynthSegment& segment)
{
    if (m_Performance) m_Performance->Resume(*Checked<SynthSegment>(segment).song);
}

bool SystemSynthesizer::IsPaused(const SynthSegment& segment)
{
    return m_Performance && m_Performance->IsPaused(*Checked<SynthSegment>(segment).song);
}

void SystemSynthesizer::Seek(SynthSegment& segment, std::chrono::nanoseconds time)
{
    if (m_Performance) m_Performance->Seek(*Checked<SynthSegment>(segment).song, time);
}

std::chrono::nanoseconds SystemSynthesizer::SongTime(const SynthSegment& segment)
{
    const TimedSong& song = *Checked<SynthSegment>(segment).song;
    // Position gives nothing for a song the performance does not hold, and that counts as ended.
    const auto place = m_Performance ? m_Performance->Position(song) : std::nullopt;
    // A segment the performance no longer holds has ended.
    return place ? place->time : song.Length();
}

std::uint64_t SystemSynthesizer::LostMessages() { return m_Performance ? m_Performance->Lost() : 0; }

SynthesizerApi::Place SystemSynthesizer::PlaceOf(const SynthSegment& segment)
{
    const TimedSong& song = *Checked<SynthSegment>(segment).song;
    const auto place = m_Performance ? m_Performance->Position(song) : std::nullopt;
    // An ended song reports its length and counts as not paused.
    return place ? Place{place->time, place->paused} : Place{song.Length(), false};
}

std::chrono::nanoseconds SystemSynthesizer::Length(const SynthSegment& segment)
{
    return Checked<SynthSegment>(segment).song->Length();
}

const SongTimeline& SystemSynthesizer::Timeline(const SynthSegment& segment)
{
    return Checked<SynthSegment>(segment).song->Timeline();
}

void SystemSynthesizer::SetLoop(SynthSegment& segment, std::optional<LoopRange> range)
{
    if (m_Performance) m_Performance->SetLoop(*Checked<SynthSegment>(segment).song, range);
}

void SystemSynthesizer::SetTransport(const TransportSettings& settings)
{
    if (m_Performance) m_Performance->SetTransport(settings);
}

std::unique_ptr<SystemSynthesizer> MakeSystemSynthesizer(BuiltInSynthOptions builtIn)
{
    // The watch is read before `builtIn` is moved into its provider, so the JACK provider gets the
    // same watch.
    RealtimeWatch* const watch = builtIn.realtimeWatch;
    std::vector<std::unique_ptr<PortProvider>> providers;
    // The order of these pushes fixes the enumeration order and each provider's index: 0 built-in,
    // 1 RtMidi, 2 JACK, shown as the "0:", "1:" and "2:" id prefixes.
    providers.push_back(std::make_unique<BuiltInSynthProvider>(std::move(builtIn)));
    // Listed without loading RtMidi: it offers no port when built without ALSA.
    providers.push_back(std::make_unique<RtMidiPortProvider>());
    providers.push_back(std::make_unique<JackMidiPortProvider>(watch));
    return std::make_unique<SystemSynthesizer>(std::move(providers));
}

}  // namespace tamsel
