/*
 * Plays songs through one synthesizer port and keeps a playback file on disk for each song played.
 * Start fills the port table once and AttachPort makes the chosen port. Each play stops what was
 * held, writes the file, loads a segment and plays it. OnPlayNext readies a second segment and
 * file, and FollowNext swaps them in once the stack holds the readied one. The file records keep
 * device and inode, so a stop deletes only a file this engine wrote; m_LostBefore marks each
 * play's start so lost messages are reported once per play.
 */
#include "playback/playback_engine.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "io/archive.h"
#include "io/file.h"
#include "model/smf_codec.h"
#include "playback/play_file_name.h"

namespace tamsel {

namespace {

// A fallback name is tried again with a number when a file has it: one
// left by a program that ended without deleting it.
constexpr int kFallbackAttempts = 100;

// Descriptions are cut to the table's width, never inside a surrogate pair.
std::u16string Clip(std::u16string description)
{
    // Example: 130 units whose unit at index 127 is a high surrogate keep 127 units, so no lone
    // high half is left at the end.
    constexpr std::size_t limit = PlaybackEngine::kMaxDescriptionLength;
    if (description.size() <= limit) return description;
    std::size_t length = limit;
    if (description[length - 1] >= 0xD800 && description[length - 1] <= 0xDBFF) --length;
    description.resize(length);
    return description;
}

bool MatchesDefaultRule(const std::u16string& description)
{
    // Needs at least 11 units so that index 10 exists; a description of 10 units or fewer never
    // matches.
    return description.size() > 10 && description[0] == u'M' && description[10] == u'M';
}

}  // namespace

PlaybackEngine::PlaybackEngine(SynthesizerApi& api, MessageSink& messages) : m_Api(api), m_Messages(messages) {}

PlaybackEngine::~PlaybackEngine()
{
    // TearDown sets m_Closed, so after it the destructor does nothing; no playback file is deleted
    // here, so no deletion FileError can arise.
    if (m_Closed) return;
    // The owner deletes its playback file; here only the resources go back.
    if (m_pPort) DetachPort();
    if (m_Open) m_Api.CloseDown();
    if (m_pNext) m_Api.GiveBack(std::move(m_pNext));
    GiveBackSegment();
    m_Closed = true;
}

std::optional<std::filesystem::path> PlaybackEngine::WrittenPlayFile() const
{
    // None before any play and after a stop, because DeletePlayFile resets the record.
    if (!m_Written) return std::nullopt;
    return m_Written->path;
}

std::optional<File> PlaybackEngine::CreatePlayFile(const std::filesystem::path& wanted) const
{
    try {
        return File::CreateNew(wanted);
    } catch (const FileError&) {
        // Without a fallback folder, a failure at the wanted path ends the attempt.
        if (m_FallbackFolder.empty()) return std::nullopt;
    }
    // Attempt 0 tags the name with the process id alone and later attempts add a number; only a
    // taken name (EEXIST) moves on, any other error gives up, and 100 taken names give nothing.
    for (int attempt = 0; attempt < kFallbackAttempts; ++attempt) {
        try {
            return File::CreateNew(FallbackPlayFile(wanted, m_FallbackFolder, static_cast<long>(::getpid()), attempt));
        } catch (const FileError& error) {
            if (error.ErrorNumber() != EEXIST) return std::nullopt;
        }
    }
    return std::nullopt;
}

void PlaybackEngine::DeleteWrittenPlayFile()
{
    DeletePlayFile(m_Written);
}

void PlaybackEngine::DeletePlayFile(std::optional<WrittenFile>& written)
{
    if (!written) return;
    const std::filesystem::path& path = written->path;
    struct stat info{};
    // lstat, not stat: a link put at the path is judged by its own device and inode, never by its
    // target.
    if (::lstat(path.c_str(), &info) != 0) {
        // Any error other than a missing file throws and keeps the record, so a later stop tries
        // again.
        if (errno != ENOENT) throw FileError(FileOperation::Check, path, errno);
        // Already gone: there is nothing to delete, and the record is dropped.
        written.reset();
        return;
    }
    // Something put in its place since is not ours to delete.
    if (std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino) == written->identity && ::unlink(path.c_str()) != 0)
        throw FileError(FileOperation::Delete, path, errno);
    // Reached also when the identity differs; the record goes, but the file stays.
    written.reset();
}

std::optional<PlaybackEngine::WrittenFile> PlaybackEngine::WritePlayFile(const CMidi& song, const std::filesystem::path& playFile) const
{
    std::optional<File> file = CreatePlayFile(playFile);
    if (!file) return std::nullopt;
    // The identity is taken on creation, before any byte is written, and is what DeletePlayFile
    // compares against later.
    WrittenFile written{file->Path(), file->Identity()};
    CArchive archive(*file, CArchive::Mode::Store);
    WriteStandardMidi(song, archive);
    archive.Close();
    file->Close();
    return written;
}

void PlaybackEngine::SetUp()
{
    if (Start()) AttachPort();
}

void PlaybackEngine::SetUpWith(std::optional<int> index)
{
    // Start runs even when `index` is bad; the port is then left unattached and m_PortIndex keeps
    // the default. The bound is PortDescriptions(), which can be shorter than the table.
    if (!Start() || !index || *index < 0 || static_cast<std::size_t>(*index) >= PortDescriptions().size()) return;
    m_PortIndex = *index;
    AttachPort();
}

bool PlaybackEngine::Start()
{
    // Runs once: m_SetUp is set even when opening fails, so State() leaves NotSetUp and a second
    // set-up does nothing.
    if (m_SetUp || m_Closed) return false;
    m_SetUp = true;
    m_Open = m_Api.Open();
    if (!m_Open) {
        m_Messages.Warn(EngineMessage::NoPort);
        return false;
    }
    // The last port whose description has M at characters 0 and 10 wins.
    for (int i = 0; i < kMaxPorts; ++i) {
        std::optional<PortCaps> caps = m_Api.EnumPort(i);
        // The table ends at the first index the stack has no port for, or at kMaxPorts. Example:
        // ports 2 and 5 match, so m_PortIndex is 5; with no match it stays 0.
        if (!caps) break;
        caps->description = Clip(std::move(caps->description));
        if (MatchesDefaultRule(caps->description)) m_PortIndex = i;
        m_PortCaps.push_back(std::move(*caps));
    }
    if (m_PortCaps.empty()) {
        m_Messages.Warn(EngineMessage::NoPort);
        return false;
    }
    return true;
}

bool PlaybackEngine::ProbePort(int index)
{
    if (!m_Open || m_Closed || index < 0 || static_cast<std::size_t>(index) >= m_PortCaps.size()) return false;
    std::unique_ptr<SynthPort> port = m_Api.CreatePort(m_PortCaps[static_cast<std::size_t>(index)]);
    // The probe port is released whether or not it activated; m_pPort is never touched.
    const bool active = port && m_Api.Activate(*port);
    if (port) m_Api.ReleasePort(std::move(port));
    return active;
}

void PlaybackEngine::AttachPort()
{
    // Needs a filled table and m_PortIndex inside it, which every caller checks first.
    m_pPort = m_Api.CreatePort(m_PortCaps[static_cast<std::size_t>(m_PortIndex)]);
    m_PortActive = m_pPort && m_Api.Activate(*m_pPort);
    if (!m_PortActive) m_Messages.Warn(EngineMessage::PortActivationFailed);
    // A port that failed to activate stays attached, as the user chose it.
    if (m_pPort) m_Api.AddPort(*m_pPort);
}

void PlaybackEngine::DetachPort()
{
    // Needs m_pPort non-null; every caller checks it first.
    m_Api.RemovePort(*m_pPort);
    m_Api.ReleasePort(std::move(m_pPort));
    m_pPort.reset();
}

void PlaybackEngine::GiveBackSegment()
{
    // The loop goes with each segment, so every play starts without one.
    m_Loop.reset();
    if (!m_pSegment) return;
    m_Api.GiveBack(std::move(m_pSegment));
    m_pSegment.reset();
}

void PlaybackEngine::OnPlay(const CMidi& song, const std::filesystem::path& playFile, std::shared_ptr<const TimedSong> timed)
{
    Start(song, playFile, std::chrono::nanoseconds(0), std::move(timed));
}

void PlaybackEngine::Start(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds from,
                           std::shared_ptr<const TimedSong> timed)
{
    // Deleting the last file can throw FileError here, before anything new starts.
    OnStop();
    if (!m_Open || !m_pPort) {
        m_Messages.Warn(EngineMessage::CannotPlay);
        return;
    }
    m_Written = WritePlayFile(song, playFile);
    if (!m_Written) {
        m_Messages.Warn(EngineMessage::PlayFileCreateFailed);
        return;
    }
    // Baseline for the lost-message check in OnStop and FollowNext.
    m_LostBefore = m_Api.LostMessages();
    m_pSegment = timed ? m_Api.LoadSegment(song, std::move(timed)) : m_Api.LoadSegment(song);
    if (!m_pSegment) {
        // The file stays until the next stop operation, which deletes it.
        m_Messages.Warn(EngineMessage::PlayFileLoadFailed);
        return;
    }
    // Only a warning: the segment plays all the same.
    if (!m_Api.Carries(*m_pSegment, *m_pPort)) m_Messages.Warn(EngineMessage::MessageTooLong);
    // Zero or negative starts from the beginning; a positive time goes through PlayFrom, which
    // sends the song's state there.
    if (from > std::chrono::nanoseconds(0)) {
        m_Api.PlayFrom(*m_pSegment, from, m_Transport);
    } else {
        m_Api.Play(*m_pSegment, m_Transport);
    }
}

void PlaybackEngine::OnPlayNext(const CMidi& song, const std::filesystem::path& playFile, std::shared_ptr<const TimedSong> timed)
{
    DropNext();
    // Nothing held or no port: returns silently, as the caller then plays the song itself.
    if (!m_pSegment || !m_pPort) return;
    try {
        m_NextWritten = WritePlayFile(song, playFile);
    } catch (const FileError&) {
        // Part of a file written; it goes, and the song plays the usual way.
        DropNext();
        return;
    }
    if (!m_NextWritten) return;
    m_pNext = timed ? m_Api.LoadSegment(song, std::move(timed)) : m_Api.LoadSegment(song);
    // Unlike a play, a segment the port cannot carry is dropped with its file, so the song is
    // played the usual way later.
    if (!m_pNext || !m_Api.Carries(*m_pNext, *m_pPort)) return DropNext();
    m_Api.PlayNext(*m_pSegment, *m_pNext, m_Transport);
}

bool PlaybackEngine::FollowNext()
{
    // The stack holding the readied segment is the sign that it has taken over.
    if (!m_pNext || !m_Api.Holds(*m_pNext)) return false;
    // Losses of the song that ended are reported before the baseline moves to the new one.
    if (m_pSegment && m_Api.LostMessages() > m_LostBefore) m_Messages.Warn(EngineMessage::MessagesLost);
    m_LostBefore = m_Api.LostMessages();
    GiveBackSegment();
    m_pSegment = std::move(m_pNext);
    std::optional<WrittenFile> before = std::exchange(m_Written, std::exchange(m_NextWritten, std::nullopt));
    // The new segment and file are in place before the old file is deleted, so a FileError from
    // the deletion leaves the new song held.
    DeletePlayFile(before);
    return true;
}

void PlaybackEngine::DropNext()
{
    if (m_pNext) m_Api.GiveBack(std::move(m_pNext));
    m_pNext.reset();
    DeletePlayFile(m_NextWritten);
}

void PlaybackEngine::OnStop()
{
    DropNext();
    // Paused counts as playing here, so a paused segment is stopped too.
    if (m_pSegment && m_Api.IsPlaying(*m_pSegment)) m_Api.Stop(*m_pSegment);
    // Said once a play, when it is over.
    if (m_pSegment && m_Api.LostMessages() > m_LostBefore) m_Messages.Warn(EngineMessage::MessagesLost);
    GiveBackSegment();
    DeleteWrittenPlayFile();
}

void PlaybackEngine::TearDown()
{
    if (m_Closed) return;
    // The first deletion error is kept, and the rest of the teardown still runs before it is
    // rethrown.
    std::exception_ptr deleteError;
    try {
        DropNext();
    } catch (const FileError&) {
        deleteError = std::current_exception();
    }
    try {
        DeleteWrittenPlayFile();
    } catch (const FileError&) {
        if (!deleteError) deleteError = std::current_exception();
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
    // A held segment that no longer plays has reached its end.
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
    // The same index does nothing, even when that port failed to activate; ReattachPort retries
    // it.
    if (!m_Open || m_Closed || index == m_PortIndex) return;
    if (index < 0 || static_cast<std::size_t>(index) >= PortDescriptions().size()) return;
    m_PortIndex = index;
    if (m_pPort) DetachPort();
    AttachPort();
}

void PlaybackEngine::OnPlayFrom(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds from,
                                std::shared_ptr<const TimedSong> timed)
{
    Start(song, playFile, from, std::move(timed));
}

void PlaybackEngine::Pause()
{
    if (m_pSegment && m_Api.IsPlaying(*m_pSegment)) m_Api.Pause(*m_pSegment);
}

void PlaybackEngine::Resume()
{
    if (m_pSegment && m_Api.IsPaused(*m_pSegment)) m_Api.Resume(*m_pSegment);
}

bool PlaybackEngine::IsPaused() const
{
    return m_pSegment && m_Api.IsPaused(*m_pSegment);
}

void PlaybackEngine::Seek(std::chrono::nanoseconds time)
{
    if (!m_pSegment) return;
    // Example: a 60 s song seeks 75 s to 60 s and -1 s to 0.
    m_Api.Seek(*m_pSegment, std::clamp(time, std::chrono::nanoseconds(0), m_Api.Length(*m_pSegment)));
}

std::optional<PlaybackPosition> PlaybackEngine::Position() const
{
    if (!m_pSegment) return std::nullopt;
    // One reading: time and pause from different moments could disagree.
    const SynthesizerApi::Place place = m_Api.PlaceOf(*m_pSegment);
    PlaybackPosition position;
    position.paused = place.paused;
    // Clamped as in Seek, so the tick and bar-beat below stay within the song.
    position.time = std::clamp(place.time, std::chrono::nanoseconds(0), m_Api.Length(*m_pSegment));
    const SongTimeline& timeline = m_Api.Timeline(*m_pSegment);
    position.tick = timeline.TickAt(position.time);
    position.barBeat = timeline.BarBeatAt(position.tick);
    return position;
}

std::chrono::nanoseconds PlaybackEngine::Length() const
{
    return m_pSegment ? m_Api.Length(*m_pSegment) : std::chrono::nanoseconds(0);
}

void PlaybackEngine::SetLoop(std::optional<LoopRange> range)
{
    if (!m_pSegment) return;
    if (range) {
        const auto length = m_Api.Length(*m_pSegment);
        range->from = std::clamp(range->from, std::chrono::nanoseconds(0), length);
        range->to = std::clamp(range->to, std::chrono::nanoseconds(0), length);
        // Example: a 60 s song turns a range of 50 to 80 s into 50 to 60 s; a range of 70 to 80 s
        // becomes 60 to 60, which is empty, so there is no loop.
        if (range->to <= range->from) range.reset();
    }
    // No call to the stack when nothing changes after clamping.
    if (range == m_Loop) return;
    m_Loop = range;
    m_Api.SetLoop(*m_pSegment, m_Loop);
}

void PlaybackEngine::SetTransport(const TransportSettings& settings)
{
    const TransportSettings clamped = settings.Clamped();
    // Compared after clamping, so settings that clamp to the current ones never reach the stack.
    if (clamped == m_Transport) return;
    m_Transport = clamped;
    m_Api.SetTransport(m_Transport);
}

}  // namespace tamsel
