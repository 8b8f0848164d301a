#pragma once

#include <filesystem>
#include <optional>

#include "io/file.h"

namespace tamsel {

// Hears when a writer's temporary file appears and when it is gone again
// (renamed into place or removed), so that a program ended by a signal can
// remove it on its way out.
class TemporaryFileWatch {
public:
    virtual ~TemporaryFileWatch() = default;
    virtual void Made(const std::filesystem::path& temporary) = 0;
    virtual void Gone() = 0;
};

// Writes a file so that readers see either the old file or the whole new
// one: the bytes go to a temporary file beside the target, which Commit
// flushes and renames over it. Without Commit the temporary file is removed
// and the target is untouched.
//
// A symbolic link is followed, and the file it leads to is replaced in its
// own folder. A FIFO or character device (a pipe read by another program,
// /dev/stdout, /dev/null) is written into directly, as nothing can replace
// it; a folder, socket or block device is refused. An existing target the
// user may not write is refused too, although its folder would allow the
// rename. The replacement keeps the old file's mode, and its owner and group
// where the process may set them. Errors name the target as given.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target, TemporaryFileWatch* watch = nullptr);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // The file to write into: the temporary, or the target itself when it
    // is written directly.
    [[nodiscard]] File& Temporary() noexcept { return *m_Output; }
    void Commit();

    // Temporaries are named ".tamsel-" and six letters or digits: short
    // enough for any target name to have room, and recognisable as ours.
    static constexpr const char* kTemporaryPrefix = ".tamsel-";
    // A temporary of ours that is older than this and that no writer holds
    // was left by a program that was killed; the next write into its folder
    // removes it.
    static constexpr int kStaleSeconds = 60;

private:
    void OpenDirectly();
    void RemoveTemporary() noexcept;

    std::filesystem::path m_Target;       // as the caller named it
    std::filesystem::path m_Destination;  // the file replaced, links followed
    std::filesystem::path m_TemporaryPath;
    TemporaryFileWatch* m_Watch = nullptr;
    std::optional<File> m_Output;
    bool m_Direct = false;
};

}  // namespace tamsel
