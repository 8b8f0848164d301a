#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tamsel {

// What a failed file operation was doing.
enum class FileOperation { Open, Create, Read, Write, Check, Delete, Seek, Close };

// Reasons of our own beside the system's errno values, which are all positive.
inline constexpr int kNotARegularFile = -1;    // a device, FIFO or socket where a file is needed
inline constexpr int kFifoWithoutReader = -2;  // a FIFO to write into that no program reads

// The reason as English text: the system's for an errno value, or ours.
[[nodiscard]] std::string FileErrorReason(int errorNumber);

// The English line "cannot open PATH: REASON", the path as the caller shows it.
[[nodiscard]] std::string FileErrorLine(FileOperation operation, std::string_view shownPath, int errorNumber);

// A failed file operation: what was done, on which path, and the reason,
// kept apart so that each front end words them in its own language. what()
// is the English line "cannot open PATH: REASON".
class FileError : public std::runtime_error {
public:
    FileError(FileOperation operation, std::filesystem::path path, int errorNumber);
    [[nodiscard]] FileOperation Operation() const noexcept { return m_Operation; }
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_Path; }
    [[nodiscard]] int ErrorNumber() const noexcept { return m_ErrorNumber; }

private:
    FileOperation m_Operation;
    std::filesystem::path m_Path;
    int m_ErrorNumber;
};

// An open file, owned; closed on destruction. Only regular files are
// opened, so that a FIFO or a device never blocks or surprises a caller.
// Readers take a shared advisory lock and writers an exclusive one: any
// number of our programs read a file at once, but a file being rewritten in
// place is neither read half-way nor emptied under a reader.
class File {
public:
    static File OpenForReading(const std::filesystem::path& path);
    // Creates the file, or empties an existing one.
    static File CreateForWriting(const std::filesystem::path& path);
    // Creates a file that does not exist yet; EEXIST when anything has the
    // name already (a symbolic link included), which is then left alone.
    static File CreateNew(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to `size` bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t size);
    void Write(const void* buffer, std::size_t size);
    [[nodiscard]] std::uint64_t Length() const;
    void SeekToBegin();
    // Flushes the file's data to the device.
    void Sync();
    void Close();
    [[nodiscard]] bool IsOpen() const noexcept { return m_Descriptor >= 0; }
    [[nodiscard]] int Descriptor() const noexcept { return m_Descriptor; }
    // The path errors name: the one the caller gave, which for a file
    // written through a temporary is the target, not the temporary.
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_Path; }
    // The device and inode number: which file this is, whatever its name becomes.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> Identity() const;

private:
    File(int descriptor, std::filesystem::path path) noexcept;
    friend class AtomicFileWriter;

    int m_Descriptor = -1;
    std::filesystem::path m_Path;
};

// Reads an open file from where it stands to its end.
[[nodiscard]] std::string ReadToEnd(File& file);
// Reads a whole file into memory.
[[nodiscard]] std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace tamsel
