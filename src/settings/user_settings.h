#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The user's settings: one small text file of `key=value` lines under the
// XDG config folder, shared by the window and tamsel-cli. A missing or
// unreadable file reads as empty; lines it does not understand are left out
// of the values but kept in the file.
//
// Several programs may hold the file at once (two windows, tamsel-cli), so
// Save writes back only the keys this object changed, into the file as it
// stands just before: what others saved meanwhile stays.
class UserSettings {
public:
    // Keys in use.
    static constexpr std::string_view kSoundFont = "soundfont";
    static constexpr std::string_view kSongViewGeometry = "songview.geometry";
    static constexpr std::string_view kExportSampleRate = "export.rate";
    static constexpr std::string_view kExportBits = "export.bits";
    static constexpr std::string_view kExportAsWritten = "export.as_written";
    static constexpr std::string_view kExportLoops = "export.loops";
    static constexpr std::string_view kExportFadeSeconds = "export.fade_seconds";
    // "0" when a song's own SoundFont must not play it; on otherwise.
    static constexpr std::string_view kSongsOwnSoundFont = "soundfont.songs_own";

    // Whether a SoundFont a song brings (beside it, or inside it) plays it.
    [[nodiscard]] static bool SongsOwnSoundFont(const UserSettings& settings)
    {
        return settings.Get(kSongsOwnSoundFont) != "0";
    }

    // $XDG_CONFIG_HOME/tamsel/settings.conf, or ~/.config/tamsel/settings.conf.
    [[nodiscard]] static std::filesystem::path DefaultPath();
    [[nodiscard]] static UserSettings Load(std::filesystem::path file = DefaultPath());

    [[nodiscard]] std::optional<std::string> Get(std::string_view key) const;
    // Keys are plain words; values may hold any bytes, line breaks included.
    void Set(std::string_view key, std::string value);
    void Remove(std::string_view key);
    // Merges the keys set or removed since the last Load or Save into the
    // file as it is now, comments and unknown lines untouched, and writes it
    // atomically, creating its folder; throws FileError. Afterwards the
    // object holds what the file holds.
    void Save();

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_File; }

private:
    using Values = std::map<std::string, std::string, std::less<>>;

    std::filesystem::path m_File;
    Values m_Values;
    // Keys changed since the last Load or Save; nothing for a removed key.
    std::map<std::string, std::optional<std::string>, std::less<>> m_Changes;
};

}  // namespace tamsel
