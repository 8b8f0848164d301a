#pragma once

#include <bitset>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/file.h"
#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/messages.h"
#include "playback/synthesizer_api.h"
#include "playback/transport.h"

namespace tamsel {

enum class PlaybackState {
    NotSetUp,
    Ready,     // no segment held, no playback file left by a Play
    Playing,   // segment held and playing
    Finished,  // segment held, played to its end
    Closed,    // after the teardown
};

// Plays songs through one port of a synthesizer stack. Each Play also writes
// the song to a playback file on disk, as a record of what plays; the stack
// takes the song from memory. Only a playback file this engine created is
// ever deleted. All calls come from one thread. Operations that delete the
// playback file throw FileError when it exists but cannot be deleted; Play
// throws FileError when writing the song fails part way.
class PlaybackEngine {
public:
    static constexpr int kMaxPorts = 10;
    static constexpr std::size_t kMaxDescriptionLength = 128;

    PlaybackEngine(SynthesizerApi& api, MessageSink& messages);
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;
    ~PlaybackEngine();  // runs the teardown if it has not run, without the file

    // Starts the stack, enumerates the ports, picks the default one and attaches it.
    void SetUp();
    // The same, attaching port `index` in place of the default one, or no port
    // when `index` is none or outside the table (PortIndex() names the default
    // then). For callers that know their port before any is opened.
    void SetUpWith(std::optional<int> index);
    // Stop, write `song` to a new playback file at `playFile`, load it as a
    // segment and start it. Where `playFile` cannot be created (its folder
    // takes no file, or something of that name is there already, which is
    // left as it is) the file goes to the fallback folder instead. `timed`:
    // `song` already timed, where the caller holds it; else it is timed here.
    void OnPlay(const CMidi& song, const std::filesystem::path& playFile, std::shared_ptr<const TimedSong> timed = nullptr);
    // Readies `song` to follow the held one without a gap the moment that has
    // rung out, writing its playback file now; FollowNext then tells when it
    // has started. Replaces a song readied before. Does nothing when no song
    // is held, and says nothing when it cannot: the caller then plays the
    // song itself once the held one has finished.
    void OnPlayNext(const CMidi& song, const std::filesystem::path& playFile, std::shared_ptr<const TimedSong> timed = nullptr);
    // True once the song readied by OnPlayNext has started: it is then the
    // song held, and the one before has gone as a stop would take it.
    bool FollowNext();
    // Whether a song is readied to follow.
    [[nodiscard]] bool NextReadied() const noexcept { return m_pNext != nullptr; }
    // Forgets the song readied to follow, and deletes its playback file.
    void DropNext();
    // Stops a playing segment, gives it back and deletes the playback file
    // the last Play wrote, if it is still the file written; a song readied
    // to follow goes too.
    void OnStop();
    // Deletes the playback file as OnStop does and gives every resource back.
    // The resources go back even when the deletion fails; its FileError is
    // thrown afterwards.
    void TearDown();
    // Where Play puts the playback file when it cannot go where asked; none by default.
    void SetPlayFileFallback(std::filesystem::path folder) { m_FallbackFolder = std::move(folder); }
    // The playback file the last Play wrote, until a stop deletes it.
    [[nodiscard]] std::optional<std::filesystem::path> WrittenPlayFile() const;

    // A paused song counts as playing (State() stays Playing); IsPaused tells them apart.
    [[nodiscard]] bool IsPlaying() const;
    [[nodiscard]] PlaybackState State() const;
    // The port table's descriptions (UTF-16, at most 10) and the port in use.
    [[nodiscard]] std::vector<std::u16string> PortDescriptions() const;
    [[nodiscard]] int PortIndex() const noexcept { return m_PortIndex; }
    // Whether port `index` of the table can be opened and activated now; it is
    // given back at once and the port in use stays as it is.
    [[nodiscard]] bool ProbePort(int index);
    // True when a port is attached and it activated.
    [[nodiscard]] bool PortActive() const noexcept { return m_pPort && m_PortActive; }
    // Moves playback to port `index` when it differs from the one in use;
    // an index outside the table is ignored. Meant for the Ready state: the
    // caller runs the stop operation first.
    void SwitchPort(int index);
    // Makes the port in use again, so that it takes up a changed setting
    // (the built-in synthesizer's SoundFont). Meant for the Ready state.
    void ReattachPort();

    // The transport. Each call acts on the song held by the last Play and
    // does nothing when none is held.
    // Like OnPlay, but starts at song time `from` with the song's state there.
    // A `from` past the end plays nothing but the end.
    void OnPlayFrom(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds from,
                    std::shared_ptr<const TimedSong> timed = nullptr);
    // Silences what sounds and keeps the place; Resume goes on from it.
    void Pause();
    void Resume();
    [[nodiscard]] bool IsPaused() const;
    // Moves playing or paused playback to song time `time`, within the song;
    // after the end, plays again from there.
    void Seek(std::chrono::nanoseconds time);
    // Nothing when no song is held. Cheap: meant for a display's timer.
    [[nodiscard]] std::optional<PlaybackPosition> Position() const;
    // The held song's length in song time; zero when none is held.
    [[nodiscard]] std::chrono::nanoseconds Length() const;
    // Takes effect at once, also while playing, without a jump in position.
    // Values outside their ranges are brought into them.
    void SetTransport(const TransportSettings& settings);
    [[nodiscard]] const TransportSettings& Transport() const noexcept { return m_Transport; }
    // Loops `range` of the held song (an A-B loop, or the song's own loop
    // points) once playback gets there; nothing: no loop. Each Play starts
    // without one. A range outside the song is brought into it; an empty one
    // is no loop.
    void SetLoop(std::optional<LoopRange> range);
    [[nodiscard]] std::optional<LoopRange> Loop() const noexcept { return m_Loop; }

private:
    // Starts the stack and fills the port table; false when there is no port.
    bool Start();
    void AttachPort();
    void DetachPort();
    void GiveBackSegment();
    void Start(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds from,
               std::shared_ptr<const TimedSong> timed);
    // Creates the playback file: at `wanted`, else in the fallback folder
    // under a name no other running player uses. Nothing when neither works.
    std::optional<File> CreatePlayFile(const std::filesystem::path& wanted) const;
    struct WrittenFile {
        std::filesystem::path path;
        std::pair<std::uint64_t, std::uint64_t> identity;  // device and inode when written
    };
    // Writes `song` to a new playback file; nothing when it cannot be created.
    std::optional<WrittenFile> WritePlayFile(const CMidi& song, const std::filesystem::path& playFile) const;
    void DeleteWrittenPlayFile();
    static void DeletePlayFile(std::optional<WrittenFile>& written);

    SynthesizerApi& m_Api;
    MessageSink& m_Messages;
    bool m_SetUp = false;
    bool m_Open = false;
    bool m_Closed = false;
    bool m_PortActive = false;
    std::vector<PortCaps> m_PortCaps;
    int m_PortIndex = 0;
    std::unique_ptr<SynthPort> m_pPort;
    std::unique_ptr<SynthSegment> m_pSegment;
    std::unique_ptr<SynthSegment> m_pNext;  // readied to follow m_pSegment
    TransportSettings m_Transport;
    std::optional<LoopRange> m_Loop;
    std::uint64_t m_LostBefore = 0;  // the port's lost messages when the held song started
    std::filesystem::path m_FallbackFolder;
    std::optional<WrittenFile> m_Written;
    std::optional<WrittenFile> m_NextWritten;
};

}  // namespace tamsel
