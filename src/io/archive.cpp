/*
 * Buffers CArchive's reads and writes. Loading fills the buffer from the file and hands out its
 * bytes, with m_Used as the fill and m_Next as the next byte. Storing collects bytes in the buffer
 * until Flush writes them out.
 */
#include "io/archive.h"

#include <algorithm>
#include <cassert>

namespace tamsel {

std::size_t CArchive::Read(void* buffer, std::size_t size)
{
    assert(IsLoading());
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (m_Next == m_Used) {
            // With the buffer empty, a request of a whole buffer or more skips the copy. For
            // example, at 4096 bytes of capacity a read of 10000 bytes reads straight into the
            // caller's memory.
            if (size - done >= m_Capacity) return done + m_File.Read(out + done, size - done);
            m_Used = m_File.Read(m_Buffer.get(), m_Capacity);
            m_Next = 0;
            // An empty refill means end of file, and the bytes copied so far are returned.
            if (m_Used == 0) break;
        }
        const std::size_t take = std::min(size - done, m_Used - m_Next);
        std::copy_n(m_Buffer.get() + m_Next, take, out + done);
        m_Next += take;
        done += take;
    }
    return done;
}

void CArchive::ReadRest(std::string& out)
{
    assert(IsLoading());
    // Bytes already buffered come first. The buffer is then marked empty so that a later Read goes
    // back to the file.
    out.append(reinterpret_cast<const char*>(m_Buffer.get() + m_Next), m_Used - m_Next);
    m_Next = m_Used = 0;
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        const std::size_t got = m_File.Read(chunk.data(), chunk.size());
        out.append(reinterpret_cast<const char*>(chunk.data()), got);
        // A short chunk is taken for end of file, since File::Read returns fewer bytes only there.
        if (got < chunk.size()) break;
    }
}

void CArchive::WriteSlow(const void* buffer, std::size_t size)
{
    Flush();
    // The flush leaves the buffer empty, so a piece smaller than it goes through the fast Write
    // and the buffer; a larger one goes straight to the file.
    if (size >= m_Capacity) {
        m_File.Write(buffer, size);
    } else {
        Write(buffer, size);
    }
}

void CArchive::Flush()
{
    if (IsStoring() && m_Used > 0) {
        m_File.Write(m_Buffer.get(), m_Used);
        m_Used = 0;
    }
}

void CArchive::Close() { Flush(); }

}  // namespace tamsel
