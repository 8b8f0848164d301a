#pragma once

#include <string>

#include "announcing_server.h"

namespace tamsel::app::test {

// An X server of its own for a test: Xvfb on a free display.
class XvfbServer {
public:
    XvfbServer()
        : m_Server("Xvfb", {"-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}),
          m_Display(m_Server.Line().empty() ? "" : ":" + m_Server.Line())
    {
    }

    // ":N", or empty when the server could not be started (see Error()).
    [[nodiscard]] const std::string& Display() const noexcept { return m_Display; }
    [[nodiscard]] const std::string& Error() const noexcept { return m_Server.Error(); }

private:
    AnnouncingServer m_Server;
    std::string m_Display;
};

}  // namespace tamsel::app::test
