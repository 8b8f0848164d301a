/*
 * Checks that Tamsel's real-time callbacks never allocate, lock a mutex, sleep or yield while a
 * busy song plays and is fiddled with. The executable defines the C library's allocator, mutex,
 * sleep and yield entry points, GLib's mutex locks and libgomp's GOMP_parallel, so the whole
 * process calls these versions; each forwards to the real function after calling Count. Count
 * records a call only on a thread whose flag CallbackFlag has raised between Entered and Left,
 * keeping the caller and a backtrace of the first call of each kind. SetUp proves the replacement
 * works with a control allocation, then clears the counts; ExpectNoCallMade checks and reports
 * them after each run.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "jack_support.h"
#include "output/realtime_watch.h"
#include "pulse_server.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"

// This program takes the place of the C library's allocator, mutex and sleep
// calls (and GLib's mutexes, which FluidSynth uses), counting those made on
// a thread while it is inside one of Tamsel's real-time callbacks. Under
// AddressSanitizer the allocator is the sanitizer's: nothing is replaced.
#if !defined(__SANITIZE_ADDRESS__)
#define TAMSEL_COUNT_CALLS 1
#endif

namespace {

// Indexes every per-kind array below; kCalls is the number of kinds and so each array's size.
enum Call { Malloc, Free, MutexLock, Sleep, Yield, GLibMutex, kCalls };
// In the same order as Call, for the failure messages.
constexpr std::array<const char*, kCalls> kCallNames{"malloc/calloc/realloc/memalign", "free", "pthread_mutex_lock",
                                                    "nanosleep/clock_nanosleep", "sched_yield",
                                                    "g_mutex_lock/g_rec_mutex_lock"};

// Thread-local, so calls made by other threads at the same moment are never counted.
thread_local bool t_InCallback = false;
// Atomic because the callback threads write these while the test thread later reads them.
std::array<std::atomic<int>, kCalls> g_Counts{};
std::array<std::atomic<void*>, kCalls> g_FirstCaller{};

// FluidSynth as Debian builds it mixes in an OpenMP parallel region, and
// libgomp allocates and frees the team for each one: counted apart.
thread_local bool t_InOpenMpSetup = false;
// Printed for information but not required to be zero.
std::atomic<int> g_OpenMpCalls{0};
// The first call of each kind, for the failure message.
std::array<std::array<void*, 32>, kCalls> g_Trace{};
// Zero means no trace was taken for that kind, and ExpectNoCallMade prints none.
std::array<int, kCalls> g_TraceSize{};

// Only the call whose fetch_add returns 0 records a caller and trace, so of two racing first calls
// just one does.
inline void Count(Call call, void* caller)
{
    if (!t_InCallback) return;
    if (t_InOpenMpSetup) {
        g_OpenMpCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (g_Counts[call].fetch_add(1, std::memory_order_relaxed) != 0) return;
    g_FirstCaller[call].store(caller);
    t_InCallback = false;  // backtrace() may allocate the first time
    g_TraceSize[call] = backtrace(g_Trace[call].data(), static_cast<int>(g_Trace[call].size()));
    t_InCallback = true;
}

// RTLD_NEXT finds the definition after this executable's, the library's real one, so a wrapper
// never calls itself.
template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// From a library that FluidSynth brought in, which need not be in the program's scope.
template <typename Function>
Function FromLoaded(const char* library, const char* name)
{
    // RTLD_NOLOAD yields a handle only if the library is already loaded; otherwise this returns
    // nullptr.
    void* handle = dlopen(library, RTLD_NOLOAD | RTLD_LAZY);
    return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

// Bundles the region's body with its data so both pass through libgomp as one pointer.
struct OpenMpRegion {
    void (*function)(void*);
    void* data;
};

// Runs on each team thread: setup counting is switched off for the body and the earlier value put
// back after, so nested regions keep their state.
void RunOpenMpRegion(void* data)
{
    const auto* region = static_cast<const OpenMpRegion*>(data);
    const bool setup = t_InOpenMpSetup;
    t_InOpenMpSetup = false;
    region->function(region->data);
    t_InOpenMpSetup = setup;
}

}  // namespace

#if TAMSEL_COUNT_CALLS
extern "C" {
// glibc's own allocator entry points; forwarding straight to them needs no lookup by name, unlike
// the wrappers further down.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

// The return address of the caller names who allocated in the report.
void* malloc(std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
// Served by __libc_memalign too, and counted as Malloc.
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
// A null block is success only for size 0; so a 0-byte request returns 0, a failed 64-byte one
// ENOMEM.
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    Count(Malloc, __builtin_return_address(0));
    *out = __libc_memalign(alignment, size);
    return *out || size == 0 ? 0 : ENOMEM;
}
// Freeing null is a no-op and is not counted.
void free(void* pointer)
{
    if (pointer) Count(Free, __builtin_return_address(0));
    __libc_free(pointer);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // The real function is looked up once, on the first call, and kept in a function-local static.
    static const auto real = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    Count(MutexLock, __builtin_return_address(0));
    return real(mutex);
}
int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto real = Next<int (*)(const timespec*, timespec*)>("nanosleep");
    Count(Sleep, __builtin_return_address(0));
    return real(request, remaining);
}
int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining)
{
    static const auto real = Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    Count(Sleep, __builtin_return_address(0));
    return real(clock, flags, request, remaining);
}
int sched_yield() noexcept
{
    static const auto real = Next<int (*)()>("sched_yield");
    Count(Yield, __builtin_return_address(0));
    return real();
}
// The real function comes from the GLib already loaded by FluidSynth.
void g_mutex_lock(void* mutex)
{
    static const auto real = FromLoaded<void (*)(void*)>("libglib-2.0.so.0", "g_mutex_lock");
    Count(GLibMutex, __builtin_return_address(0));
    real(mutex);
}
void g_rec_mutex_lock(void* mutex)
{
    static const auto real = FromLoaded<void (*)(void*)>("libglib-2.0.so.0", "g_rec_mutex_lock");
    Count(GLibMutex, __builtin_return_address(0));
    real(mutex);
}
// What the region runs is counted as ever; libgomp's setting up around it is not.
void GOMP_parallel(void (*function)(void*), void* data, unsigned threads, unsigned flags)
{
    static const auto real = FromLoaded<void (*)(void (*)(void*), void*, unsigned, unsigned)>("libgomp.so.1", "GOMP_parallel");
    OpenMpRegion region{function, data};
    const bool setup = t_InOpenMpSetup;
    // While set, calls libgomp makes building and freeing the team go to g_OpenMpCalls instead.
    t_InOpenMpSetup = true;
    // The body runs through RunOpenMpRegion, which lowers the flag again inside it.
    real(&RunOpenMpRegion, &region, threads, flags);
    t_InOpenMpSetup = setup;
}
}
#endif

namespace tamsel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The watch the engine calls around each callback: Entered raises this thread's flag and counts
// the callback, Left lowers it.
struct CallbackFlag final : RealtimeWatch {
    void Entered() noexcept override
    {
        t_InCallback = true;
        callbacks.fetch_add(1, std::memory_order_relaxed);
    }
    void Left() noexcept override { t_InCallback = false; }
    std::atomic<int> callbacks{0};
};

// A system-exclusive message of `length` bytes from F0 to F7, as the model
// keeps it: with the file's length field after F0.
Bytes SysEx(std::size_t length, std::uint8_t fill)
{
    Bytes message{0xF0};
    // The field counts the bytes after F0 through F7, written big-endian seven bits a byte with
    // the high bit on all but the last; for length 2000 it is 1999, giving F0 8F 4F, then 1998
    // fill bytes and F7.
    auto field = static_cast<std::uint32_t>(length - 1);
    Bytes vlq{static_cast<std::uint8_t>(field & 0x7F)};
    while ((field >>= 7) != 0) vlq.insert(vlq.begin(), static_cast<std::uint8_t>(0x80 | (field & 0x7F)));
    message.insert(message.end(), vlq.begin(), vlq.end());
    message.resize(message.size() + length - 2, fill);
    message.push_back(0xF7);
    return message;
}

// Twenty seconds of four busy channels: notes, controllers, pitch bends and
// a GS reset and a long system-exclusive message every second.
CMidi BusySong()
{
    // One track at 480 ticks a quarter note.
    CMidi song(1, 480);
    song.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 120 bpm
    // Steps of 40 ticks up to 19200: forty quarters of 500 ms each, so twenty seconds.
    for (std::uint32_t tick = 0; tick < 480 * 40; tick += 40) {
        for (std::uint8_t channel : {0, 1, 2, 9}) {
            // Keys cycle over 36 from 48, offset per channel; at tick 80 channel 9 plays 48 + (2 +
            // 45) % 36 = 59.
            const auto note = static_cast<std::uint8_t>(48 + (tick / 40 + channel * 5) % 36);
            song.InsertMsg(tick, 0, Bytes{static_cast<std::uint8_t>(0x90 | channel), note, 90});
            // Each note ends 30 ticks on, before the next step at 40.
            song.InsertMsg(tick + 30, 0, Bytes{static_cast<std::uint8_t>(0x80 | channel), note, 0});
        }
        song.InsertMsg(tick, 0, Bytes{0xB1, 11, static_cast<std::uint8_t>(tick / 40 % 128)});
        song.InsertMsg(tick + 20, 0, Bytes{0xE2, 0, static_cast<std::uint8_t>(32 + tick / 40 % 64)});
        // 960 ticks is two quarters, one second at this tempo.
        if (tick % 960 == 0) {
            song.InsertMsg(tick, 0, Bytes{0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});  // GS reset
            song.InsertMsg(tick + 7, 0, SysEx(2000, 0x11));
        }
    }
    // End of track on the last step's tick.
    song.InsertMsg(480 * 40, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

// What a user does in ten seconds of listening: seeks, pauses, speed, key,
// volume and mutes, a loop, and playing the song again.
void Fiddle(PlaybackEngine& engine, const CMidi& song, const std::filesystem::path& playFile)
{
    // Changes accumulate here and the whole set is sent on every step.
    TransportSettings settings;
    for (int step = 0; step < 40; ++step) {
        // Forty steps of 250 ms take ten seconds, each kind coming four times; step % 20
        // alternates between two values.
        switch (step % 10) {
        // Seeks to 1000, 4700, 8400 and 12100 ms over the four passes.
        case 0: engine.Seek(std::chrono::milliseconds(1000 + 370 * step)); break;
        case 1: engine.Pause(); break;
        case 2: engine.Resume(); break;
        case 3: settings.speed = step % 20 == 3 ? 1.7 : 0.6; break;
        case 4: settings.transpose = step % 20 == 4 ? 5 : -3; break;
        // Toggles the mute of channel index 1 on each pass.
        case 5: settings.muted.flip(1); break;
        case 6: settings.volumePercent = step % 20 == 6 ? 40 : 100; break;
        case 7: engine.SetLoop(LoopRange{2s, 3s}); break;
        case 8: engine.SetLoop(std::nullopt); break;
        case 9: engine.OnPlayFrom(song, playFile, 5s); break;
        }
        engine.SetTransport(settings);
        std::this_thread::sleep_for(250ms);
    }
}

void ExpectNoCallMade(const CallbackFlag& flag)
{
#if TAMSEL_COUNT_CALLS
    // At least 100 callbacks, so a run in which the callback scarcely ran cannot pass by having
    // nothing to count.
    EXPECT_GT(flag.callbacks.load(), 100) << "the callback hardly ran";
    std::printf("%d callbacks; %d calls made by OpenMP setting up FluidSynth's mixing\n", flag.callbacks.load(),
                g_OpenMpCalls.load());
    for (int call = 0; call < kCalls; ++call) {
        Dl_info info{};
        void* caller = g_FirstCaller[call].load();
        // dladdr resolves the first caller to a symbol and object; "?" stands for any part it
        // cannot name.
        const bool named = caller && dladdr(caller, &info) && info.dli_sname;
        EXPECT_EQ(g_Counts[call].load(), 0) << kCallNames[call] << " called in the callback, first from "
                                            << (named ? info.dli_sname : "?") << " in "
                                            << (caller && info.dli_fname ? info.dli_fname : "?");
        // Writes the first call's backtrace to standard error.
        if (g_TraceSize[call] > 0) backtrace_symbols_fd(g_Trace[call].data(), g_TraceSize[call], 2);
    }
#else
    (void)flag;
    GTEST_SKIP() << "the allocator is AddressSanitizer's: calls are not counted";
#endif
}

// Leaves the callback count alone; SetUp clears that itself.
void ResetCounts()
{
    g_OpenMpCalls.store(0);
    g_TraceSize.fill(0);
    for (auto& count : g_Counts) count.store(0);
    for (auto& caller : g_FirstCaller) caller.store(nullptr);
}

class RealtimeHygieneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.Ready()) << "jackd did not start";
#if TAMSEL_COUNT_CALLS
        // The control: calls made inside a callback's span are counted.
        ResetCounts();
        m_Flag.Entered();
        // volatile keeps the compiler from dropping the allocation, which must reach the replaced
        // malloc to be counted.
        void* volatile block = std::malloc(16);
        std::free(block);
        m_Flag.Left();
        // Exactly one Malloc call from the control allocation shows the replacement is in place.
        ASSERT_EQ(g_Counts[Malloc].load(), 1) << "the allocator was not replaced";
        // The control's Entered is not a real callback and must not count toward the hundred.
        m_Flag.callbacks.store(0);
#endif
        ResetCounts();
    }

    // Plays the busy song on the built-in synthesizer through `driver`, its callbacks watched.
    void PlayBusilyOnBuiltInSynthesizer(const std::string& driver)
    {
        BuiltInSynthOptions options;
        options.audioDrivers = {driver};
        // Every callback of this synthesizer reports to m_Flag.
        options.realtimeWatch = &m_Flag;
        auto synthesizer = MakeSystemSynthesizer(options);
        PlaybackEngine engine(*synthesizer, m_Messages);
        engine.SetUp();
        ASSERT_TRUE(engine.PortActive()) << "the built-in synthesizer did not start on " << driver;
        const CMidi song = BusySong();
        // The same temporary file is given again for OnPlayFrom.
        engine.OnPlay(song, m_Folder.Path() / "busy_tamsel.tmp");
        Fiddle(engine, song, m_Folder.Path() / "busy_tamsel.tmp");
        engine.OnStop();
        engine.TearDown();
    }

    test::JackServer m_Server;
    test::TempFolder m_Folder;
    CallbackFlag m_Flag;
    test::CollectingMessages m_Messages;
};

TEST_F(RealtimeHygieneTest, TheBuiltInSynthesizersAudioCallbackNeitherLocksAllocatesNorSleeps)
{
    PlayBusilyOnBuiltInSynthesizer("jack");
    ExpectNoCallMade(m_Flag);
}

// The same on a PulseAudio server, through the built-in synthesizer's own
// stream; the client library's writes around the callback are not counted.
TEST_F(RealtimeHygieneTest, TheBuiltInSynthesizersSoundServerCallbackNeitherLocksAllocatesNorSleeps)
{
    test::PulseServer server;
    ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
    // Points the PulseAudio client at the test's server; removed again before the counts are
    // checked.
    setenv("PULSE_SERVER", server.Server().c_str(), 1);
    PlayBusilyOnBuiltInSynthesizer("pulseaudio");
    unsetenv("PULSE_SERVER");
    ExpectNoCallMade(m_Flag);
}

TEST_F(RealtimeHygieneTest, TheJackPortsProcessCallbackNeitherLocksAllocatesNorSleeps)
{
    test::MidiReceiver receiver("tamsel-hygiene-receiver");
    ASSERT_TRUE(receiver.Ok());
    BuiltInSynthOptions options;
    // No audio target and no drivers, so the only real-time callback watched is the JACK MIDI
    // port's.
    options.audioTarget = nullptr;
    options.audioDrivers = {};
    options.realtimeWatch = &m_Flag;
    auto synthesizer = MakeSystemSynthesizer(options);
    PlaybackEngine engine(*synthesizer, m_Messages);
    // No port at setup; SwitchPort then connects to the receiver's input.
    engine.SetUpWith(std::nullopt);
    engine.SwitchPort(test::FindPort(engine, "tamsel-hygiene-receiver:in"));
    ASSERT_TRUE(engine.PortActive());
    const CMidi song = BusySong();
    engine.OnPlay(song, m_Folder.Path() / "busy_tamsel.tmp");
    Fiddle(engine, song, m_Folder.Path() / "busy_tamsel.tmp");
    engine.OnStop();
    engine.TearDown();
    // Over 500 messages received shows the port callback delivered the song.
    EXPECT_GT(receiver.Count(), 500U);
    ExpectNoCallMade(m_Flag);
}

}  // namespace
}  // namespace tamsel
