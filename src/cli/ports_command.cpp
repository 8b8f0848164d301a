#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/core_texts.h"
#include "cli/soundfont_messages.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "text/unicode.h"

namespace tamsel::cli {

namespace {

struct PrintedMessages final : MessageSink {
    void Warn(EngineMessage message) override { Print(EngineMessageText(message)); }
    static void Print(std::string_view text) { std::fprintf(stderr, "tamsel-cli: %.*s\n", static_cast<int>(text.size()), text.data()); }
};

}  // namespace

int RunPorts(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    if (!ReadCommandLine(kPortsRules, args, exitStatus)) return exitStatus;
    PrintedMessages messages;
    // The built-in synthesizer is available when the SoundFont chosen in the
    // settings loads, or else the default one; the report says which.
    const auto synthesizer = MakeSystemSynthesizer(BuiltInSynthFor(ChooseSoundFont({}), [](const SoundFontReport& report) {
        PrintedMessages::Print(SoundFontReportText(report));
    }));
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
