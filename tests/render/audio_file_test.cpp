#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>

#include "io/file.h"
#include "render/audio_file.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

std::vector<float> Sine(int frames, int sampleRate)
{
    std::vector<float> interleaved(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        interleaved[2 * i] = interleaved[2 * i + 1] = 0.5F * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / sampleRate));
    return interleaved;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(AudioFormatTest, NamesAndExtensions)
{
    EXPECT_EQ(AudioFormatNamed("wav"), AudioFormat::Wav16);
    EXPECT_EQ(AudioFormatNamed("WAV", 24), AudioFormat::Wav24);
    EXPECT_EQ(AudioFormatNamed("wav", 8), std::nullopt);
    EXPECT_EQ(AudioFormatNamed("flac"), AudioFormat::Flac);
    EXPECT_EQ(AudioFormatNamed("ogg"), AudioFormat::OggVorbis);
    EXPECT_EQ(AudioFormatNamed("mp3"), std::nullopt);
    EXPECT_EQ(AudioFormatOf("a/b.song.FLAC"), AudioFormat::Flac);
    EXPECT_EQ(AudioFormatOf("noextension"), std::nullopt);
    EXPECT_EQ(AudioExtension(AudioFormat::OggVorbis), ".ogg");
}

TEST(AudioFileWriterTest, EachFormatReadsBackAsWritten)
{
    struct Case {
        AudioFormat format;
        const char* name;
        int sampleRate;
        int sndFileFormat;
    };
    const Case cases[] = {{AudioFormat::Wav16, "a.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                          {AudioFormat::Wav24, "b.wav", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                          {AudioFormat::Flac, "c.flac", 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                          {AudioFormat::OggVorbis, "d.ogg", 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        {
            AudioFileWriter writer(path, c.format, c.sampleRate);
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
        EXPECT_NEAR(back[2 * 100], Sine(101, c.sampleRate)[2 * 100], 0.02);
    }
    EXPECT_EQ(FilesIn(folder.Path()).size(), std::size(cases)) << "temporary files left behind";
}

TEST(AudioFileWriterTest, WithoutCommitNothingIsLeftAndAnOldFileStays)
{
    test::TempFolder folder;
    const auto path = folder / "song.wav";
    std::ofstream(path) << "old";
    {
        AudioFileWriter writer(path, AudioFormat::Wav16, 44100);
        writer.Write(Sine(4410, 44100));
    }
    EXPECT_THAT(FilesIn(folder.Path()), ::testing::ElementsAre("song.wav"));
    EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST(AudioFileWriterTest, UnwritableFolderFailsWithTheTargetsName)
{
    test::TempFolder folder;
    const auto path = folder / "missing" / "song.wav";
    try {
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
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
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
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    EXPECT_THAT(FilesIn(folder.Path()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tamsel
