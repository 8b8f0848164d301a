/*
 * Checks File and ReadWholeFile against the real filesystem inside the fixture's temporary folder
 * m_Folder. Every failure must throw FileError carrying the path, a nonzero error number and a
 * message that names the path. Readers may share a file while any reader or another program's
 * shared flock lock refuses a writer, and an open writer refuses everyone. Only regular files
 * open, creating for writing truncates, and a large binary file reads back whole.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fstream>
#include <functional>
#include <string>

#include "io/file.h"
#include "temp_folder.h"

namespace tamsel {
namespace {

using FileTest = test::TempFolderTest;

TEST_F(FileTest, FailuresRaiseFileErrorNamingThePath)
{
    const auto missing = m_Folder / "missing.mid";
    // The parent folder does not exist, so creating here fails just as opening the missing file
    // does.
    const auto inMissingFolder = m_Folder / "no-such-folder" / "out.mid";
    const std::vector<std::pair<std::filesystem::path, std::function<void()>>> cases{
        {missing, [&] { File::OpenForReading(missing); }},
        {missing, [&] { (void)ReadWholeFile(missing); }},
        {inMissingFolder, [&] { File::CreateForWriting(inMissingFolder); }},
        {m_Folder, [&] { File::OpenForReading(m_Folder); }},
        {m_Folder, [&] { File::CreateForWriting(m_Folder); }},
    };
    for (const auto& [path, action] : cases) {
        try {
            action();
            // ADD_FAILURE rather than FAIL, so one silent case does not stop the loop before the
            // later cases run.
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(error.Path(), path);
            EXPECT_NE(error.ErrorNumber(), 0);
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

// Readers share a file; a writer that rewrites it in place excludes
// everyone else, so a file in use is neither emptied nor read half-written.
TEST_F(FileTest, ReadersShareAFileAndOnlyAWriterExcludesOthers)
{
    const auto path = m_Folder / "song.mid";
    std::ofstream(path) << "old contents";
    {
        File reader = File::OpenForReading(path);
        // Another program's shared lock, as `flock -s` takes it.
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // LOCK_NB makes a conflicting lock fail at once instead of hanging; success while reader
        // is open shows a reader's hold is shared.
        ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
        EXPECT_EQ(ReadWholeFile(path), "old contents");
        // The refused create must not have truncated the file, which the check after this block
        // confirms.
        EXPECT_THROW(File::CreateForWriting(path), FileError);
        ::close(other);
    }
    EXPECT_EQ(ReadWholeFile(path), "old contents");
    File writer = File::CreateForWriting(path);
    // While writer lives, both a reader and a second writer are refused.
    EXPECT_THROW(File::OpenForReading(path), FileError);
    EXPECT_THROW(File::CreateForWriting(path), FileError);
}

// A FIFO would block open() until its other end appears, and a device is no
// song; each is refused at once.
TEST_F(FileTest, OnlyRegularFilesAreOpened)
{
    const auto fifo = m_Folder / "pipe.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Both ends held here, so that an open that does not refuse cannot hang the test.
    const int bothEnds = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(bothEnds, 0);
    const auto socket = m_Folder / "socket.mid";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // Binding creates the socket's entry at that path, so the open below finds a socket rather
    // than a missing file.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::filesystem::path path;
        std::function<void(const std::filesystem::path&)> open;
        int errorNumber;
    };
    const auto read = [](const std::filesystem::path& path) { File::OpenForReading(path); };
    const auto write = [](const std::filesystem::path& path) { File::CreateForWriting(path); };
    // A directory opened for reading reports EISDIR, unlike the other kinds, which share
    // kNotARegularFile; the directory cases for writing are in the first test.
    for (const Case& c : {Case{fifo, read, kNotARegularFile}, Case{fifo, write, kNotARegularFile},
                          Case{socket, read, kNotARegularFile}, Case{socket, write, kNotARegularFile},
                          Case{"/dev/null", read, kNotARegularFile}, Case{m_Folder, read, EISDIR}}) {
        try {
            c.open(c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const FileError& error) {
            EXPECT_EQ(error.ErrorNumber(), c.errorNumber) << c.path;
            EXPECT_EQ(error.Path(), c.path);
        }
    }
    // Built directly, so the message format itself is checked: the path followed by the text for
    // kNotARegularFile.
    EXPECT_THAT(std::string(FileError(FileOperation::Open, fifo, kNotARegularFile).what()),
                ::testing::EndsWith("pipe.mid: not a regular file"));
    ::close(listener);
    ::close(bothEnds);
}

TEST_F(FileTest, CreateForWritingEmptiesAnExistingFile)
{
    const auto path = m_Folder / "song.mid";
    // The old contents are longer than the new, so any leftover tail would show if the file were
    // not truncated.
    std::ofstream(path) << "a much longer old contents";
    {
        File file = File::CreateForWriting(path);
        file.Write("new", 3);
        // Closed before reading back, so the written bytes are in the file when ReadWholeFile
        // looks.
        file.Close();
    }
    EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST_F(FileTest, ReadsLargeFilesWhole)
{
    const auto path = m_Folder / "large.bin";
    std::string contents(200000, '\0');
    // Multiplying by 7 and truncating to char walks through every byte value, zeros included; for
    // example i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
    std::ofstream(path, std::ios::binary) << contents;
    // EXPECT_TRUE on == keeps a mismatch from printing both 200000-byte strings.
    EXPECT_TRUE(ReadWholeFile(path) == contents);
    File file = File::OpenForReading(path);
    EXPECT_EQ(file.Length(), contents.size());
}

}  // namespace
}  // namespace tamsel
