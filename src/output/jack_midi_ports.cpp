#include "output/jack_midi_ports.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "output/jack_frame_clock.h"
#include "output/jack_library.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

constexpr const char* kClientName = "Tamsel";
// Room for many long system-exclusive messages on their way to JACK's
// thread, taken before anything plays: a full queue drops, it never waits.
constexpr std::size_t kQueueBytes = std::size_t{4} << 20;
// How early the performance hands messages over: more than a busy machine
// mostly delays its thread, so that each is queued before its cycle runs,
// and short, as a mute or key change reaches only what is not queued yet.
constexpr auto kLead = std::chrono::milliseconds(20);

// Each message in the queue: this, then its bytes.
struct QueuedMessage {
    std::int64_t due;        // nanoseconds on JACK's clock
    std::uint64_t sequence;  // from 1 up, to tell which ones DropPending forgot
    std::uint32_t length;
};

}  // namespace

struct JackClient {
    explicit JackClient(const JackLibrary& jack) : jack(jack) {}
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;
    ~JackClient()
    {
        if (handle) jack.jack_client_close(handle);
    }
    // A client of the running server, never one that starts a server.
    static std::unique_ptr<JackClient> Open(const JackLibrary& jack)
    {
        auto client = std::make_unique<JackClient>(jack);
        jack_status_t status{};
        client->handle = jack.jack_client_open(kClientName, JackNoStartServer, &status);
        return client->handle ? std::move(client) : nullptr;
    }
    const JackLibrary& jack;
    jack_client_t* handle = nullptr;
};

namespace {

// Sends each message at the frame of its due time one period later, a
// constant latency: JACK's thread takes the messages due by the end of the
// period before this one and places each at its own frame.
class JackMidiOutput final : public MidiOutput {
    using Client = JackClient;

public:
    JackMidiOutput(const JackLibrary& jack, std::unique_ptr<Client> client, std::string destination, RealtimeWatch* watch)
        : m_Jack(jack), m_Client(std::move(client)), m_Destination(std::move(destination)), m_Watch(watch)
    {
    }
    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    ~JackMidiOutput() override
    {
        if (m_Active) {
            // The last messages (the silencing after a stop) go out first.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (!m_Dead.load() && m_Jack.jack_ringbuffer_read_space(m_Queue) > 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Written into our port in a cycle, they reach the destination in
            // that cycle or the next: one more lets them through.
            const std::uint64_t cycle = m_Cycles.load();
            while (!m_Dead.load() && m_Cycles.load() < cycle + 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_Jack.jack_deactivate(m_Client->handle);
        }
        m_Client.reset();
        if (m_Queue) m_Jack.jack_ringbuffer_free(m_Queue);
    }

    bool Activate() override
    {
        if (m_Active) return true;
        if (!m_Client) m_Client = Client::Open(m_Jack);
        if (!m_Client) return false;
        jack_client_t* client = m_Client->handle;
        if (!m_Port) m_Port = m_Jack.jack_port_register(client, "output", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!m_Port) return false;
        if (!m_Queue) m_Queue = m_Jack.jack_ringbuffer_create(kQueueBytes);
        if (!m_Queue) return false;
        // What one message may take: a whole port buffer less the buffer's
        // own bookkeeping, which is far less than this margin.
        const std::size_t buffer = m_Jack.jack_port_type_get_buffer_size(client, JACK_DEFAULT_MIDI_TYPE);
        m_MaxLength = buffer > 256 ? buffer - 256 : 0;
        m_ClockOffset = JackClockOffset();
        m_Jack.jack_set_process_callback(client, &JackMidiOutput::Process, this);
        m_Jack.jack_on_shutdown(client, [](void* self) { static_cast<JackMidiOutput*>(self)->m_Dead.store(true); }, this);
        if (m_Jack.jack_activate(client) != 0) return false;
        m_Active = true;
        const int connected = m_Jack.jack_connect(client, m_Jack.jack_port_name(m_Port), m_Destination.c_str());
        return connected == 0 || connected == EEXIST;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        if (!m_Active || m_Dead.load() || message.empty() || message.size() > m_MaxLength) return;
        const QueuedMessage queued{JackTime(due), m_Sent + 1, static_cast<std::uint32_t>(message.size())};
        // Nothing waits on the sending side: a queue too full (a burst of
        // long messages beyond its size, or a server that stopped cycling)
        // loses the message.
        if (m_Jack.jack_ringbuffer_write_space(m_Queue) < sizeof queued + message.size()) {
            m_Lost.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_Sent = queued.sequence;
        m_Jack.jack_ringbuffer_write(m_Queue, reinterpret_cast<const char*>(&queued), sizeof queued);
        m_Jack.jack_ringbuffer_write(m_Queue, reinterpret_cast<const char*>(message.data()), message.size());
    }

    [[nodiscard]] std::size_t MaxMessageLength() const override { return m_MaxLength; }

    [[nodiscard]] std::uint64_t Lost() const override { return m_Lost.load(std::memory_order_relaxed); }

    [[nodiscard]] PlaybackClock::duration Lead() const override { return kLead; }

    // JACK's thread skips, when it comes to them, the messages queued so far
    // that were not due yet; those already due are on their way and go out.
    void DropPending() override
    {
        m_DropAfter.store(JackTime(PlaybackClock::now()), std::memory_order_relaxed);
        m_DroppedThrough.store(m_Sent, std::memory_order_release);
    }

private:
    // `time` on JACK's clock, in nanoseconds.
    [[nodiscard]] std::int64_t JackTime(PlaybackClock::time_point time) const
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count() + m_ClockOffset;
    }

    // JACK's clock (microseconds) less the steady clock, in nanoseconds:
    // both count from boot on Linux, but nothing promises it.
    [[nodiscard]] std::int64_t JackClockOffset() const
    {
        const auto before = std::chrono::steady_clock::now();
        const auto jack = static_cast<std::int64_t>(m_Jack.jack_get_time()) * 1000;
        const auto after = std::chrono::steady_clock::now();
        return jack - std::chrono::duration_cast<std::chrono::nanoseconds>((before.time_since_epoch() + after.time_since_epoch()) / 2).count();
    }

    // Runs on JACK's thread: no lock, allocation or system call. Moves the
    // messages due for this cycle from the queue into the port, each at its
    // frame, as many as the port's buffer takes.
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* output = static_cast<JackMidiOutput*>(self);
        const RealtimeSpan span(output->m_Watch);
        const JackLibrary& jack = output->m_Jack;
        jack_client_t* client = output->m_Client->handle;
        void* buffer = jack.jack_port_get_buffer(output->m_Port, frames);
        jack.jack_midi_clear_buffer(buffer);
        output->m_Cycles.fetch_add(1);

        output->m_Clock.Follow(jack.jack_last_frame_time(client), jack.jack_get_time(), frames, jack.jack_get_sample_rate(client));
        // Until the connection is in the graph, messages would go nowhere.
        if (jack.jack_port_connected(output->m_Port) == 0) return 0;

        // Read in this order, a newer cutoff time with an older sequence only
        // lets more of what is due by then go out.
        const std::uint64_t droppedThrough = output->m_DroppedThrough.load(std::memory_order_acquire);
        const std::int64_t dropAfter = output->m_DropAfter.load(std::memory_order_relaxed);
        jack_ringbuffer_t* queue = output->m_Queue;
        std::int64_t lastOffset = 0;
        bool first = true;
        QueuedMessage queued{};
        while (jack.jack_ringbuffer_read_space(queue) >= sizeof queued) {
            jack.jack_ringbuffer_peek(queue, reinterpret_cast<char*>(&queued), sizeof queued);
            // The sender writes the header before the bytes.
            if (jack.jack_ringbuffer_read_space(queue) < sizeof queued + queued.length) break;
            if (queued.sequence <= droppedThrough && queued.due > dropAfter) {
                jack.jack_ringbuffer_read_advance(queue, sizeof queued + queued.length);
                continue;
            }
            // One period after its due time; what is late goes at once, and
            // events in a buffer never go back in time.
            const std::int64_t offset = std::max(output->m_Clock.FrameOffset(queued.due) + frames, lastOffset);
            if (offset >= frames) break;  // a later cycle's
            jack_midi_data_t* event = jack.jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(offset), queued.length);
            if (!event && !first) break;  // the buffer is full: the next cycle takes it
            jack.jack_ringbuffer_read_advance(queue, sizeof queued);
            if (event)
                jack.jack_ringbuffer_read(queue, reinterpret_cast<char*>(event), queued.length);
            else
                jack.jack_ringbuffer_read_advance(queue, queued.length);  // fits no cycle at all
            lastOffset = offset;
            first = false;
        }
        return 0;
    }

    const JackLibrary& m_Jack;
    std::unique_ptr<Client> m_Client;
    std::string m_Destination;
    RealtimeWatch* m_Watch;
    jack_port_t* m_Port = nullptr;
    jack_ringbuffer_t* m_Queue = nullptr;
    std::size_t m_MaxLength = 0;
    bool m_Active = false;
    std::int64_t m_ClockOffset = 0;
    std::uint64_t m_Sent = 0;  // the sender's only
    std::atomic<std::uint64_t> m_DroppedThrough{0};
    std::atomic<std::int64_t> m_DropAfter{0};
    JackFrameClock m_Clock;  // JACK's thread's only
    std::atomic<bool> m_Dead{false};
    std::atomic<std::uint64_t> m_Cycles{0};
    std::atomic<std::uint64_t> m_Lost{0};
};

}  // namespace

JackMidiPortProvider::JackMidiPortProvider(RealtimeWatch* realtimeWatch) : m_RealtimeWatch(realtimeWatch) {}
JackMidiPortProvider::~JackMidiPortProvider() = default;

std::vector<PortCaps> JackMidiPortProvider::Enumerate()
{
    std::vector<PortCaps> ports;
    const JackLibrary* jack = TryJack();
    if (!jack) return ports;
    m_Spare = JackClient::Open(*jack);
    if (!m_Spare) return ports;
    const char** names = jack->jack_get_ports(m_Spare->handle, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!names) return ports;
    for (const char** name = names; *name; ++name) ports.push_back({Utf8ToUtf16(std::string(*name) + " (JACK)"), *name});
    jack->jack_free(static_cast<void*>(names));
    return ports;
}

std::unique_ptr<MidiOutput> JackMidiPortProvider::Create(const PortCaps& caps)
{
    const JackLibrary* jack = TryJack();
    if (!jack) return nullptr;
    return std::make_unique<JackMidiOutput>(*jack, std::move(m_Spare), caps.id, m_RealtimeWatch);
}

}  // namespace tamsel
