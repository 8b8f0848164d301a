#include "app/tamsel_app.h"

#include <array>
#include <csignal>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include "app/app_icon.h"
#include "app/logic/command_line.h"
#include "app/logic/soundfont_messages.h"
#include "app/logic/tamsel_commands.h"
#include "app/qt_translation.h"
#include "app/qt_user_dialogs.h"
#include "app/tamsel_dlg.h"
#include "playback/play_file_name.h"
#include "playback/playback_engine.h"
#include "playback/synthesizer_api.h"
#include "settings/settings_store.h"
#include "songfile/song_soundfont.h"

namespace tamsel::app {

namespace {

// A termination signal closes the windows the ordinary way, so the teardown
// still stops the sound and removes the playback file. The handler may only
// write to a socket; the event loop reads the other end.
std::array<int, 2> g_SignalSockets{-1, -1};

constexpr int kCloseAgainMs = 50;

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_SignalSockets[0], &byte, 1);
}

}  // namespace

void CTamselApp::CloseOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_SignalSockets.data()) != 0) return;
    auto* notifier = new QSocketNotifier(g_SignalSockets[1], QSocketNotifier::Read, &m_Application);
    QObject::connect(notifier, &QSocketNotifier::activated, &m_Application, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_SignalSockets[1], &byte, 1);
        m_TerminationRequested = true;
        // Message boxes and choosers end as cancelled; the main window's
        // closing runs the teardown. The set-up may have a further message
        // box to show after the one open now: those close as they come.
        QApplication::closeAllWindows();
        auto* closer = new QTimer(&m_Application);
        QObject::connect(closer, &QTimer::timeout, &m_Application, [] { QApplication::closeAllWindows(); });
        closer->start(kCloseAgainMs);
    });
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

CTamselApp::CTamselApp(int& argc, char** argv) : m_Argc(argc), m_Argv(argv), m_Application(argc, argv)
{
    QApplication::setApplicationName("Tamsel");
    QApplication::setApplicationVersion("1.001");
    QApplication::setDesktopFileName("tamsel");
    QApplication::setWindowIcon(AppIcon());
    if (LoadQtTranslation(m_QtTranslation)) QApplication::installTranslator(&m_QtTranslation);
    CloseOnTerminationSignals();
}

int CTamselApp::InitInstance(const SynthesizerMaker& makeSynthesizer)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Plays Pellomar data files and Standard MIDI Files and converts them to SMF.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("files", "Pellomar files (.pmr), Standard MIDI Files (.mid), folders of them or .m3u, .m3u8 and .pls lists to play.", "[files...]");
    parser.process(m_Application);

    // Read once here and handed down; read again only when the file changes.
    SettingsStore settings;
    QtUserDialogs dialogs;
    DialogMessageSink messages(dialogs);
    SongSoundFont ownSoundFont;
    const std::unique_ptr<SynthesizerApi> synthesizer = makeSynthesizer(WindowBuiltInSynth(settings, messages, &ownSoundFont));
    PlaybackEngine engine(*synthesizer, messages);
    CTamselDlg window(engine, dialogs, PlayFileFallbackFolder(), &settings, nullptr, &ownSoundFont);
    dialogs.SetParent(&window);
    // A signal during the set-up's message box comes before the window runs.
    if (m_TerminationRequested) {
        window.Commands().TearDown();
        return 0;
    }

    // Taken from argv itself: Qt's decoding would replace bytes that are not UTF-8.
    std::vector<std::filesystem::path> songs;
    for (const auto& given : FileArguments(std::span<char* const>(m_Argv, static_cast<std::size_t>(m_Argc)))) {
        std::error_code error;
        std::filesystem::path song = std::filesystem::absolute(given, error);
        songs.push_back(error ? given : song);
    }
    if (!songs.empty()) {
        QTimer::singleShot(0, &window, [&window, songs] {
            window.Commands().OpenFiles(songs);
            window.RefreshTransport();
        });
    }
    window.exec();
    return 0;
}

}  // namespace tamsel::app
