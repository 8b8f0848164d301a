#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "support/offline_audio.h"
#include "test_support.h"
#include "text/unicode.h"

namespace tamsel::test {

// The index of the engine's port whose description names `name`; -1 when none does.
inline int FindPort(const PlaybackEngine& engine, std::string_view name)
{
    const auto descriptions = engine.PortDescriptions();
    for (std::size_t i = 0; i < descriptions.size(); ++i)
        if (Utf16ToUtf8(descriptions[i]).find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// A playback engine whose built-in synthesizer renders offline: a JACK audio
// client of its own would only load this shared machine. The tests play
// through it on their receiver's JACK port.
struct OfflineEngine {
    OfflineEngine() : synthesizer(MakeSystemSynthesizer(Options(audio))), engine(*synthesizer, messages) {}
    static BuiltInSynthOptions Options(OfflineAudio& audio)
    {
        BuiltInSynthOptions options;
        options.audioTarget = &audio;
        return options;
    }

    OfflineAudio audio;
    std::unique_ptr<SystemSynthesizer> synthesizer;
    CollectingMessages messages;
    PlaybackEngine engine;
};

// A JACK server of this test's own (dummy driver, no audio hardware) under a
// name no other run shares, started and stopped by its process id. Clients of
// this process find it through JACK_DEFAULT_SERVER. It runs synchronously:
// in JACK's default mode a client late for its cycle on a busy machine can
// clear its port before the next client has read it, losing messages.
class JackServer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kPeriod = 64;

    explicit JackServer(int period = kPeriod, bool realtime = false)
        : m_Name("tamsel-test-" + std::to_string(getpid())),
          m_Process({"jackd", realtime ? "--realtime" : "--no-realtime", "-S", "-n", m_Name, "-d", "dummy", "-r", std::to_string(kSampleRate), "-p",
                     std::to_string(period)},
                    {{"JACK_NO_START_SERVER", "1"}})
    {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);
        m_Ready = WaitFor(
            [&] {
                jack_status_t status{};
                jack_client_t* probe = jack_client_open("tamsel-test-probe", JackNoStartServer, &status);
                if (!probe) return false;
                jack_client_close(probe);
                return true;
            },
            std::chrono::seconds(15));
    }
    ~JackServer()
    {
        m_Process.Stop(SIGTERM);
        unsetenv("JACK_DEFAULT_SERVER");
    }

    [[nodiscard]] bool Ready() const { return m_Ready; }
    [[nodiscard]] const std::string& Name() const { return m_Name; }

private:
    std::string m_Name;
    ChildProcess m_Process;
    bool m_Ready = false;
};

// A JACK client with one MIDI input that keeps what arrives, stamped with
// the time at which JACK delivered it and the frame it was placed at.
class MidiReceiver {
public:
    struct Event {
        double seconds;  // on JACK's clock
        jack_nframes_t frame;  // the cycle's first frame plus the event's offset
        std::vector<std::uint8_t> bytes;  // the first 16 of them
        std::size_t length;               // of the whole message
        std::uint32_t sum;                // of all its bytes
    };

    explicit MidiReceiver(const char* name)
    {
        jack_status_t status{};
        m_Client = jack_client_open(name, JackNoStartServer, &status);
        if (!m_Client) return;
        m_Port = jack_port_register(m_Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_Client, &MidiReceiver::Process, this);
        jack_set_xrun_callback(
            m_Client, [](void* self) { return static_cast<MidiReceiver*>(self)->m_Xruns.fetch_add(1), 0; }, this);
        m_Ok = m_Port && jack_activate(m_Client) == 0;
    }
    ~MidiReceiver()
    {
        if (m_Client) {
            jack_deactivate(m_Client);
            jack_client_close(m_Client);
        }
    }
    MidiReceiver(const MidiReceiver&) = delete;
    MidiReceiver& operator=(const MidiReceiver&) = delete;

    [[nodiscard]] bool Ok() const { return m_Ok; }
    [[nodiscard]] std::size_t Count() const { return m_Count.load(); }
    // How often the server fell so far behind that it lost time since this
    // client started: frames no longer keep pace with the clock across it.
    [[nodiscard]] int Xruns() const { return m_Xruns.load(); }
    // What arrived so far, in order.
    [[nodiscard]] std::vector<Event> Events() const
    {
        std::vector<Event> events;
        const std::size_t count = m_Count.load();
        for (std::size_t i = 0; i < count; ++i) {
            const Slot& slot = m_Slots[i];
            events.push_back({static_cast<double>(slot.microseconds) / 1e6, slot.frame,
                              std::vector<std::uint8_t>(slot.bytes.begin(), slot.bytes.begin() + slot.size), slot.length, slot.sum});
        }
        return events;
    }

private:
    struct Slot {
        jack_time_t microseconds;
        jack_nframes_t frame;
        std::array<std::uint8_t, 16> bytes;
        std::size_t size;
        std::size_t length;
        std::uint32_t sum;
    };

    // Runs on JACK's thread: no allocation, only writes into the fixed slots.
    // Times are the clock's when the cycle runs: a dummy driver that falls
    // behind on a busy machine lets its frame count, and JACK's estimate of
    // time drawn from it, lag the clock.
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* receiver = static_cast<MidiReceiver*>(self);
        const jack_time_t now = jack_get_time();
        const jack_nframes_t cycleStart = jack_last_frame_time(receiver->m_Client);
        void* buffer = jack_port_get_buffer(receiver->m_Port, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            const std::size_t at = receiver->m_Count.load(std::memory_order_relaxed);
            if (at >= receiver->m_Slots.size()) break;
            Slot& slot = receiver->m_Slots[at];
            slot.microseconds = now;
            slot.frame = cycleStart + event.time;
            slot.size = std::min(event.size, slot.bytes.size());
            slot.length = event.size;
            slot.sum = std::accumulate(event.buffer, event.buffer + event.size, std::uint32_t{0});
            std::copy_n(event.buffer, slot.size, slot.bytes.begin());
            receiver->m_Count.store(at + 1, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* m_Client = nullptr;
    jack_port_t* m_Port = nullptr;
    bool m_Ok = false;
    std::array<Slot, 4096> m_Slots{};
    std::atomic<std::size_t> m_Count{0};
    std::atomic<int> m_Xruns{0};
};

}  // namespace tamsel::test
