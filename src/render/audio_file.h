#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "io/atomic_file_writer.h"
#include "render/song_render.h"

struct sf_private_tag;

namespace tamsel {

struct SndfileLibrary;
struct StreamOutput;

enum class AudioFormat { Wav16, Wav24, Flac, Flac24, OggVorbis };

// "wav", "flac" or "ogg" (any case), with the bit depth for WAV and FLAC
// (16 or 24); nothing for other names. Ogg Vorbis has no bit depth: `bits`
// is not looked at.
[[nodiscard]] std::optional<AudioFormat> AudioFormatNamed(std::string_view name, int bits = 16);
// The format a file name's extension stands for, if any, at 16 bits.
[[nodiscard]] std::optional<AudioFormat> AudioFormatOf(const std::filesystem::path& path);
// The same format at `bits` (16 or 24); Ogg Vorbis stays as it is.
[[nodiscard]] AudioFormat WithBits(AudioFormat format, int bits);
[[nodiscard]] bool HasBitDepth(AudioFormat format);
// ".wav", ".flac" or ".ogg".
[[nodiscard]] std::string_view AudioExtension(AudioFormat format);

// The most bytes a file of `frames` stereo frames takes: the samples and room
// for the header for WAV; nothing for FLAC and Ogg Vorbis, whose size
// depends on the sound (silence takes next to nothing).
[[nodiscard]] std::optional<std::uint64_t> LargestAudioFileSize(AudioFormat format, std::int64_t frames);

// How far the free space falls short of what an audio file needs.
struct AudioRoomShortfall {
    std::uint64_t needed = 0;
    std::uint64_t available = 0;
};
// Nothing when the filesystem `target` lands on can hold the largest file
// of `frames` frames, or when either size cannot be known beforehand.
[[nodiscard]] std::optional<AudioRoomShortfall> CheckRoomForAudio(const std::filesystem::path& target, AudioFormat format,
                                                                  std::int64_t frames);

// An audio file written atomically and streamed: libsndfile encodes each
// block straight into a temporary beside the target, and Commit renames it
// over the target. Without Commit nothing is left. `mostFrames`, the longest
// the audio may become, lets a WAV that would outgrow the format's 4 GiB be
// written as RF64. A FIFO or terminal is written into directly; a WAV cannot
// go there, as its header is completed only at the end. Throws FileError when
// the file cannot be created or written.
class AudioFileWriter final : public AudioSink {
public:
    AudioFileWriter(const std::filesystem::path& target, AudioFormat format, int sampleRate, std::int64_t mostFrames = 0,
                    TemporaryFileWatch* watch = nullptr);
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;
    ~AudioFileWriter() override;

    void Write(std::span<const float> interleaved) override;
    void Commit();

private:
    struct SndFileCloser {
        void operator()(sf_private_tag* file) const;
    };
    [[noreturn]] void Fail(FileOperation operation, int fallbackError);

    std::filesystem::path m_Target;
    AtomicFileWriter m_Writer;
    const SndfileLibrary* m_Sndfile = nullptr;
    std::unique_ptr<StreamOutput> m_Output;
    std::unique_ptr<sf_private_tag, SndFileCloser> m_File;
};

}  // namespace tamsel
