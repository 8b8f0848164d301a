#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include <sys/stat.h>

#include "settings/user_settings.h"

namespace tamsel {

// The user's settings as one program holds them: read once, and again only
// when the file has changed since (another window or tamsel-cli saved it).
// Made once at start and handed to whoever needs a setting; safe to use from
// several threads.
class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file = UserSettings::DefaultPath());

    // The settings now, to read or to change and hand to Save.
    [[nodiscard]] UserSettings Current();
    // Saves the keys `settings` changed (see UserSettings::Save); the next
    // Current reads the file again. Throws FileError.
    void Save(UserSettings& settings);

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_File; }

private:
    // What tells one version of the file from another without reading it.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const noexcept;
    };
    [[nodiscard]] Stamp Look() const;

    const std::filesystem::path m_File;
    std::mutex m_Mutex;
    std::optional<Stamp> m_ReadStamp;
    UserSettings m_Settings;
};

}  // namespace tamsel
