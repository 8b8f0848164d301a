/*
 * Converts the player's transport state into the values the desktop media-player interface
 * publishes, and converts that interface's requests back into the player's terms. DescribePlayer
 * takes one snapshot as PlayerValues. ChangedProperties compares two snapshots and names the
 * properties whose change must be announced. PositionJumped separately decides whether a move of
 * the position was a seek rather than playing on. The functions keep no state: the caller holds
 * the previous snapshot, the song serial and the timing of position reads.
 */
#include "app/logic/mpris_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "playback/playback_limits.h"
#include "text/unicode.h"

namespace tamsel::app {

using std::chrono::nanoseconds;

std::string_view PlaybackStatusName(const TransportItems& items)
{
    // Running is tested first, so a song that is running and also pausable reads "Playing"; one
    // that is neither running nor pausable reads "Stopped".
    if (items.running) return "Playing";
    if (items.pauseResume) return "Paused";
    return "Stopped";
}

std::string_view LoopStatusName(LoopMode mode)
{
    switch (mode) {
    case LoopMode::Track:
        return "Track";
    case LoopMode::Playlist:
        return "Playlist";
    // None leaves the switch for the shared return below, so any value outside the three cases
    // also reads "None".
    case LoopMode::None:
        break;
    }
    return "None";
}

std::optional<LoopMode> LoopModeNamed(std::string_view name)
{
    // The lookup goes through LoopStatusName, so the two functions stay inverse; the match is
    // exact and case-sensitive, and "track" gives nullopt.
    for (const LoopMode mode : {LoopMode::None, LoopMode::Track, LoopMode::Playlist})
        if (LoopStatusName(mode) == name) return mode;
    return std::nullopt;
}

// Integer division truncates toward zero: 1999 ns gives 1 µs, and -1500 ns gives -1 µs.
std::int64_t Microseconds(nanoseconds time) { return time.count() / 1000; }

nanoseconds FromMicroseconds(std::int64_t microseconds)
{
    // Clamping to max/1000 before multiplying keeps the product inside int64; an input of
    // INT64_MAX microseconds comes out as kLimit * 1000 nanoseconds.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    return nanoseconds(std::clamp(microseconds, -kLimit, kLimit) * 1000);
}

std::string FileUrl(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // If the absolute path cannot be formed, the path is used as given, even when it is relative.
    if (error) absolute = file;
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolute.native()) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte is tested on its own, including the bytes of multi-byte characters, so a space
        // (0x20) becomes "%20" and each byte of a non-ASCII name is escaped separately.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

double VolumeFraction(int percent) { return percent / 100.0; }

std::optional<int> VolumePercentOf(double fraction)
{
    if (std::isnan(fraction)) return std::nullopt;
    // The fraction is clamped before rounding: 1.5 gives 100, 0.456 gives 46 and -0.2 gives 0.
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

std::optional<double> SpeedForRate(double rate)
{
    // NaN compares false with everything, so it needs its own test; zero and negative rates give
    // nullopt.
    if (std::isnan(rate) || rate <= 0) return std::nullopt;
    return std::min(std::max(rate, kMinSpeed), kMaxSpeed);
}

PlayerValues DescribePlayer(const TransportCommands& transport, const TamselCommands& commands, std::uint64_t serial)
{
    const TransportItems items = transport.Items();
    const TransportSettings& settings = transport.Settings();
    PlayerValues values;
    values.status = PlaybackStatusName(items);
    values.loopStatus = LoopStatusName(transport.Loop());
    values.rate = settings.speed;
    values.shuffle = transport.Shuffle();
    values.volume = VolumeFraction(settings.volumePercent);
    // The id changes whenever serial does, which makes a newly opened song show as new metadata;
    // while no song path is set, the id is kNoTrack whatever the serial.
    values.track.id =
        commands.SongPath().empty() ? kNoTrack : "/org/mpris/MediaPlayer2/tamsel/song" + std::to_string(serial);
    values.track.title = Utf16ToUtf8(commands.ShownTitle());
    values.track.lengthUs = Microseconds(transport.Display().length);
    values.track.file = commands.SongPath();
    // The list index counts from 0 and the property from 1; with no current entry, trackNumber
    // keeps its default of 1.
    if (const auto current = commands.List().Current()) values.track.trackNumber = static_cast<int>(*current + 1);
    // Next and previous are offered exactly when seeking is.
    values.canGoNext = items.seek;
    values.canGoPrevious = items.seek;
    values.canPlay = items.playOrPause;
    values.canPause = items.pauseResume;
    values.canSeek = items.seek;
    return values;
}

bool PositionJumped(nanoseconds before, nanoseconds after, nanoseconds passed, double speed, bool wasRunning)
{
    // The position is read by a timer, so it lags a little either way.
    constexpr nanoseconds kSlack = std::chrono::milliseconds(500);
    // A negative speed counts as 0. For example, 1 s passed at speed 2.0 while running gives
    // played = 2 s, so the position may then advance by up to 2.5 s without counting as a jump.
    const nanoseconds played =
        wasRunning ? std::chrono::duration_cast<nanoseconds>(passed * std::max(speed, 0.0)) : nanoseconds(0);
    // For example, before = 10 s and after = 9.6 s is within the slack and is no jump, while after
    // = 9.4 s is one.
    return after < before - kSlack || after > before + played + kSlack;
}

std::vector<std::string_view> ChangedProperties(const PlayerValues& before, const PlayerValues& after)
{
    std::vector<std::string_view> names;
    const auto note = [&](bool differs, std::string_view name) {
        if (differs) names.push_back(name);
    };
    note(before.status != after.status, "PlaybackStatus");
    note(before.loopStatus != after.loopStatus, "LoopStatus");
    // Rate and volume are compared exactly as doubles, so any difference at all is reported.
    note(before.rate != after.rate, "Rate");
    note(before.shuffle != after.shuffle, "Shuffle");
    note(before.volume != after.volume, "Volume");
    // A change in any track field, even the length alone, is reported as a single "Metadata"
    // property.
    note(before.track != after.track, "Metadata");
    note(before.canGoNext != after.canGoNext, "CanGoNext");
    note(before.canGoPrevious != after.canGoPrevious, "CanGoPrevious");
    note(before.canPlay != after.canPlay, "CanPlay");
    note(before.canPause != after.canPause, "CanPause");
    note(before.canSeek != after.canSeek, "CanSeek");
    return names;
}

}  // namespace tamsel::app
