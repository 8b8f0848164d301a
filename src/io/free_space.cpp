/*
 * An existing target must be a regular file, since stat follows links. When stat fails, for
 * example because the file does not exist yet, the folder it would go into is asked instead.
 */
#include "io/free_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tamsel {

std::optional<std::uint64_t> FreeSpaceFor(const std::filesystem::path& target)
{
    struct stat info{};
    std::filesystem::path probe = target;
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return std::nullopt;
    } else {
        // A bare name such as "song.mid" is asked about the current folder.
        probe = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    }
    struct statvfs space{};
    if (::statvfs(probe.c_str(), &space) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

}  // namespace tamsel
