#include "cli/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <thread>

namespace tamsel::cli {

std::optional<PlayKey> KeyDecoder::Next()
{
    while (!m_Pending.empty()) {
        const char first = m_Pending[0];
        if (first != '\x1b') {
            m_Pending.erase(0, 1);
            switch (first) {
            case ' ': return PlayKey::PauseResume;
            case '+':
            case '=': return PlayKey::Faster;
            case '-':
            case '_': return PlayKey::Slower;
            case 'q':
            case 'Q': return PlayKey::Quit;
            default: continue;
            }
        }
        // ESC [ or ESC O, then parameters, then the final byte (@ to ~).
        if (m_Pending.size() < 2) return std::nullopt;
        if (m_Pending[1] != '[' && m_Pending[1] != 'O') {
            m_Pending.erase(0, 1);
            continue;
        }
        std::size_t end = 2;
        while (end < m_Pending.size() && (m_Pending[end] < '@' || m_Pending[end] > '~')) ++end;
        if (end >= m_Pending.size()) return std::nullopt;
        const std::string sequence = m_Pending.substr(2, end - 1);
        m_Pending.erase(0, end + 1);
        if (sequence == "C") return PlayKey::Forward;
        if (sequence == "D") return PlayKey::Back;
        if (sequence == "H" || sequence == "1~" || sequence == "7~") return PlayKey::Restart;
    }
    return std::nullopt;
}

std::optional<TerminalKeys> TerminalKeys::Open()
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::nullopt;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return std::nullopt;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return std::nullopt;
    return TerminalKeys(saved);
}

TerminalKeys::TerminalKeys(TerminalKeys&& other) noexcept : m_Saved(other.m_Saved), m_Decoder(std::move(other.m_Decoder))
{
    other.m_Restore = false;
}

TerminalKeys::~TerminalKeys()
{
    if (m_Restore) tcsetattr(STDIN_FILENO, TCSANOW, &m_Saved);
}

std::optional<PlayKey> TerminalKeys::Read(std::chrono::milliseconds timeout)
{
    if (auto key = m_Decoder.Next()) return key;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::array<char, 64> bytes{};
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
