#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/file.h"

namespace tamsel {

// A small buffered binary archive over an open file, in one direction.
// Storing archives must be closed (Close) to flush; the destructor only
// discards what is left, since it must not throw.
class CArchive {
public:
    enum class Mode { Load, Store };
    static constexpr std::size_t kBufferSize = 4096;
    // For writing whole songs of many MiB in few system calls.
    static constexpr std::size_t kLargeBufferSize = std::size_t{1} << 20;

    CArchive(File& file, Mode mode, std::size_t bufferSize = kBufferSize)
        : m_File(file), m_Mode(mode), m_Buffer(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize)),
          m_Capacity(bufferSize)
    {
    }
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive() = default;

    [[nodiscard]] bool IsLoading() const noexcept { return m_Mode == Mode::Load; }
    [[nodiscard]] bool IsStoring() const noexcept { return m_Mode == Mode::Store; }

    // Reads up to `size` bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t size);
    // Appends everything from the current position to the end of the file.
    void ReadRest(std::string& out);

    void Write(const void* buffer, std::size_t size)
    {
        if (size <= m_Capacity - m_Used) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            std::copy(bytes, bytes + size, m_Buffer.get() + m_Used);
            m_Used += size;
        } else {
            WriteSlow(buffer, size);
        }
    }
    void WriteByte(std::uint8_t byte)
    {
        if (m_Used == m_Capacity) Flush();
        m_Buffer[m_Used++] = byte;
    }
    // Writes out what the buffer holds (store mode).
    void Flush();
    // Flushes a storing archive; the file stays open.
    void Close();

private:
    void WriteSlow(const void* buffer, std::size_t size);

    File& m_File;
    Mode m_Mode;
    std::unique_ptr<std::uint8_t[]> m_Buffer;
    std::size_t m_Capacity;
    std::size_t m_Used = 0;  // store: bytes waiting; load: bytes filled
    std::size_t m_Next = 0;  // load: next unread byte
};

}  // namespace tamsel
