#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel::cli {

enum class PlayKey { PauseResume, Back, Forward, Restart, Faster, Slower, NextSong, PreviousSong, Quit };

// The longest escape sequence held while its rest is awaited. Ours are a few
// bytes long; bytes that never end one must not hold back the keys after them.
inline constexpr std::size_t kLongestEscapeSequence = 16;

// The key presses of a key sequence read from a terminal, as they arrive;
// partial escape sequences wait for their rest, up to kLongestEscapeSequence bytes.
class KeyDecoder {
public:
    void Add(std::string_view bytes);
    // The next key of those added; nothing when no whole key is pending.
    // Bytes that are no key of ours are skipped.
    [[nodiscard]] std::optional<PlayKey> Next();
    // The bytes added and not yet decoded.
    [[nodiscard]] std::size_t Held() const noexcept { return m_Pending.size() - m_Start; }

private:
    std::string m_Pending;
    std::size_t m_Start = 0;  // of the bytes not yet decoded
};

// Whether this process's group is the foreground one of the terminal on
// `fd`. A background job that sets the terminal's modes, reads from it or
// (under `stty tostop`) writes to it is stopped by the kernel.
[[nodiscard]] bool InForeground(int fd);

// The terminal on standard input, for single-key mode: no echo, no line
// editing, no Ctrl-\ (whose core dump would leave the terminal so). Ctrl-C
// and Ctrl-Z still raise their signals. The mode is set only while this
// process is in the foreground, and the terminal's own modes come back with
// GiveBack and when this is destroyed.
class TerminalKeys {
public:
    // Nothing when standard input or output is no terminal. Touches nothing.
    static std::optional<TerminalKeys> Open();
    TerminalKeys(TerminalKeys&& other) noexcept;
    TerminalKeys& operator=(TerminalKeys&&) = delete;
    TerminalKeys(const TerminalKeys&) = delete;
    ~TerminalKeys();

    // Enters single-key mode when in the foreground; true when in it.
    bool Take();
    // Gives the terminal its modes back, as before Take.
    void GiveBack();
    [[nodiscard]] bool Taken() const noexcept { return m_Taken; }

    // Waits up to `timeout` for a key; only while the keys are taken.
    [[nodiscard]] std::optional<PlayKey> Read(std::chrono::milliseconds timeout);

private:
    TerminalKeys() = default;

    termios m_Saved{};
    bool m_Taken = false;
    KeyDecoder m_Decoder;
};

}  // namespace tamsel::cli
