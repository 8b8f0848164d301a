/*
 * Covers the audio format helpers and AudioFileWriter. The writer takes interleaved stereo floats,
 * writes them into a temporary file as they come, and replaces the target only on Commit.
 * Destroying it without Commit leaves neither a file nor a temporary. The tests read files back
 * through libsndfile, stream FLAC through a FIFO, check the free-space estimate, and use a
 * file-size limit to make writes fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "io/file.h"
#include "render/audio_file.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

// `frames` counts stereo frames, so the vector holds twice as many samples. Both channels carry
// the same 440 Hz tone at half scale.
std::vector<float> Sine(int frames, int sampleRate)
{
    std::vector<float> interleaved(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        interleaved[2 * i] = interleaved[2 * i + 1] = 0.5F * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / sampleRate));
    return interleaved;
}

// Names only, to spot temporaries left beside the target.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Names are matched in any case and default to 16 bits. Ogg ignores the bit depth, and WAV refuses
// 8 bits. AudioFormatOf looks only at the last extension, also in any case.
TEST(AudioFormatTest, NamesAndExtensions)
{
    EXPECT_EQ(AudioFormatNamed("wav"), AudioFormat::Wav16);
    EXPECT_EQ(AudioFormatNamed("WAV", 24), AudioFormat::Wav24);
    EXPECT_EQ(AudioFormatNamed("wav", 8), std::nullopt);
    EXPECT_EQ(AudioFormatNamed("flac"), AudioFormat::Flac);
    EXPECT_EQ(AudioFormatNamed("flac", 24), AudioFormat::Flac24);
    EXPECT_EQ(AudioFormatNamed("ogg"), AudioFormat::OggVorbis);
    EXPECT_EQ(AudioFormatNamed("ogg", 24), AudioFormat::OggVorbis);
    EXPECT_EQ(WithBits(AudioFormat::Flac24, 16), AudioFormat::Flac);
    EXPECT_FALSE(HasBitDepth(AudioFormat::OggVorbis));
    EXPECT_EQ(AudioFormatNamed("mp3"), std::nullopt);
    EXPECT_EQ(AudioFormatOf("a/b.song.FLAC"), AudioFormat::Flac);
    EXPECT_EQ(AudioFormatOf("noextension"), std::nullopt);
    EXPECT_EQ(AudioExtension(AudioFormat::OggVorbis), ".ogg");
}

TEST(AudioFileWriterTest, EachFormatReadsBackAsWritten)
{
    // mostFrames is passed to the writer as its size hint. sndFileFormat is the major format with
    // its subtype, as libsndfile reports it on reading.
    struct Case {
        AudioFormat format;
        const char* name;
        int sampleRate;
        int sndFileFormat;
        std::int64_t mostFrames = 0;
    };
    // Five hours of 24-bit stereo outgrow what a WAV header can count.
    constexpr std::int64_t kFiveHours = 5 * 3600 * 48000;
    // The long.wav case writes only one second, yet it must come back as RF64: the container
    // follows the size hint, not what was written.
    const Case cases[] = {{AudioFormat::Wav16, "a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                          {AudioFormat::Wav24, "b.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                          {AudioFormat::Flac, "c.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                          {AudioFormat::Flac24, "c24.flac", 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                          {AudioFormat::OggVorbis, "d.ogg", 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          {AudioFormat::Wav24, "long.wav", 48000, SF_FORMAT_RF64 | SF_FORMAT_PCM_24, kFiveHours}};
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        {
            // Two half-second writes make one second, which is why frames must equal the sample
            // rate. The scope closes the writer before the file is read.
            AudioFileWriter writer(path, c.format, c.sampleRate, c.mostFrames);
            writer.Write(Sine(c.sampleRate / 2, c.sampleRate));
            writer.Write(Sine(c.sampleRate / 2, c.sampleRate));
            writer.Commit();
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, c.sndFileFormat);
        EXPECT_EQ(info.samplerate, c.sampleRate);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, c.sampleRate);
        std::vector<float> back(2 * static_cast<std::size_t>(info.frames));
        EXPECT_EQ(sf_readf_float(file, back.data(), info.frames), info.frames);
        sf_close(file);
        // The tolerance covers 16-bit rounding and Vorbis loss.
        EXPECT_NEAR(back[2 * 100], Sine(101, c.sampleRate)[2 * 100], 0.02);
    }
    // One file per case means every temporary was renamed away.
    EXPECT_EQ(FilesIn(folder.Path()).size(), std::size(cases)) << "temporary files left behind";
}

// The audio goes to the disk as it comes, not held until the end.
TEST(AudioFileWriterTest, AudioIsInTheTemporaryBeforeCommit)
{
    test::TempFolder folder;
    // Three seconds of 16-bit stereo come to at least 3*44100*4 = 529,200 bytes, already in the
    // single temporary before Commit.
    AudioFileWriter writer(folder / "song.wav", AudioFormat::Wav16, 44100);
    for (int second = 0; second < 3; ++second) writer.Write(Sine(44100, 44100));
    const auto files = FilesIn(folder.Path());
    ASSERT_EQ(files.size(), 1U);
    EXPECT_GE(std::filesystem::file_size(folder / files[0]), 3U * 44100 * 4);
    writer.Commit();
    EXPECT_GE(std::filesystem::file_size(folder / "song.wav"), 3U * 44100 * 4);
}

// A FIFO cannot be sought in: FLAC and Ogg stream into it, a WAV, whose
// header is finished only at the end, is refused.
TEST(AudioFileWriterTest, IntoAFifoFlacStreamsAndWavIsRefused)
{
    test::TempFolder folder;
    const auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO opened for writing needs a reader, so the non-blocking read end is opened first.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    try {
        AudioFileWriter writer(fifo, AudioFormat::Wav16, 44100);
        ADD_FAILURE() << "a WAV went into a FIFO";
    } catch (const FileError& error) {
        // The WAV writer refuses in its constructor, with ESPIPE as the error number.
        EXPECT_EQ(error.ErrorNumber(), ESPIPE);
    }

    // A writer end of the test's own keeps the reads blocking until the
    // test closes it: then the drain sees the end of the stream.
    const int holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // Clears O_NONBLOCK so the drain thread's reads wait for data.
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        ssize_t got = 0;
        // A read of 0 is the end of the stream, which comes only once every writer has closed. An
        // interrupted read is retried, and any other error ends the drain.
        while ((got = ::read(reader, buffer, sizeof buffer)) != 0) {
            if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
            else if (errno != EINTR) return;
        }
    });
    try {
        AudioFileWriter writer(fifo, AudioFormat::Flac, 44100);
        // Four seconds of FLAC go into the FIFO, 176,400 frames in all.
        for (int i = 0; i < 4; ++i) writer.Write(Sine(44100, 44100));
        writer.Commit();
    } catch (const FileError& error) {
        ADD_FAILURE() << error.what();
    }
    ::close(holder);
    drain.join();
    ::close(reader);

    // The stream is saved to a regular file so libsndfile can open it. Its frames are counted by
    // reading to the end, not taken from the header.
    const auto copy = folder / "received.flac";
    std::ofstream(copy, std::ios::binary) << received;
    SF_INFO info{};
    SNDFILE* file = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> back(2 * 4096);
    sf_count_t frames = 0;
    for (sf_count_t got = 0; (got = sf_readf_float(file, back.data(), 4096)) > 0;) frames += got;
    sf_close(file);
    EXPECT_EQ(frames, 4 * 44100);
}

TEST(AudioRoomTest, WavIsCheckedAgainstTheFreeSpaceFlacAndOggAreNot)
{
    test::TempFolder folder;
    const auto target = folder / "song.wav";
    // A million 24-bit stereo frames take 6,000,000 bytes, so any header overhead must stay under
    // a million bytes for the quotient to be 6.
    EXPECT_EQ(LargestAudioFileSize(AudioFormat::Wav24, 1000000).value_or(0) / 1000000, 6U) << "three bytes a sample, two channels";
    EXPECT_EQ(CheckRoomForAudio(target, AudioFormat::Wav16, 44100), std::nullopt);
    // Two hundred years of audio fit on no disk.
    const std::int64_t centuries = std::int64_t{200} * 365 * 24 * 3600 * 48000;
    const auto shortfall = CheckRoomForAudio(target, AudioFormat::Wav16, centuries);
    ASSERT_TRUE(shortfall.has_value());
    EXPECT_EQ(shortfall->needed, LargestAudioFileSize(AudioFormat::Wav16, centuries));
    EXPECT_LT(shortfall->available, shortfall->needed);
    // Compressed formats are never checked against the free space.
    EXPECT_EQ(CheckRoomForAudio(folder / "song.flac", AudioFormat::Flac, centuries), std::nullopt);
    EXPECT_EQ(CheckRoomForAudio(folder / "song.ogg", AudioFormat::OggVorbis, centuries), std::nullopt);
}

TEST(AudioFileWriterTest, WithoutCommitNothingIsLeftAndAnOldFileStays)
{
    test::TempFolder folder;
    const auto path = folder / "song.wav";
    // The target exists beforehand, holding "old".
    std::ofstream(path) << "old";
    {
        AudioFileWriter writer(path, AudioFormat::Wav16, 44100);
        writer.Write(Sine(4410, 44100));
    }
    // The writer is destroyed without Commit: its temporary is gone and the old target is
    // untouched.
    EXPECT_THAT(FilesIn(folder.Path()), ::testing::ElementsAre("song.wav"));
    EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST(AudioFileWriterTest, UnwritableFolderFailsWithTheTargetsName)
{
    test::TempFolder folder;
    const auto path = folder / "missing" / "song.wav";
    try {
        // The parent folder does not exist, so the constructor throws, and its message names the
        // target.
        AudioFileWriter writer(path, AudioFormat::Wav16, 44100);
        ADD_FAILURE() << "opened";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(path.string()));
    }
}

TEST(AudioFileWriterTest, FullDiskLeavesNoFile)
{
    // A file-size limit stands in for a full disk: writes past it fail.
    test::TempFolder folder;
    const auto path = folder / "song.wav";
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 64 KiB is far below the ten seconds, about 1.76 MB, that the loop writes.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        AudioFileWriter writer(path, AudioFormat::Wav16, 44100);
        for (int i = 0; i < 10; ++i) writer.Write(Sine(44100, 44100));
        writer.Commit();
    } catch (const FileError& error) {
        failed = true;
        EXPECT_THAT(error.what(), ::testing::HasSubstr(path.string()));
    }
    // Limit and handler are restored before the checks, even when the expected failure did not
    // come.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    // Neither the target nor its temporary is left.
    EXPECT_THAT(FilesIn(folder.Path()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tamsel
