#include "render/audio_file.h"

#include <sndfile.h>

#include <cerrno>
#include <string>

namespace tamsel {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int SndFileFormat(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

}  // namespace

std::optional<AudioFormat> AudioFormatNamed(std::string_view name, int bits)
{
    const std::string lower = Lower(name);
    if (lower == "wav") {
        if (bits == 16) return AudioFormat::Wav16;
        if (bits == 24) return AudioFormat::Wav24;
        return std::nullopt;
    }
    if (lower == "flac") return AudioFormat::Flac;
    if (lower == "ogg") return AudioFormat::OggVorbis;
    return std::nullopt;
}

std::optional<AudioFormat> AudioFormatOf(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    if (extension.size() < 2) return std::nullopt;
    return AudioFormatNamed(std::string_view(extension).substr(1));
}

std::string_view AudioExtension(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav16:
    case AudioFormat::Wav24: return ".wav";
    case AudioFormat::Flac: return ".flac";
    case AudioFormat::OggVorbis: return ".ogg";
    }
    return {};
}

void AudioFileWriter::SndFileCloser::operator()(sf_private_tag* file) const { sf_close(file); }

AudioFileWriter::AudioFileWriter(const std::filesystem::path& target, AudioFormat format, int sampleRate)
    : m_Target(target), m_Writer(target)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SndFileFormat(format);
    // libsndfile opens the temporary file again by its name; the writer
    // still owns it, removes it on failure and renames it on Commit.
    errno = 0;
    m_File.reset(sf_open(m_Writer.Temporary().Path().c_str(), SFM_WRITE, &info));
    if (!m_File) throw FileError(FileOperation::Create, m_Target, errno != 0 ? errno : EIO);
    // Overs are clipped rather than wrapped round in the integer formats.
    sf_command(m_File.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::Write(std::span<const float> interleaved)
{
    const auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    errno = 0;
    if (sf_writef_float(m_File.get(), interleaved.data(), frames) != frames)
        throw FileError(FileOperation::Write, m_Target, errno != 0 ? errno : EIO);
}

void AudioFileWriter::Commit()
{
    // Closing writes the header and what the encoder still holds.
    errno = 0;
    sf_write_sync(m_File.get());
    const int error = sf_error(m_File.get());
    const int closed = sf_close(m_File.release());
    if (error != SF_ERR_NO_ERROR || closed != 0) throw FileError(FileOperation::Write, m_Target, errno != 0 ? errno : EIO);
    m_Writer.Commit();
}

}  // namespace tamsel
