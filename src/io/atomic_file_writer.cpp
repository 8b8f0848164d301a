#include "io/atomic_file_writer.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel {

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : ".";
}

bool UnderProc(const std::filesystem::path& path) { return path.native().starts_with("/proc/"); }

// Follows symbolic links from `path` to the file they end at, which need not
// exist yet. Empty when a link leads into /proc (/dev/stdout and the like):
// those name open files, not places a file can be renamed into.
std::filesystem::path FollowLinks(const std::filesystem::path& target, const std::filesystem::path& shown)
{
    std::filesystem::path path = target;
    for (int hop = 0; hop < 40; ++hop) {
        if (UnderProc(path)) return {};
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) throw FileError(FileOperation::Create, shown, error.value());
        path = next.is_absolute() ? next : FolderOf(path) / next;
    }
    throw FileError(FileOperation::Create, shown, ELOOP);
}

bool IsOurTemporaryName(std::string_view name)
{
    const std::string_view prefix = AtomicFileWriter::kTemporaryPrefix;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes temporaries that a killed writer left in `folder`. A live writer
// holds a lock on its temporary, so only abandoned ones can be taken.
void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    const auto now = std::chrono::system_clock::now();
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return;
        const std::filesystem::path& path = entries->path();
        if (!IsOurTemporaryName(path.filename().native())) continue;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat info{};
        if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
            now - std::chrono::system_clock::from_time_t(info.st_mtime) > std::chrono::seconds(AtomicFileWriter::kStaleSeconds) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(descriptor);
    }
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, TemporaryFileWatch* watch)
    : m_Target(std::move(target)), m_Watch(watch)
{
    struct stat existing{};
    const bool exists = ::stat(m_Target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) throw FileError(FileOperation::Create, m_Target, errno);
    if (exists && S_ISDIR(existing.st_mode)) throw FileError(FileOperation::Create, m_Target, EISDIR);
    if (exists && (S_ISFIFO(existing.st_mode) || S_ISCHR(existing.st_mode))) {
        OpenDirectly();
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) throw FileError(FileOperation::Create, m_Target, kNotARegularFile);
    m_Destination = FollowLinks(m_Target, m_Target);
    if (m_Destination.empty()) {
        OpenDirectly();
        return;
    }
    if (exists) {
        // The rename needs only the folder's permission; the user's right to
        // change the file itself is asked here, by the system.
        const int probe = ::open(m_Destination.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) throw FileError(FileOperation::Open, m_Target, errno);
        ::close(probe);
    }

    const std::filesystem::path folder = FolderOf(m_Destination);
    RemoveStaleTemporaries(folder);
    std::string pattern = (folder / (std::string(kTemporaryPrefix) + "XXXXXX")).native();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) throw FileError(FileOperation::Create, m_Target, errno);
    m_TemporaryPath = pattern;
    m_Output.emplace(File(descriptor, m_Target));
    // Marks the temporary as in use, so that no other writer takes it for stale.
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    if (m_Watch) m_Watch->Made(m_TemporaryPath);
    if (exists) {
        // Owner first: changing it clears set-id bits that the mode then restores.
        // Where neither may be set, the file becomes the writer's own.
        if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0 &&
            ::fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        }
        ::fchmod(descriptor, existing.st_mode & 07777);
    } else {
        ::fchmod(descriptor, 0666 & ~CurrentUmask());
    }
}

void AtomicFileWriter::OpenDirectly()
{
    m_Direct = true;
    const int descriptor = ::open(m_Target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        struct stat info{};
        const bool fifo = ::stat(m_Target.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        throw FileError(FileOperation::Open, m_Target, fifo && error == ENXIO ? kFifoWithoutReader : error);
    }
    m_Output.emplace(File(descriptor, m_Target));
    struct stat info{};
    int error = 0;
    if (::fstat(descriptor, &info) != 0) error = errno;
    else if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISREG(info.st_mode)) error = kNotARegularFile;
    else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    // A file behind /dev/stdout was opened, and maybe emptied, by the shell:
    // go on after what is already there, as the shell's own writes would.
    else if (S_ISREG(info.st_mode) && ::lseek(descriptor, 0, SEEK_END) < 0) error = errno;
    if (error != 0) throw FileError(FileOperation::Open, m_Target, error);
}

void AtomicFileWriter::RemoveTemporary() noexcept
{
    m_Output.reset();
    ::unlink(m_TemporaryPath.c_str());
    if (m_Watch) m_Watch->Gone();
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_Output && !m_Direct) RemoveTemporary();
}

void AtomicFileWriter::Commit()
{
    assert(m_Output && "Commit is called once");
    if (m_Direct) {
        m_Output->Close();
        m_Output.reset();
        return;
    }
    try {
        m_Output->Sync();
    } catch (const FileError&) {
        RemoveTemporary();
        throw;
    }
    // Renamed while still open and locked, so that no other writer can take
    // it for an abandoned temporary in between.
    if (::rename(m_TemporaryPath.c_str(), m_Destination.c_str()) != 0) {
        const int error = errno;
        RemoveTemporary();
        throw FileError(FileOperation::Write, m_Target, error);
    }
    if (m_Watch) m_Watch->Gone();
    File written = std::move(*m_Output);
    m_Output.reset();
    written.Close();
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it is not reported.
    const int directory = ::open(FolderOf(m_Destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

}  // namespace tamsel
