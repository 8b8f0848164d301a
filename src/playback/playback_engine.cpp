#include "playback/playback_engine.h"

#include <cerrno>
#include <system_error>

#include "io/archive.h"
#include "io/file.h"
#include "model/smf_codec.h"

namespace tamsel {

namespace {

// Deletes the playback file when one exists; a file that stays throws.
void DeletePlayFile(const std::filesystem::path& playFile)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(playFile, error);
    if (error) throw FileError(FileOperation::Check, playFile, error.value());
    if (!exists) return;
    if (!std::filesystem::remove(playFile, error) || error) throw FileError(FileOperation::Delete, playFile, error ? error.value() : ENOENT);
}

// Descriptions are cut to the table's width, never inside a surrogate pair.
std::u16string Clip(std::u16string description)
{
    constexpr std::size_t limit = PlaybackEngine::kMaxDescriptionLength;
    if (description.size() <= limit) return description;
    std::size_t length = limit;
    if (description[length - 1] >= 0xD800 && description[length - 1] <= 0xDBFF) --length;
    description.resize(length);
    return description;
}

bool MatchesDefaultRule(const std::u16string& description)
{
    return description.size() > 10 && description[0] == u'M' && description[10] == u'M';
}

}  // namespace

PlaybackEngine::PlaybackEngine(SynthesizerApi& api, MessageSink& messages) : m_Api(api), m_Messages(messages) {}

PlaybackEngine::~PlaybackEngine()
{
    if (m_Closed) return;
    // The owner deletes its playback file; here only the resources go back.
    if (m_pPort) DetachPort();
    if (m_Open) m_Api.CloseDown();
    GiveBackSegment();
    m_Closed = true;
}

void PlaybackEngine::SetUp()
{
    if (Start()) AttachPort();
}

void PlaybackEngine::SetUpWith(std::optional<int> index)
{
    if (!Start() || !index || *index < 0 || static_cast<std::size_t>(*index) >= PortDescriptions().size()) return;
    m_PortIndex = *index;
    AttachPort();
}

bool PlaybackEngine::Start()
{
    if (m_SetUp || m_Closed) return false;
    m_SetUp = true;
    m_Open = m_Api.Open();
    if (!m_Open) {
        m_Messages.Warn(kNoPortMessage);
        return false;
    }
    // The last port whose description has M at characters 0 and 10 wins.
    for (int i = 0; i < kMaxPorts; ++i) {
        std::optional<PortCaps> caps = m_Api.EnumPort(i);
        if (!caps) break;
        caps->description = Clip(std::move(caps->description));
        if (MatchesDefaultRule(caps->description)) m_PortIndex = i;
        m_PortCaps.push_back(std::move(*caps));
    }
    if (m_PortCaps.empty()) {
        m_Messages.Warn(kNoPortMessage);
        return false;
    }
    return true;
}

bool PlaybackEngine::ProbePort(int index)
{
    if (!m_Open || m_Closed || index < 0 || static_cast<std::size_t>(index) >= m_PortCaps.size()) return false;
    std::unique_ptr<SynthPort> port = m_Api.CreatePort(m_PortCaps[static_cast<std::size_t>(index)]);
    const bool active = port && m_Api.Activate(*port);
    if (port) m_Api.ReleasePort(std::move(port));
    return active;
}

void PlaybackEngine::AttachPort()
{
    m_pPort = m_Api.CreatePort(m_PortCaps[static_cast<std::size_t>(m_PortIndex)]);
    m_PortActive = m_pPort && m_Api.Activate(*m_pPort);
    if (!m_PortActive) m_Messages.Warn(kPortActivationFailedMessage);
    // A port that failed to activate stays attached, as the user chose it.
    if (m_pPort) m_Api.AddPort(*m_pPort);
}

void PlaybackEngine::DetachPort()
{
    m_Api.RemovePort(*m_pPort);
    m_Api.ReleasePort(std::move(m_pPort));
    m_pPort.reset();
}

void PlaybackEngine::GiveBackSegment()
{
    if (!m_pSegment) return;
    m_Api.GiveBack(std::move(m_pSegment));
    m_pSegment.reset();
}

void PlaybackEngine::OnPlay(const CMidi& song, const std::filesystem::path& playFile)
{
    OnStop(playFile);
    if (!m_Open || !m_pPort) {
        m_Messages.Warn(kCannotPlayMessage);
        return;
    }
    {
        std::optional<File> file;
        try {
            file.emplace(File::CreateForWriting(playFile));
        } catch (const FileError&) {
            m_Messages.Warn(kPlayFileCreateFailedMessage);
            return;
        }
        CArchive archive(*file, CArchive::Mode::Store);
        WriteStandardMidi(song, archive);
        archive.Close();
        file->Close();
    }
    m_pSegment = m_Api.LoadSegment(playFile);
    if (!m_pSegment) {
        // The file stays until the next stop operation, which deletes it.
        m_Messages.Warn(kPlayFileLoadFailedMessage);
        return;
    }
    if (!m_Api.Carries(*m_pSegment, *m_pPort)) m_Messages.Warn(kMessageTooLongMessage);
    m_Api.Play(*m_pSegment);
}

void PlaybackEngine::OnStop(const std::filesystem::path& playFile)
{
    if (m_pSegment && m_Api.IsPlaying(*m_pSegment)) m_Api.Stop(*m_pSegment);
    GiveBackSegment();
    DeletePlayFile(playFile);
}

void PlaybackEngine::TearDown(const std::filesystem::path& playFile)
{
    if (m_Closed) return;
    std::exception_ptr deleteError;
    try {
        DeletePlayFile(playFile);
    } catch (const FileError&) {
        deleteError = std::current_exception();
    }
    if (m_pPort) DetachPort();
    // Closing down also ends a segment that still plays.
    if (m_Open) m_Api.CloseDown();
    GiveBackSegment();
    m_Open = false;
    m_Closed = true;
    if (deleteError) std::rethrow_exception(deleteError);
}

bool PlaybackEngine::IsPlaying() const
{
    return m_pSegment && m_Api.IsPlaying(*m_pSegment);
}

PlaybackState PlaybackEngine::State() const
{
    if (m_Closed) return PlaybackState::Closed;
    if (!m_SetUp) return PlaybackState::NotSetUp;
    if (!m_pSegment) return PlaybackState::Ready;
    return m_Api.IsPlaying(*m_pSegment) ? PlaybackState::Playing : PlaybackState::Finished;
}

std::vector<std::u16string> PlaybackEngine::PortDescriptions() const
{
    std::vector<std::u16string> descriptions;
    for (const PortCaps& caps : m_PortCaps) {
        // Filled entries lead the table; an empty description ends the list.
        if (caps.description.empty()) break;
        descriptions.push_back(caps.description);
    }
    return descriptions;
}

void PlaybackEngine::ReattachPort()
{
    if (!m_Open || m_Closed || m_PortCaps.empty()) return;
    if (m_pPort) DetachPort();
    AttachPort();
}

void PlaybackEngine::SwitchPort(int index)
{
    if (!m_Open || m_Closed || index == m_PortIndex) return;
    if (index < 0 || static_cast<std::size_t>(index) >= PortDescriptions().size()) return;
    m_PortIndex = index;
    if (m_pPort) DetachPort();
    AttachPort();
}

// The transport follows; for now it only keeps its settings.
void PlaybackEngine::OnPlayFrom(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds)
{
    OnPlay(song, playFile);
}

void PlaybackEngine::Pause() {}

void PlaybackEngine::Resume() {}

bool PlaybackEngine::IsPaused() const
{
    return false;
}

void PlaybackEngine::Seek(std::chrono::nanoseconds) {}

std::optional<PlaybackPosition> PlaybackEngine::Position() const
{
    return std::nullopt;
}

std::chrono::nanoseconds PlaybackEngine::Length() const
{
    return std::chrono::nanoseconds(0);
}

void PlaybackEngine::SetTransport(const TransportSettings& settings)
{
    m_Transport = settings;
}

}  // namespace tamsel
