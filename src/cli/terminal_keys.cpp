#include "cli/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace tamsel::cli {

namespace {

// Within an escape sequence, before its final byte.
bool IsParameterOrIntermediate(char byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

bool IsFinal(char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void KeyDecoder::Add(std::string_view bytes)
{
    m_Pending.erase(0, m_Start);
    m_Start = 0;
    m_Pending += bytes;
}

std::optional<PlayKey> KeyDecoder::Next()
{
    while (m_Start < m_Pending.size()) {
        const std::string_view rest = std::string_view(m_Pending).substr(m_Start);
        const char first = rest[0];
        if (first != '\x1b') {
            ++m_Start;
            switch (first) {
            case ' ': return PlayKey::PauseResume;
            case '+':
            case '=': return PlayKey::Faster;
            case '-':
            case '_': return PlayKey::Slower;
            case 'n':
            case 'N': return PlayKey::NextSong;
            case 'p':
            case 'P': return PlayKey::PreviousSong;
            case 'q':
            case 'Q': return PlayKey::Quit;
            default: continue;
            }
        }
        // ESC [ or ESC O, then parameters, then the final byte (@ to ~).
        if (rest.size() < 2) return std::nullopt;
        if (rest[1] != '[' && rest[1] != 'O') {
            ++m_Start;
            continue;
        }
        std::size_t end = 2;
        while (end < rest.size() && end < kLongestEscapeSequence && IsParameterOrIntermediate(rest[end])) ++end;
        if (end == kLongestEscapeSequence) {
            // Too long for a key: dropped, and what follows read afresh.
            m_Start += end;
            continue;
        }
        if (end == rest.size()) return std::nullopt;
        if (!IsFinal(rest[end])) {
            // A control byte breaks the sequence off; it may start the next one.
            m_Start += end;
            continue;
        }
        const std::string_view sequence = rest.substr(2, end - 1);
        m_Start += end + 1;
        if (sequence == "C") return PlayKey::Forward;
        if (sequence == "D") return PlayKey::Back;
        if (sequence == "H" || sequence == "1~" || sequence == "7~") return PlayKey::Restart;
    }
    return std::nullopt;
}

bool InForeground(int fd)
{
    return tcgetpgrp(fd) == getpgrp();
}

std::optional<TerminalKeys> TerminalKeys::Open()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::nullopt;
    return TerminalKeys();
}

TerminalKeys::TerminalKeys(TerminalKeys&& other) noexcept
    : m_Saved(other.m_Saved), m_Taken(other.m_Taken), m_Decoder(std::move(other.m_Decoder))
{
    other.m_Taken = false;
}

TerminalKeys::~TerminalKeys()
{
    GiveBack();
}

bool TerminalKeys::Take()
{
    if (m_Taken) return true;
    // The modes are read afresh each time: the shell, or the user with stty,
    // may have changed them while this process was stopped.
    if (!InForeground(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_Saved) != 0) return false;
    termios raw = m_Saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    m_Taken = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    return m_Taken;
}

void TerminalKeys::GiveBack()
{
    if (!m_Taken) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &m_Saved);
    m_Taken = false;
}

std::optional<PlayKey> TerminalKeys::Read(std::chrono::milliseconds timeout)
{
    if (auto key = m_Decoder.Next()) return key;
    if (!m_Taken) return std::nullopt;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::array<char, 4096> bytes{};
    const ssize_t count = read(STDIN_FILENO, bytes.data(), bytes.size());
    if (count <= 0) {
        // A terminal that hung up stays readable: wait as if no key came.
        std::this_thread::sleep_for(timeout);
        return std::nullopt;
    }
    m_Decoder.Add(std::string_view(bytes.data(), static_cast<std::size_t>(count)));
    return m_Decoder.Next();
}

}  // namespace tamsel::cli
