#pragma once

#include <bitset>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/messages.h"
#include "playback/synthesizer_api.h"

namespace tamsel {

enum class PlaybackState {
    NotSetUp,
    Ready,     // no segment held, no playback file left by a Play
    Playing,   // segment held and playing
    Finished,  // segment held, played to its end
    Closed,    // after the teardown
};

// Where a held song stands, playing or paused.
struct PlaybackPosition {
    std::chrono::nanoseconds time{0};  // song time, at the song's own tempo
    std::uint64_t tick = 0;
    BarBeat barBeat;
    bool paused = false;
};

// How the held song is played; kept across songs until changed.
struct TransportSettings {
    double speed = 1.0;       // 0.25 to 4 times the song's own tempo
    int transpose = 0;        // -12 to 12 semitones, channel 10 (drums) excepted
    int volumePercent = 100;  // master volume: scales channel volume (controller 7)
    bool repeat = false;      // start again from the beginning at the end
    std::bitset<16> muted;    // channels that sound nothing (the caller resolves mute and solo)
    friend bool operator==(const TransportSettings&, const TransportSettings&) = default;
};

// Plays songs through one port of a synthesizer stack, by way of a playback
// file on disk. All calls come from one thread. Operations that delete the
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
    // Stop, write `song` to `playFile`, load it as a segment and start it.
    void OnPlay(const CMidi& song, const std::filesystem::path& playFile);
    // Stops a playing segment, gives it back and deletes `playFile`.
    void OnStop(const std::filesystem::path& playFile);
    // Deletes `playFile` and gives every resource back. The resources go back
    // even when the deletion fails; its FileError is thrown afterwards.
    void TearDown(const std::filesystem::path& playFile);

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
    void OnPlayFrom(const CMidi& song, const std::filesystem::path& playFile, std::chrono::nanoseconds from);
    // Silences what sounds and keeps the place; Resume goes on from it.
    void Pause();
    void Resume();
    [[nodiscard]] bool IsPaused() const;
    // Moves playing or paused playback to song time `time`, within the song.
    void Seek(std::chrono::nanoseconds time);
    // Nothing when no song is held. Cheap: meant for a display's timer.
    [[nodiscard]] std::optional<PlaybackPosition> Position() const;
    // The held song's length in song time; zero when none is held.
    [[nodiscard]] std::chrono::nanoseconds Length() const;
    // Takes effect at once, also while playing, without a jump in position.
    void SetTransport(const TransportSettings& settings);
    [[nodiscard]] const TransportSettings& Transport() const noexcept { return m_Transport; }

private:
    // Starts the stack and fills the port table; false when there is no port.
    bool Start();
    void AttachPort();
    void DetachPort();
    void GiveBackSegment();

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
    TransportSettings m_Transport;
};

}  // namespace tamsel
