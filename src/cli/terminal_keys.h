#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

namespace tamsel::cli {

enum class PlayKey { PauseResume, Back, Forward, Restart, Faster, Slower, Quit };

// The key presses of a key sequence read from a terminal, as they arrive;
// partial escape sequences wait for their rest.
class KeyDecoder {
public:
    void Add(std::string_view bytes) { m_Pending += bytes; }
    // The next key of those added; nothing when no whole key is pending.
    // Bytes that are no key of ours are skipped.
    [[nodiscard]] std::optional<PlayKey> Next();

private:
    std::string m_Pending;
};

// Puts the terminal on standard input into single-key mode for as long as
// it lives: no echo, no line editing, and neither Ctrl-\ nor Ctrl-Z, which
// would leave it so. Ctrl-C still raises SIGINT. Restores it when destroyed.
class TerminalKeys {
public:
    // Nothing when standard input or output is no terminal.
    static std::optional<TerminalKeys> Open();
    TerminalKeys(TerminalKeys&& other) noexcept;
    TerminalKeys& operator=(TerminalKeys&&) = delete;
    TerminalKeys(const TerminalKeys&) = delete;
    ~TerminalKeys();

    // Waits up to `timeout` for a key.
    [[nodiscard]] std::optional<PlayKey> Read(std::chrono::milliseconds timeout);

private:
    explicit TerminalKeys(const termios& saved) : m_Saved(saved) {}

    termios m_Saved;
    bool m_Restore = true;
    KeyDecoder m_Decoder;
};

}  // namespace tamsel::cli
