// Opening a list of 1,000 songs must take at most half a second: from an
// .m3u8 (songs there or missing) and from a folder of songs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "playlist/m3u_file.h"
#include "playlist/song_folder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 1000;

// A folder of 1,000 empty .mid files and two lists: one of them, one of
// songs that are not there. Removed at exit.
class SongFolder {
public:
    SongFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tamsel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
        fs::create_directory(m_Path / "songs");
        std::ofstream present(m_Path / "present.m3u8");
        std::ofstream missing(m_Path / "missing.m3u8");
        present << "#EXTM3U\n";
        missing << "#EXTM3U\n";
        for (int i = 0; i < kSongs; ++i) {
            const std::string name = "Track " + std::to_string(i) + " of the long game soundtrack.mid";
            std::ofstream(m_Path / "songs" / name);
            present << "#EXTINF:" << 60 + i % 240 << ",Track " << i << "\nsongs/" << name << '\n';
            missing << "#EXTINF:" << 60 + i % 240 << ",Track " << i << "\ngone/" << name << '\n';
        }
    }
    ~SongFolder() { fs::remove_all(m_Path); }
    [[nodiscard]] const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

const SongFolder& Folder()
{
    static const SongFolder folder;
    return folder;
}

void ReadList(benchmark::State& state, const char* name)
{
    const fs::path list = Folder().Path() / name;
    for (auto _ : state) {
        CollectingPlaylistDiagnostics faults;
        const auto read = LoadPlaylistFile(list, faults);
        if (!read || read->Size() != kSongs) state.SkipWithError("the list did not read whole");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK_CAPTURE(ReadList, SongsThere, "present.m3u8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadList, SongsMissing, "missing.m3u8")->Unit(benchmark::kMillisecond);

void ListFromFolder(benchmark::State& state)
{
    const fs::path songs = Folder().Path() / "songs";
    for (auto _ : state) {
        CollectingPlaylistDiagnostics faults;
        const auto list = PlaylistFromFolder(songs, faults);
        if (!list || list->Size() != kSongs) state.SkipWithError("the folder did not read whole");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(ListFromFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel

BENCHMARK_MAIN();
