#include "settings/settings_store.h"

#include <stdexcept>

namespace tamsel {

namespace {

bool Same(const timespec& a, const timespec& b) noexcept { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool SettingsStore::Stamp::operator==(const Stamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           Same(modified, other.modified) && Same(changed, other.changed);
}

SettingsStore::SettingsStore(std::filesystem::path file) : m_File(std::move(file)) {}

SettingsStore::Stamp SettingsStore::Look() const
{
    struct stat status{};
    if (::stat(m_File.c_str(), &status) != 0) return {};
    return {.exists = true,
            .device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .modified = status.st_mtim,
            .changed = status.st_ctim};
}

UserSettings SettingsStore::Current()
{
    std::lock_guard lock(m_Mutex);
    // Looked at before the read: a change during the read shows next time.
    const Stamp now = Look();
    if (m_ReadStamp != now) {
        m_Settings = UserSettings::Load(m_File);
        m_ReadStamp = now;
    }
    return m_Settings;
}

void SettingsStore::Save(UserSettings& settings)
{
    if (settings.Path() != m_File) throw std::logic_error("settings of another file");
    std::lock_guard lock(m_Mutex);
    settings.Save();
    // Read again next time rather than trusting a look now: another program
    // may have saved between our write and the look.
    m_ReadStamp.reset();
}

}  // namespace tamsel
