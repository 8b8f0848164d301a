#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "io/atomic_file_writer.h"
#include "render/song_render.h"

struct sf_private_tag;

namespace tamsel {

struct SndfileLibrary;

enum class AudioFormat { Wav16, Wav24, Flac, OggVorbis };

// "wav", "flac" or "ogg" (any case), with the bit depth for WAV (16 or 24);
// nothing for other names.
[[nodiscard]] std::optional<AudioFormat> AudioFormatNamed(std::string_view name, int bits = 16);
// The format a file name's extension stands for, if any.
[[nodiscard]] std::optional<AudioFormat> AudioFormatOf(const std::filesystem::path& path);
// ".wav", ".flac" or ".ogg".
[[nodiscard]] std::string_view AudioExtension(AudioFormat format);

// An audio file written atomically: libsndfile encodes into memory, and
// Commit writes the whole file through a temporary beside the target that it
// renames over it. Without Commit nothing is left. Throws FileError when the
// file cannot be created or written.
class AudioFileWriter final : public AudioSink {
public:
    AudioFileWriter(const std::filesystem::path& target, AudioFormat format, int sampleRate);
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;
    ~AudioFileWriter() override;

    void Write(std::span<const float> interleaved) override;
    void Commit();

private:
    struct SndFileCloser {
        void operator()(sf_private_tag* file) const;
    };
    void Close();

    // What libsndfile writes, seeks in and reads back (to fix up headers).
    struct Encoded {
        std::vector<unsigned char> bytes;
        std::int64_t position = 0;
    };

    std::filesystem::path m_Target;
    AtomicFileWriter m_Writer;
    const SndfileLibrary* m_Sndfile = nullptr;
    Encoded m_Encoded;
    std::unique_ptr<sf_private_tag, SndFileCloser> m_File;
};

}  // namespace tamsel
