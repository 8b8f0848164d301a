/*
 * Wraps POSIX file descriptors: each File owns one descriptor and the path named in its errors.
 * Every failure becomes a FileError, whose message FileErrorLine builds from the operation, the
 * path and an errno value or one of the program's own codes. The opening functions go through
 * OpenRegularLocked. It opens without blocking, refuses anything but a regular file, then takes a
 * flock without waiting, shared for reading and exclusive for writing. Read and Write loop until
 * the whole size is done or the file ends, retrying on EINTR.
 */
#include "io/file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel {

namespace {

const char* OperationText(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return "cannot open";
    case FileOperation::Create: return "cannot create";
    case FileOperation::Read: return "cannot read";
    case FileOperation::Write: return "cannot write";
    case FileOperation::Check: return "cannot check";
    case FileOperation::Delete: return "cannot delete";
    case FileOperation::Seek: return "cannot seek";
    case FileOperation::Close: return "cannot close";
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer.
    return "cannot use";
}

// The descriptor must be a regular file; EISDIR for a folder says more than
// our own reason does.
void RequireRegularFile(int descriptor, FileOperation operation, const std::filesystem::path& path)
{
    struct stat info{};
    int error = 0;
    if (::fstat(descriptor, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!S_ISREG(info.st_mode)) error = kNotARegularFile;
    // The descriptor is closed before the throw, so callers close it only when this returns.
    if (error == 0) return;
    ::close(descriptor);
    throw FileError(operation, path, error);
}

// Opens without blocking (a FIFO would wait for its other end), makes sure
// it is a regular file, then takes the lock without waiting either.
int OpenRegularLocked(const std::filesystem::path& path, int flags, int lock, FileOperation operation)
{
    const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    // ENXIO is what a non-blocking open of a FIFO for writing gives when no program reads it; it
    // is reported as not a regular file.
    if (descriptor < 0) throw FileError(operation, path, errno == ENXIO ? kNotARegularFile : errno);
    RequireRegularFile(descriptor, operation, path);
    // O_NONBLOCK is cleared again, so later reads and writes block as usual. LOCK_NB makes a file
    // locked by another holder fail at once instead of waiting.
    if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ::flock(descriptor, lock | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw FileError(operation, path, error);
    }
    return descriptor;
}

}  // namespace

std::string FileErrorReason(int errorNumber)
{
    // The program's own codes are checked first, and any other number goes to strerror.
    if (errorNumber == kNotARegularFile) return "not a regular file";
    if (errorNumber == kFifoWithoutReader) return "no program reads from this FIFO";
    return std::strerror(errorNumber);
}

std::string FileErrorLine(FileOperation operation, std::string_view shownPath, int errorNumber)
{
    // For example, Open, "a.mid" and ENOENT give "cannot open a.mid: No such file or directory".
    return std::string(OperationText(operation)) + " " + std::string(shownPath) + ": " + FileErrorReason(errorNumber);
}

// The base class is built first, so the message still reads `path` before it is moved into m_Path.
FileError::FileError(FileOperation operation, std::filesystem::path path, int errorNumber)
    : std::runtime_error(FileErrorLine(operation, path.native(), errorNumber)),
      m_Operation(operation),
      m_Path(std::move(path)),
      m_ErrorNumber(errorNumber)
{
}

File File::OpenForReading(const std::filesystem::path& path)
{
    // Asked first so that a device is not even opened.
    struct stat info{};
    // A failing stat is no error here; the open after it reports why the path cannot be used.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw FileError(FileOperation::Open, path, S_ISDIR(info.st_mode) ? EISDIR : kNotARegularFile);
    return File(OpenRegularLocked(path, O_RDONLY, LOCK_SH, FileOperation::Open), path);
}

File File::CreateForWriting(const std::filesystem::path& path)
{
    // Truncate only once the lock is held, so a file in use is never emptied.
    File file(OpenRegularLocked(path, O_WRONLY | O_CREAT, LOCK_EX, FileOperation::Create), path);
    // When ftruncate throws, the File destructor closes the descriptor.
    if (::ftruncate(file.m_Descriptor, 0) != 0) throw FileError(FileOperation::Create, path, errno);
    return file;
}

File File::CreateNew(const std::filesystem::path& path)
{
    // O_EXCL with O_CREAT fails when the name is taken, and O_NOFOLLOW refuses a symbolic link, so
    // only a file made by this call is returned.
    return File(OpenRegularLocked(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, LOCK_EX, FileOperation::Create), path);
}

std::pair<std::uint64_t, std::uint64_t> File::Identity() const
{
    struct stat info{};
    if (::fstat(m_Descriptor, &info) != 0) throw FileError(FileOperation::Check, m_Path, errno);
    // Device and inode together tell whether two open files are the same file.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

File::File(int descriptor, std::filesystem::path path) noexcept
    : m_Descriptor(descriptor), m_Path(std::move(path))
{
}

File::File(File&& other) noexcept
    : m_Descriptor(std::exchange(other.m_Descriptor, -1)), m_Path(std::move(other.m_Path))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken over. The moved-from
        // File is left at -1, so its destructor closes nothing.
        if (m_Descriptor >= 0) ::close(m_Descriptor);
        m_Descriptor = std::exchange(other.m_Descriptor, -1);
        m_Path = std::move(other.m_Path);
    }
    return *this;
}

File::~File()
{
    if (m_Descriptor >= 0) ::close(m_Descriptor);
}

std::size_t File::Read(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_Descriptor, bytes + done, size - done);
        if (got < 0) {
            // A read cut short by a signal is retried, not reported.
            if (errno == EINTR) continue;
            throw FileError(FileOperation::Read, m_Path, errno);
        }
        // Zero bytes means end of file, so a result shorter than `size` marks the end.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void File::Write(const void* buffer, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // write may take only part of the buffer, as a pipe can; the loop goes on from where it
        // stopped.
        const ssize_t put = ::write(m_Descriptor, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw FileError(FileOperation::Write, m_Path, errno);
        }
        done += static_cast<std::size_t>(put);
    }
}

std::uint64_t File::Length() const
{
    struct stat info{};
    if (::fstat(m_Descriptor, &info) != 0) throw FileError(FileOperation::Check, m_Path, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

void File::SeekToBegin()
{
    if (::lseek(m_Descriptor, 0, SEEK_SET) < 0) throw FileError(FileOperation::Seek, m_Path, errno);
}

void File::Sync()
{
    if (::fsync(m_Descriptor) != 0) throw FileError(FileOperation::Write, m_Path, errno);
}

void File::Close()
{
    if (m_Descriptor < 0) return;
    // The descriptor is given up before close, so the destructor never closes it a second time,
    // even when this close fails.
    const int descriptor = std::exchange(m_Descriptor, -1);
    if (::close(descriptor) != 0) throw FileError(FileOperation::Close, m_Path, errno);
}

std::string ReadToEnd(File& file)
{
    std::string contents;
    // Length only sizes the reservation. The loop reads until a short chunk, so a file that grows
    // meanwhile is still read whole.
    contents.reserve(static_cast<std::size_t>(file.Length()));
    char chunk[65536];
    for (;;) {
        const std::size_t got = file.Read(chunk, sizeof chunk);
        contents.append(chunk, got);
        // A full chunk means more may follow; a file of exactly 65536 bytes takes a second read,
        // which returns 0.
        if (got < sizeof chunk) break;
    }
    return contents;
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    // Opened with a shared lock, which is released when `file` is destroyed and its descriptor
    // closed.
    File file = File::OpenForReading(path);
    return ReadToEnd(file);
}

}  // namespace tamsel
