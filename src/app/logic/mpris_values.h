#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/transport_commands.h"

namespace tamsel::app {

// The track id of a player with no song.
inline constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The song as the desktop's player controls describe it.
struct TrackValues {
    std::string id;               // a D-Bus object path, new for each song opened; kNoTrack before any
    std::string title;            // UTF-8
    std::int64_t lengthUs = 0;
    std::filesystem::path file;   // empty before any song is opened
    int trackNumber = 1;          // counted from 1 in the window's list
    friend bool operator==(const TrackValues&, const TrackValues&) = default;
};

// The player's properties that announce their changes; the position does
// not (it moves all the time), and jumps of it are told apart.
struct PlayerValues {
    std::string status;      // "Playing", "Paused" or "Stopped"
    std::string loopStatus;  // "None", "Track" or "Playlist"
    double rate = 1.0;
    bool shuffle = false;
    double volume = 1.0;
    TrackValues track;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    friend bool operator==(const PlayerValues&, const PlayerValues&) = default;
};

// A song played to its end is stopped; a paused one is paused.
[[nodiscard]] std::string_view PlaybackStatusName(const TransportItems& items);
[[nodiscard]] std::string_view LoopStatusName(LoopMode mode);
[[nodiscard]] std::optional<LoopMode> LoopModeNamed(std::string_view name);

// Whole microseconds, rounded toward zero; beyond the int64 range they stop at its ends.
[[nodiscard]] std::int64_t Microseconds(std::chrono::nanoseconds time);
[[nodiscard]] std::chrono::nanoseconds FromMicroseconds(std::int64_t microseconds);

// The file's `file://` URL, each byte of its absolute path other than
// letters, digits, "-._~" and "/" percent-encoded: a name that is not UTF-8
// keeps its bytes.
[[nodiscard]] std::string FileUrl(const std::filesystem::path& file);

[[nodiscard]] double VolumeFraction(int percent);
// 0.0 to 1.0 as a percentage, brought into 0 to 100; none for a value that is no number.
[[nodiscard]] std::optional<int> VolumePercentOf(double fraction);
// The speed for a rate; none for a rate that is no number, zero (which asks
// for a pause) or below.
[[nodiscard]] std::optional<double> SpeedForRate(double rate);

// The song `serial` (which tells songs apart in the track id) as the player shows it.
[[nodiscard]] PlayerValues DescribePlayer(const TransportCommands& transport, const TamselCommands& commands,
                                          std::uint64_t serial);

// Whether a held song's position went from `before` to `after` otherwise
// than by playing on for `passed` at `speed` (or staying put, when it was
// not moving): a seek made elsewhere, or the repeat starting it again.
[[nodiscard]] bool PositionJumped(std::chrono::nanoseconds before, std::chrono::nanoseconds after,
                                  std::chrono::nanoseconds passed, double speed, bool wasRunning);

// The names of the properties that differ, in the player interface's terms.
[[nodiscard]] std::vector<std::string_view> ChangedProperties(const PlayerValues& before, const PlayerValues& after);

}  // namespace tamsel::app
