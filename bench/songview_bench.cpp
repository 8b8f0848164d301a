// The song view on the dense 2-million-event song: opening it in the view,
// and painting one frame of the piano roll into an offscreen image at the
// zooms a user meets, from the whole song down to one bar. Frame times are
// reported as p50 and p99 over the painted frames. Then the lyrics panel with
// one 10 MB lyric, resized and painted again and again, beside drawing that
// line whole as one text (the peer), with the peak memory of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <fstream>

#include "app/lyrics_panel.h"
#include "app/roll_painter.h"
#include "app/logic/song_view_transport.h"
#include "app/song_view_window.h"
#include "songfile/shared_song.h"
#include "model/diagnostics.h"
#include "model/smf_codec.h"
#include "playback/playback_engine.h"
#include "smf_generate.h"
#include "support/recording_synthesizer.h"

namespace tamsel {
namespace {

CMidi Read2M()
{
    static const std::string file = bench::GenerateSmf(2'000'000, 16);
    CMidi loaded;
    IgnoreDiagnostics ignore;
    ReadStandardMidi({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, loaded, ignore);
    return loaded;
}

const CMidi& Song2M()
{
    static const CMidi song = Read2M();
    return song;
}

class QuietSink final : public MessageSink {
public:
    void Warn(EngineMessage) override {}
};

// The time this thread has run: the machine may be shared, and the target is one core's.
double ThreadMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Percentiles(benchmark::State& state, std::vector<double>& millis)
{
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::min(millis.size() - 1, static_cast<std::size_t>(q * millis.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}

void OpenInView(benchmark::State& state)
{
    RecordingSynthesizer synth;
    QuietSink messages;
    PlaybackEngine engine(synth, messages);
    // The window's transport, as far as the song view uses it.
    struct Transport final : app::SongViewTransport {
        explicit Transport(PlaybackEngine& engine) : engine(engine) {}
        void SeekTo(std::chrono::nanoseconds time) override { engine.Seek(time); }
        void SetChannelMix(const songview::ChannelMix& set) override { mix = set; }
        [[nodiscard]] const songview::ChannelMix& Mix() const noexcept override { return mix; }
        PlaybackEngine& engine;
        songview::ChannelMix mix;
    } transport(engine);
    SettingsStore settings;
    app::SongViewWindow window(engine, transport, settings);
    window.resize(1280, 720);
    std::vector<double> millis;
    for (auto _ : state) {
        // Timed once when the window takes the song in; the view builds the note index.
        auto shared = std::make_shared<const SharedSong>(Read2M());
        const double start = ThreadMillis();
        window.SetSong(std::move(shared), false, u"bench", u"");
        millis.push_back(ThreadMillis() - start);
    }
    Percentiles(state, millis);
}
BENCHMARK(OpenInView)->Unit(benchmark::kMillisecond)->Iterations(10);

// Range(0): bars visible across the frame; 0 for the whole song. Range(1):
// whether the bars of the frame before may be reused (only the playhead
// moves in the whole-song view), or every frame walks the notes afresh.
void PaintFrame(benchmark::State& state)
{
    const CMidi& song = Song2M();
    static const songview::NoteIndex index = songview::NoteIndex::Build(song);
    static const SongTimeline timeline = SongTimeline::FromSong(song);
    const QSize size(1280, 720);
    QImage image(size, QImage::Format_RGB32);
    app::RollScene scene;
    scene.index = &index;
    scene.timeline = &timeline;
    scene.view.width = size.width() - app::kKeyboardWidth;
    scene.view.height = size.height() - app::kRulerHeight;
    scene.view.keyHeight = 6;
    scene.view.topPixel = (127 - 100) * scene.view.keyHeight;
    const std::uint64_t end = index.EndTick();
    const double ticks = state.range(0) == 0 ? static_cast<double>(end)
                                              : static_cast<double>(timeline.BarStart(1 + state.range(0)));
    scene.view.pixelsPerTick = scene.view.width / ticks;
    app::RollBarCache cache;
    const bool cached = state.range(1) != 0;
    std::vector<double> millis;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Walk through the song, the playhead in the middle of the frame.
        const std::uint64_t play = (frame++ * 7919 * 480) % std::max<std::uint64_t>(1, end);
        scene.playTick = play;
        scene.keysDown = index.KeysDown(play);
        scene.view.leftTick = state.range(0) == 0 ? 0 : std::max(0.0, play - ticks / 2);
        if (!cached) cache.valid = false;
        const double start = ThreadMillis();
        app::PaintRoll(image, scene, cache);
        millis.push_back(ThreadMillis() - start);
    }
    state.counters["bars_painted"] = static_cast<double>(cache.bars.size());
    // The coverage summary's size beside the notes' (sizeof(RollNote) bytes each).
    double notes = 0;
    double coverage = 0;
    for (int channel = 0; channel < songview::kChannelCount; ++channel) {
        notes += static_cast<double>(index.Notes(channel).size());
        coverage += static_cast<double>(index.Coverage(channel).Bytes());
    }
    state.counters["coverage_bytes_per_note"] = coverage / std::max(1.0, notes);
    Percentiles(state, millis);
}
BENCHMARK(PaintFrame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({4096, 0})
    ->Args({1024, 0})
    ->Args({256, 0})
    ->Args({64, 0})
    ->Args({16, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// One lyric of 10 MB: words of two to seven letters and their spaces, no line break.
const songview::Lyrics& HugeLyrics()
{
    static const songview::Lyrics lyrics = [] {
        std::string text;
        text.reserve(10'000'000);
        for (std::uint32_t i = 0; text.size() < 10'000'000; ++i) {
            text.append(2 + (i * 7) % 6, static_cast<char>('a' + i % 26));
            text += ' ';
        }
        CMidi song(1, 480);
        std::vector<std::uint8_t> event{0xFF, 0x05};
        const std::size_t length = text.size();
        for (int shift = 21; shift > 0; shift -= 7) event.push_back(static_cast<std::uint8_t>(0x80 | ((length >> shift) & 0x7F)));
        event.push_back(static_cast<std::uint8_t>(length & 0x7F));
        event.insert(event.end(), text.begin(), text.end());
        song.InsertMsg(0, 0, event);
        song.InsertMsg(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
        return songview::ExtractLyrics(song);
    }();
    return lyrics;
}

// The process's resident memory (VmRSS) or its peak since the last reset (VmHWM), in MB.
double MemoryMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stod(line.substr(std::string(field).size() + 1)) / 1024;
    return 0;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The panel resized across four widths in turn (and once in height only),
// each time painted into an image as the screen would be.
void LyricsPanelResize(benchmark::State& state)
{
    const songview::Lyrics& lyrics = HugeLyrics();
    app::LyricsPanel panel;
    panel.resize(400, 300);
    panel.SetLyrics(&lyrics);
    QImage image(1000, 700, QImage::Format_RGB32);
    const QSize sizes[] = {{400, 300}, {360, 300}, {400, 500}, {440, 300}, {380, 300}};
    ResetPeakMemory();
    const double before = MemoryMb("VmRSS:");
    std::vector<double> millis;
    std::size_t round = 0;
    for (auto _ : state) {
        const double start = ThreadMillis();
        panel.resize(sizes[round++ % std::size(sizes)]);
        QPainter painter(&image);
        panel.render(&painter);
        millis.push_back(ThreadMillis() - start);
    }
    state.counters["extra_peak_mb"] = MemoryMb("VmHWM:") - before;
    Percentiles(state, millis);
}
BENCHMARK(LyricsPanelResize)->Unit(benchmark::kMillisecond)->Iterations(20);

// The peer: the whole line drawn as one text into a panel-sized box, as a
// panel that lays the line out at every paint does.
void DrawWholeLine(benchmark::State& state)
{
    const songview::Lyrics& lyrics = HugeLyrics();
    const std::u16string& line = lyrics.lines.front().text;
    const QString text = QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
    QImage image(400, 300, QImage::Format_RGB32);
    ResetPeakMemory();
    const double before = MemoryMb("VmRSS:");
    std::vector<double> millis;
    for (auto _ : state) {
        const double start = ThreadMillis();
        QPainter painter(&image);
        painter.drawText(QRect(8, 8, 384, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
        millis.push_back(ThreadMillis() - start);
    }
    state.counters["extra_peak_mb"] = MemoryMb("VmHWM:") - before;
    Percentiles(state, millis);
}
BENCHMARK(DrawWholeLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tamsel

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
