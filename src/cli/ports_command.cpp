#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "text/unicode.h"

namespace tamsel::cli {

namespace {

struct PrintedMessages final : MessageSink {
    void Warn(std::string_view text) override
    {
        std::fprintf(stderr, "tamsel-cli: %.*s\n", static_cast<int>(text.size()), text.data());
    }
};

}  // namespace

int RunPorts(std::span<const std::string_view> args)
{
    if (!args.empty()) {
        std::fputs("usage: tamsel-cli ports\n", stderr);
        return kExitUsage;
    }
    const auto synthesizer = MakeSystemSynthesizer();
    PrintedMessages messages;
    PlaybackEngine engine(*synthesizer, messages);
    // Each entry is opened on its own below; none stays attached.
    engine.SetUpWith(std::nullopt);
    const auto descriptions = engine.PortDescriptions();
    bool anyWorks = false;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const bool isDefault = static_cast<int>(i) == engine.PortIndex();
        const bool works = engine.ProbePort(static_cast<int>(i));
        anyWorks = anyWorks || works;
        std::printf("%c %zu  %s%s%s\n", isDefault ? '*' : ' ', i, Utf16ToUtf8(descriptions[i]).c_str(), isDefault ? "  (default)" : "",
                    works ? "" : "  (unavailable)");
    }
    return anyWorks ? kExitOk : kExitNothingWritten;
}

}  // namespace tamsel::cli
