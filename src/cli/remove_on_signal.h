#pragma once

#include <array>
#include <csignal>
#include <filesystem>
#include <string>

#include "io/atomic_file_writer.h"

namespace tamsel::cli {

// While it lives, SIGINT, SIGTERM and SIGHUP first remove the temporary
// file of a write under way, then end the program as they would have.
// One at a time: the handler reaches it through one process-wide pointer.
class RemoveTemporaryOnSignal final : public TemporaryFileWatch {
public:
    RemoveTemporaryOnSignal();
    ~RemoveTemporaryOnSignal() override;
    RemoveTemporaryOnSignal(const RemoveTemporaryOnSignal&) = delete;
    RemoveTemporaryOnSignal& operator=(const RemoveTemporaryOnSignal&) = delete;

    void Made(const std::filesystem::path& temporary) override;
    void Gone() override;

private:
    std::string m_Path;
    std::array<struct sigaction, 3> m_Previous{};
};

}  // namespace tamsel::cli
