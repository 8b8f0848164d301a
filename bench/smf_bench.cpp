/*
 * Times reading and writing standard MIDI files built by bench::GenerateSmf: a 2-million-event
 * song read, written and both, smaller songs read again and again, and the save path through
 * CArchive into an AtomicFileWriter. The large song's bytes are generated once by File2M and
 * shared by each benchmark that uses them. ModelBytesPerEvent times nothing; it measures how much
 * the heap grows, through glibc's mallinfo2, while a song is read. Throughput is reported as
 * events per second through SetItemsProcessed.
 */
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

#include "io/archive.h"
#include "io/atomic_file_writer.h"
#include "model/smf_codec.h"
#include "smf_generate.h"

namespace tamsel {
namespace {

// Each large benchmark reports throughput as iterations times this count, and ReadAndWrite fails
// if a read yields another count.
constexpr std::size_t kEvents = 2'000'000;

const std::string& File2M()
{
    // Built on the first call and kept for the program's life, so generating the file is paid once
    // and never inside a timed loop.
    static const std::string file = bench::GenerateSmf(kEvents, 16);
    return file;
}

// A view of the string's own bytes, not a copy: the string must outlive every use of the span.
std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sums the events of every track, so lost events show against the number generated.
std::size_t EventCount(const CMidi& song)
{
    std::size_t count = 0;
    for (const CMidiTrack& track : song.Tracks()) count += track.m_EventList.size();
    return count;
}

void ReadAndWrite(benchmark::State& state)
{
    const std::string& file = File2M();
    std::size_t events = 0;
    for (auto _ : state) {
        CMidi song;
        IgnoreDiagnostics ignore;
        ReadStandardMidi(Bytes(file), song, ignore);
        const std::string out = WriteStandardMidi(song);
        benchmark::DoNotOptimize(out.data());
        // Overwritten each iteration, so the check after the loop looks only at the last song read
        // and fails the benchmark once, not per iteration.
        events = EventCount(song);
    }
    if (events != kEvents) state.SkipWithError("generated file lost events");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(ReadAndWrite)->Unit(benchmark::kMillisecond);

void Read(benchmark::State& state)
{
    const std::string& file = File2M();
    for (auto _ : state) {
        CMidi song;
        IgnoreDiagnostics ignore;
        ReadStandardMidi(Bytes(file), song, ignore);
        benchmark::DoNotOptimize(song);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(Read)->Unit(benchmark::kMillisecond);

// Songs of the sizes most files have, from 16 KiB to 1 MiB, read again and
// again: what the event arrays take up front shows here, as every read
// gets its memory fresh from the system.
void ReadSmall(benchmark::State& state)
{
    const auto events = static_cast<std::size_t>(state.range(0));
    // Each argument gets its own file, generated before the loop so only reading is timed.
    const std::string file = bench::GenerateSmf(events, 8);
    for (auto _ : state) {
        CMidi song;
        IgnoreDiagnostics ignore;
        ReadStandardMidi(Bytes(file), song, ignore);
        benchmark::DoNotOptimize(song);
    }
    state.counters["file KiB"] = static_cast<double>(file.size()) / 1024;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events));
}
// Per the comment above, these counts give files of about 16 KiB to 1 MiB; reported in
// microseconds since each read is short.
BENCHMARK(ReadSmall)->Arg(5'000)->Arg(40'000)->Arg(300'000)->Unit(benchmark::kMicrosecond);

void Write(benchmark::State& state)
{
    CMidi song;
    IgnoreDiagnostics ignore;
    // The song is read once before the loop, so only writing is timed.
    ReadStandardMidi(Bytes(File2M()), song, ignore);
    for (auto _ : state) {
        const std::string out = WriteStandardMidi(song);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

// The path Save as SMF takes: through the archive's buffer into a file
// that replaces its target.
void WriteThroughArchive(benchmark::State& state)
{
    CMidi song;
    IgnoreDiagnostics ignore;
    ReadStandardMidi(Bytes(File2M()), song, ignore);
    // The process id keeps concurrent runs from sharing one file; the same path is replaced every
    // iteration and removed afterwards.
    const auto path = std::filesystem::temp_directory_path() / ("tamsel-smf-bench-" + std::to_string(::getpid()) + ".mid");
    for (auto _ : state) {
        AtomicFileWriter writer(path);
        CArchive archive(writer.Temporary(), CArchive::Mode::Store);
        song.Serialize(archive);
        // Close comes before Commit, so whatever the archive still buffers is in the temporary
        // file when it replaces the target.
        archive.Close();
        writer.Commit();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEvents));
}
BENCHMARK(WriteThroughArchive)->Unit(benchmark::kMillisecond);

std::size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    // uordblks counts bytes in heap chunks in use and hblkhd bytes in separately mapped blocks,
    // which large arrays get; the sum counts either kind.
    return info.uordblks + info.hblkhd;
}

// What the model costs per event, allocator overhead included, for a file
// of nothing but 3-byte channel events.
void ModelBytesPerEvent(benchmark::State& state)
{
    std::string file = "MThd";
    file += std::string("\0\0\0\6\0\1\0\1\1\xE0", 10);
    std::string body;
    // Each event is 4 bytes, a delta and a three-byte message; kEvents - 1 of them plus the end of
    // track make kEvents events in a body of 1,999,999 × 4 + 4 = 8,000,000 bytes.
    for (std::size_t i = 0; i + 1 < kEvents; ++i) body += std::string("\x10\x90\x3C\x40", 4);  // explicit status
    body += std::string("\x00\xFF\x2F\x00", 4);
    file += "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((body.size() >> shift) & 0xFF);
    file += body;

    double perEvent = 0;
    double perEventMixed = 0;
    for (auto _ : state) {
        // Taken before song is constructed, so the growth covers the song and all its events,
        // divided by the events actually read.
        const std::size_t before = HeapInUse();
        CMidi song;
        IgnoreDiagnostics ignore;
        ReadStandardMidi(Bytes(file), song, ignore);
        perEvent = static_cast<double>(HeapInUse() - before) / static_cast<double>(EventCount(song));

        // Taken while song is still alive, so this growth counts only the song read from the
        // 2-million-event file.
        const std::size_t beforeMixed = HeapInUse();
        CMidi mixed;
        ReadStandardMidi(Bytes(File2M()), mixed, ignore);
        perEventMixed = static_cast<double>(HeapInUse() - beforeMixed) / static_cast<double>(EventCount(mixed));
    }
    state.counters["bytes/event"] = perEvent;
    state.counters["bytes/event(2M file)"] = perEventMixed;
}
// A single iteration, as the counters report sizes rather than times and keep only the last values
// anyway.
BENCHMARK(ModelBytesPerEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tamsel

BENCHMARK_MAIN();
