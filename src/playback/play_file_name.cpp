#include "playback/play_file_name.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>


namespace tamsel {

namespace {
constexpr const char* kSuffix = "_tamsel";
constexpr const char* kExtension = ".tmp";

// `base` + `tail` as one file name, `base` shortened so that the whole
// fits the file system's limit; never cut inside a UTF-8 character.
std::string FittedName(std::string base, const std::string& tail)
{
    constexpr std::size_t limit = NAME_MAX;
    if (base.size() + tail.size() <= limit) return base + tail;
    std::size_t keep = limit > tail.size() ? limit - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base.resize(keep);
    return base + tail;
}
}  // namespace

std::filesystem::path PlayFileFor(const std::filesystem::path& song)
{
    // Work on the native byte string: filename() and stem() treat a name
    // such as ".pmr" as having no extension, but the rule cuts at any dot.
    std::string name = song.filename().native();
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return song.parent_path() / FittedName(std::move(name), std::string(kSuffix) + kExtension);
}

std::filesystem::path FallbackPlayFile(const std::filesystem::path& playFile, const std::filesystem::path& folder,
                                       long processId, int attempt)
{
    std::string name = playFile.filename().native();
    const std::string extension = kExtension;
    if (name.ends_with(extension)) name.erase(name.size() - extension.size());
    // Shortened in the song's part, so that the name still says whose it is.
    std::string tail = "-" + std::to_string(processId) + (attempt > 0 ? "-" + std::to_string(attempt) : "") + extension;
    if (name.ends_with(kSuffix)) {
        name.erase(name.size() - std::string_view(kSuffix).size());
        tail = kSuffix + tail;
    }
    return folder / FittedName(std::move(name), tail);
}

std::filesystem::path PlayFileFallbackFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') return runtime;
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporary;
}

}  // namespace tamsel
