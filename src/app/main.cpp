/*
 * Starts the application. Before anything else runs, it routes the sound libraries' messages into
 * a Qt logging category. It then hands the application a factory that builds the system
 * synthesizer from the built-in options.
 */
#include <QLoggingCategory>

#include "app/tamsel_app.h"
#include "output/library_log.h"
#include "playback/system_synthesizer.h"

namespace {

// The sound libraries' own messages, kept off the terminal; for diagnosis
// they show with QT_LOGGING_RULES="tamsel.libraries.info=true".
Q_LOGGING_CATEGORY(lcLibraries, "tamsel.libraries", QtWarningMsg)

class QtLibraryLog final : public tamsel::LibraryLog {
public:
    void Write(std::string_view source, std::string_view text) override
    {
        // Neither view is null-terminated, so each one is printed with an explicit length through
        // %.*s.
        qCInfo(lcLibraries, "%.*s: %.*s", static_cast<int>(source.size()), source.data(), static_cast<int>(text.size()),
               text.data());
    }
};

}  // namespace

int main(int argc, char** argv)
{
    static QtLibraryLog libraryLog;
    tamsel::SetLibraryLog(&libraryLog);
    tamsel::app::CTamselApp application(argc, argv);
    return application.InitInstance([](tamsel::BuiltInSynthOptions builtIn) -> std::unique_ptr<tamsel::SynthesizerApi> {
        return tamsel::MakeSystemSynthesizer(std::move(builtIn));
    });
}
