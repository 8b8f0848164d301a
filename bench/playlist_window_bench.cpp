// Opening a list of 1,000 songs in the window: from the .m3u8 file to the
// first song playing (over a recording synthesizer) and the playlist window's
// rows drawn, before any song but the first has been read. The songs are
// real files of a minute each; their titles and lengths are read afterwards,
// in the background, which the second figure times to the last row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>

#include "app/logic/tamsel_commands.h"
#include "app/logic/user_dialogs.h"
#include "app/playlist_window.h"
#include "playback/playback_engine.h"
#include "settings/settings_store.h"
#include "support/recording_synthesizer.h"

namespace tamsel {
namespace {

// The count each run checks against the opened list's Size; each song's file name and title come
// from its number.
constexpr int kSongs = 1000;

// A minute of middle C at 96 ticks a quarter and 120 a minute.
std::string MinuteSong(int number)
{
    const std::string title = "Song " + std::to_string(number);
    // The title's length goes in a single byte, which is enough for these titles: "Song 999", the
    // longest, is 8 bytes.
    std::string events = std::string("\x00\xFF\x03", 3) + static_cast<char>(title.size()) + title;
    // At 96 ticks a quarter and 120 quarters a minute there are 192 ticks a second, so 11520 ticks
    // last 60 seconds.
    events += std::string("\x00\x90\x3C\x64" "\xDA\x00\x80\x3C\x00" "\x00\xFF\x2F\x00", 13);  // 11520 ticks
    std::string file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk", 18);
    const auto size = static_cast<std::uint32_t>(events.size());
    // The track's byte count follows the MTrk tag, most significant byte first, from shift 24 down
    // to 0.
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((size >> shift) & 0xFF);
    return file + events;
}

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-list-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::ofstream list(path / "list.m3u8");
        list << "#EXTM3U\n";
        for (int i = 0; i < kSongs; ++i) {
            const std::string name = "song" + std::to_string(i) + ".mid";
            // Binary mode writes the bytes exactly as built, with no newline translation.
            std::ofstream(path / name, std::ios::binary) << MinuteSong(i);
            // Entries are bare file names, so they resolve against the list's own folder.
            list << name << "\n";
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

const Folder& Songs()
{
    // The thousand files are written once, on the first call, outside any timed region, and
    // removed at program exit.
    static const Folder folder;
    return folder;
}

// Every chooser returns an empty optional and warnings and errors are dropped, so any question the
// commands ask acts as cancelled and no dialog blocks the run.
class NoDialogs final : public app::UserDialogs {
public:
    std::optional<std::filesystem::path> ChooseFileToOpen(const app::FileChooserRequest&) override { return {}; }
    std::optional<std::filesystem::path> ChooseFileToSave(const app::FileChooserRequest&) override { return {}; }
    std::optional<int> ChoosePort(const std::vector<std::u16string>&, int) override { return {}; }
    std::optional<double> ChooseNumber(const app::NumberRequest&) override { return {}; }
    std::optional<app::AudioFileOptions> ChooseAudioFileOptions(const app::AudioFileOptions&, bool, std::string_view,
                                                                bool) override
    {
        return {};
    }
    void ShowWarning(std::string_view) override {}
    void ShowError(std::string_view) override {}
};

class NoView final : public app::SongView {
public:
    void ShowSongTexts(const std::u16string&, const std::u16string&, const std::u16string&) override {}
};

void OpenThousandSongList(benchmark::State& state)
{
    const Folder& songs = Songs();
    double lastRowSeconds = 0;
    for (auto _ : state) {
        // Everything the commands need is built with timing paused, so the figure covers only
        // opening the list and showing the window.
        state.PauseTiming();
        RecordingSynthesizer synth;
        synth.ports = {{u"Port", "port"}};
        NoDialogs dialogs;
        app::DialogMessageSink messages(dialogs);
        NoView view;
        PlaybackEngine engine(synth, messages);
        // The settings file sits inside the temporary folder, so it is removed with it.
        SettingsStore settings(songs.path / "config" / "settings.conf");
        app::TamselCommands commands(engine, dialogs, view, songs.path, &settings);
        commands.StartUp();
        // This timer keeps running through the paused checks below, so all_rows_read_s is wall
        // time from opening to the last row.
        QElapsedTimer sinceOpen;
        state.ResumeTiming();

        sinceOpen.start();
        commands.OpenFile(songs.path / "list.m3u8");
        app::PlaylistWindow window(commands, {});
        window.show();
        // One pass of the event loop lets the window draw; the timed span ends here, before the
        // other songs' titles and lengths are read.
        QApplication::processEvents();

        state.PauseTiming();
        // An empty Position counts as no song playing, and the run is marked failed.
        if (commands.List().Size() != kSongs || !engine.Position()) state.SkipWithError("the list did not open");
        while (window.Reading()) QApplication::processEvents(QEventLoop::AllEvents, 10);
        lastRowSeconds = sinceOpen.elapsed() / 1000.0;
        commands.TearDown();
        state.ResumeTiming();
    }
    // Only the last of the five iterations' figures is reported, not an average.
    state.counters["all_rows_read_s"] = lastRowSeconds;
}
BENCHMARK(OpenThousandSongList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tamsel

int main(int argc, char** argv)
{
    // Unless the caller chose a platform, Qt draws offscreen, so the benchmark runs without a
    // display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The QApplication exists before any widget is made and lives across all benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
