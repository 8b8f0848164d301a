/*
 * Tests AtomicFileWriter, which is written through its Temporary() and, on Commit, takes the place
 * of the path it was given. Each test works in m_Folder from TempFolderTest. It checks the
 * contents, the folder's entries, the mode and owner, or the FileError raised. The helpers below
 * keep the order a caller needs: write through a closed archive, then Commit. A writer destroyed
 * without Commit leaves the target as it was. Cases that change the process's limits or privileges
 * run through InChild, so the test process keeps its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "io/archive.h"
#include "io/atomic_file_writer.h"
#include "io/file.h"
#include "support/in_child.h"
#include "temp_folder.h"

namespace tamsel {
namespace {

using test::InChild;

using ::testing::ElementsAre;
using AtomicFileWriterTest = test::TempFolderTest;

// The archive is closed here, so its bytes have reached the temporary before any Commit the caller
// makes.
void WriteThrough(AtomicFileWriter& writer, const std::string& text)
{
    CArchive archive(writer.Temporary(), CArchive::Mode::Store);
    archive.Write(text.data(), text.size());
    archive.Close();
}

// The full sequence: open the writer, write, Commit. The destructor runs only after the Commit.
void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    AtomicFileWriter writer(path);
    WriteThrough(writer, text);
    writer.Commit();
}

// lstat, not stat, so a link or special file is reported as itself, not as what it leads to. A
// failure is recorded, and the zeroed struct is still returned.
struct stat StatOf(const std::filesystem::path& path)
{
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The 10000 bytes go only to the temporary. Leaving the scope without Commit must leave "old" and
// a single entry.
TEST_F(AtomicFileWriterTest, WithoutCommitTheOldFileStaysAndNoTemporaryIsLeft)
{
    const auto path = m_Folder / "song.mid";
    std::ofstream(path) << "old";
    {
        AtomicFileWriter writer(path);
        WriteThrough(writer, std::string(10000, 'n'));
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_THAT(Entries(), ElementsAre("song.mid"));
}

TEST_F(AtomicFileWriterTest, AnExceptionBeforeCommitLeavesTheOldFile)
{
    const auto path = m_Folder / "song.mid";
    std::ofstream(path) << "old";
    try {
        AtomicFileWriter writer(path);
        WriteThrough(writer, "half");
        // The throw unwinds the writer before any Commit, as a failing conversion would.
        throw std::runtime_error("writing failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_THAT(Entries(), ElementsAre("song.mid"));
}

TEST_F(AtomicFileWriterTest, CommitReplacesTheFileAndKeepsItsPermissions)
{
    const auto path = m_Folder / "song.mid";
    // The old text is longer than "new". Reading back exactly "new" shows the file was replaced,
    // not overwritten in place with old bytes left at its end.
    std::ofstream(path) << "old contents that are longer";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
        AtomicFileWriter writer(path);
        WriteThrough(writer, "new");
        writer.Commit();
    }
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_THAT(Entries(), ElementsAre("song.mid"));
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared; the file-type bits would never equal 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileWriterTest, CommitCreatesANewFile)
{
    const auto path = m_Folder / "new.mid";
    {
        AtomicFileWriter writer(path);
        WriteThrough(writer, "fresh");
        writer.Commit();
    }
    EXPECT_EQ(ReadWholeFile(path), "fresh");
    EXPECT_THAT(Entries(), ElementsAre("new.mid"));
}

TEST_F(AtomicFileWriterTest, FailuresRaiseFileErrorAndLeaveNothingBehind)
{
    // A missing parent folder fails in the constructor, before any temporary is written.
    EXPECT_THROW(AtomicFileWriter(m_Folder / "no-such-folder" / "out.mid"), FileError);

    // The target is a folder: refused before anything is written.
    const auto folder = m_Folder / "taken";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inside") << "x";
    // Braces, not parentheses: AtomicFileWriter(folder); would declare a variable named folder
    // instead of building a writer from the path.
    EXPECT_THROW(AtomicFileWriter{folder}, FileError);
    // Only "taken" remains, with its file untouched, so no temporary was made beside it or inside
    // it.
    EXPECT_THAT(Entries(), ElementsAre("taken"));
    EXPECT_EQ(ReadWholeFile(folder / "inside"), "x");
}

// The file the user named is what was replaced: a link stays a link, and the
// file it leads to is replaced in its own folder, also when it does not exist yet.
TEST_F(AtomicFileWriterTest, SymbolicLinksAreFollowedAndStayLinks)
{
    std::filesystem::create_directories(m_Folder / "songs");
    std::filesystem::create_directories(m_Folder / "store");
    std::ofstream(m_Folder / "store" / "real.mid") << "old";
    std::filesystem::create_symlink("../store/real.mid", m_Folder / "songs" / "link.mid");
    // A link to a link, so more than one step must be followed to reach store/real.mid.
    std::filesystem::create_symlink("link.mid", m_Folder / "songs" / "chain.mid");
    // An absolute link to a file that does not exist yet. The write must create store/later.mid
    // and keep the link.
    std::filesystem::create_symlink(m_Folder / "store" / "later.mid", m_Folder / "songs" / "dangling.mid");

    WriteFile(m_Folder / "songs" / "chain.mid", "new");
    WriteFile(m_Folder / "songs" / "dangling.mid", "created");

    for (const char* link : {"link.mid", "chain.mid", "dangling.mid"})
        EXPECT_TRUE(std::filesystem::is_symlink(m_Folder / "songs" / link)) << link;
    EXPECT_EQ(ReadWholeFile(m_Folder / "store" / "real.mid"), "new");
    EXPECT_EQ(ReadWholeFile(m_Folder / "store" / "later.mid"), "created");
    // Just real.mid and later.mid, so no temporary was left in store, where the files live.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder / "store"), {}), 2) << "no temporary left";
}

// Nothing can replace a FIFO or a device: they are written into. What
// cannot take a song is refused with the target left as it was.
TEST_F(AtomicFileWriterTest, TargetsThatAreNoRegularFileAreWrittenIntoOrRefused)
{
    const auto fifo = m_Folder / "pipe.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The reading end, open before the write; the few bytes fit the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The bytes must go into the FIFO itself. Putting a regular file in its place would leave the
    // reader with nothing.
    WriteFile(fifo, "through the pipe");
    std::string received(64, '\0');
    const ssize_t got = ::read(reader, received.data(), received.size());
    // A failed read gives -1, which becomes an empty string so the comparison fails.
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(reader);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));

    // A copy of /dev/null, where we may make one.
    const auto device = m_Folder / "null";
    // Making a device node usually needs privilege; where it fails, this part is skipped.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        WriteFile(device, "gone");
        // Still a character device after the write, so it was written into, not replaced by a
        // regular file.
        EXPECT_TRUE(S_ISCHR(StatOf(device).st_mode));
    }

    const auto folder = m_Folder / "folder.mid";
    std::filesystem::create_directory(folder);
    const auto socket = m_Folder / "socket.mid";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts the path to the size of sun_path and always ends it with a null.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // bind alone creates the socket file in the folder; nothing listens on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::filesystem::path path;
        int errorNumber;
    };
    // The FIFO now has no reader: waiting for one would hang.
    for (const Case& c : {Case{fifo, kFifoWithoutReader}, Case{folder, EISDIR}, Case{socket, kNotARegularFile}}) {
        try {
            WriteFile(c.path, "new");
            ADD_FAILURE() << "wrote " << c.path;
        } catch (const FileError& error) {
            // Each refusal must carry the expected errno and the path the caller gave, not a
            // resolved or temporary one.
            EXPECT_EQ(error.ErrorNumber(), c.errorNumber) << c.path;
            EXPECT_EQ(error.Path(), c.path);
        }
    }
    // After the refusals, the folder and the socket are still what they were.
    EXPECT_TRUE(S_ISDIR(StatOf(folder).st_mode));
    EXPECT_TRUE(S_ISSOCK(StatOf(socket).st_mode));
    ::close(listener);
}

TEST_F(AtomicFileWriterTest, ReplacementKeepsModeOwnerAndGroup)
{
    const auto path = m_Folder / "song.mid";
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    // Only root may give the file to another user, so owner and group are checked only then, with
    // ids other than root's own.
    const bool root = ::getuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    WriteFile(path, "new");
    const struct stat info = StatOf(path);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

// The rename needs only the folder's permission, but a file its user may
// not write is not replaced behind his back.
TEST_F(AtomicFileWriterTest, AFileTheUserMayNotWriteIsNotReplaced)
{
    // The folder is opened to everyone, so a refusal can come only from the file's own 0444 mode.
    ASSERT_EQ(::chmod(m_Folder.c_str(), 0777), 0);
    const auto path = m_Folder / "song.mid";
    std::ofstream(path) << "old";
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const int status = InChild(
        [&] {
            try {
                WriteFile(path, "new");
            } catch (const FileError& error) {
                // The child exits with 0 only for a refusal at Open with EACCES, 1 for another
                // FileError, and 2 when the write went through.
                return error.Operation() == FileOperation::Open && error.ErrorNumber() == EACCES ? 0 : 1;
            }
            return 2;
        },
        true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_THAT(Entries(), ElementsAre("song.mid"));
}

TEST_F(AtomicFileWriterTest, NamesAsLongAsTheFileSystemAllowsAreWritten)
{
    // Name lengths including ".mid". 255 bytes is the longest name common Linux file systems take,
    // so a temporary named by adding to the target's name would not fit.
    for (const std::size_t length : {250u, 255u}) {
        const auto path = m_Folder / (std::string(length - 4, 'n') + ".mid");
        WriteFile(path, "long");
        EXPECT_EQ(ReadWholeFile(path), "long");
        std::filesystem::remove(path);
    }
    EXPECT_THAT(Entries(), ElementsAre());
}

// A killed writer leaves its temporary behind; the next write into the
// folder removes it once it is old enough and nobody holds it.
TEST_F(AtomicFileWriterTest, TemporariesOfKilledWritersAreRemovedByTheNextWrite)
{
    // Sets both the access time and the modification time ageSeconds into the past; the result of
    // utimensat is not checked.
    const auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(m_Folder / name) << "partial";
        const timespec times[2]{{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, (m_Folder / name).c_str(), times, 0);
    };
    // Of these five, only this one is gone afterwards. young1 is too new, held01 is locked, and
    // the last two do not have the shape of a writer's own temporary name.
    make(".tamsel-Ab3xYz", 120);
    make(".tamsel-young1", 5);
    make(".tamsel-held01", 120);
    make(".tamsel-other.mid", 120);
    make(".song.mid.Ab3xYz", 120);
    const int held = ::open((m_Folder / ".tamsel-held01").c_str(), O_RDONLY | O_CLOEXEC);
    // The exclusive flock stands for a writer still at work. LOCK_NB fails the test at once
    // instead of waiting.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    WriteFile(m_Folder / "song.mid", "new");
    ::close(held);
    EXPECT_THAT(Entries(), ElementsAre(".song.mid.Ab3xYz", ".tamsel-held01", ".tamsel-other.mid", ".tamsel-young1", "song.mid"));
}

// The user knows the file he named, not our hidden temporary.
TEST_F(AtomicFileWriterTest, AWriteErrorNamesTheTargetNotTheTemporary)
{
    const auto path = m_Folder / "song.mid";
    const int status = InChild(
        [&] {
            // The file-size limit makes writing fail part-way, as a full disk would.
            ::signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes are allowed against the 100000 written, so the write fails part-way.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                WriteFile(path, std::string(100000, 'x'));
            } catch (const FileError& error) {
                // Both the recorded path and the message must name song.mid, and the message must
                // not contain the temporary's ".tamsel-" prefix.
                const bool namesTarget = error.Path() == path && std::string(error.what()).find(".tamsel-") == std::string::npos &&
                                         std::string(error.what()).find(path.string()) != std::string::npos;
                return namesTarget ? 0 : 1;
            }
            return 2;
        },
        false);
    EXPECT_EQ(status, 0);
    // The folder is empty: the failed write left no temporary and made no song.mid.
    EXPECT_THAT(Entries(), ElementsAre());
}

}  // namespace
}  // namespace tamsel
