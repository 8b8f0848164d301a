#include "playback/jack_midi_ports.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "playback/jack_library.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

constexpr const char* kClientName = "Tamsel";
// Room for many long system-exclusive messages on their way to JACK's thread.
constexpr std::size_t kQueueBytes = std::size_t{1} << 20;
// How long a message may wait for room in the queue before it is dropped:
// a JACK server that stopped cycling must not stall the song for good.
constexpr auto kRoomWait = std::chrono::milliseconds(500);

using Length = std::uint32_t;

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

class JackMidiOutput final : public MidiOutput {
    using Client = JackClient;

public:
    JackMidiOutput(const JackLibrary& jack, std::unique_ptr<Client> client, std::string destination)
        : m_Jack(jack), m_Client(std::move(client)), m_Destination(std::move(destination))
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
        m_Jack.jack_set_process_callback(client, &JackMidiOutput::Process, this);
        m_Jack.jack_on_shutdown(client, [](void* self) { static_cast<JackMidiOutput*>(self)->m_Dead.store(true); }, this);
        if (m_Jack.jack_activate(client) != 0) return false;
        m_Active = true;
        const int connected = m_Jack.jack_connect(client, m_Jack.jack_port_name(m_Port), m_Destination.c_str());
        return connected == 0 || connected == EEXIST;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point) override
    {
        if (!m_Active || m_Dead.load() || message.empty() || message.size() > m_MaxLength) return;
        const std::size_t needed = sizeof(Length) + message.size();
        if (m_Jack.jack_ringbuffer_write_space(m_Queue) < needed) {
            // JACK's thread empties the queue a cycle at a time; a burst of long
            // messages waits for it rather than being lost.
            const auto end = std::chrono::steady_clock::now() + kRoomWait;
            while (m_Jack.jack_ringbuffer_write_space(m_Queue) < needed) {
                if (m_Dead.load() || std::chrono::steady_clock::now() >= end) return;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        const auto length = static_cast<Length>(message.size());
        m_Jack.jack_ringbuffer_write(m_Queue, reinterpret_cast<const char*>(&length), sizeof length);
        m_Jack.jack_ringbuffer_write(m_Queue, reinterpret_cast<const char*>(message.data()), message.size());
    }

    [[nodiscard]] std::size_t MaxMessageLength() const override { return m_MaxLength; }

private:
    // Runs on JACK's thread: moves whole messages from the queue into the
    // port, as many as the port's buffer takes this cycle.
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* output = static_cast<JackMidiOutput*>(self);
        void* buffer = output->m_Jack.jack_port_get_buffer(output->m_Port, frames);
        output->m_Jack.jack_midi_clear_buffer(buffer);
        output->m_Cycles.fetch_add(1);
        // Until the connection is in the graph, messages would go nowhere.
        if (output->m_Jack.jack_port_connected(output->m_Port) == 0) return 0;
        bool first = true;
        while (output->m_Jack.jack_ringbuffer_read_space(output->m_Queue) >= sizeof(Length)) {
            Length length = 0;
            output->m_Jack.jack_ringbuffer_peek(output->m_Queue, reinterpret_cast<char*>(&length), sizeof length);
            // The sender writes the length before the bytes.
            if (output->m_Jack.jack_ringbuffer_read_space(output->m_Queue) < sizeof length + length) break;
            jack_midi_data_t* event = output->m_Jack.jack_midi_event_reserve(buffer, 0, length);
            if (!event && !first) break;  // the buffer is full: the next cycle takes it
            output->m_Jack.jack_ringbuffer_read_advance(output->m_Queue, sizeof length);
            if (event)
                output->m_Jack.jack_ringbuffer_read(output->m_Queue, reinterpret_cast<char*>(event), length);
            else
                output->m_Jack.jack_ringbuffer_read_advance(output->m_Queue, length);  // fits no cycle at all
            first = false;
        }
        return 0;
    }

    const JackLibrary& m_Jack;
    std::unique_ptr<Client> m_Client;
    std::string m_Destination;
    jack_port_t* m_Port = nullptr;
    jack_ringbuffer_t* m_Queue = nullptr;
    std::size_t m_MaxLength = 0;
    bool m_Active = false;
    std::atomic<bool> m_Dead{false};
    std::atomic<std::uint64_t> m_Cycles{0};
};

}  // namespace

JackMidiPortProvider::JackMidiPortProvider() = default;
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
    return std::make_unique<JackMidiOutput>(*jack, std::move(m_Spare), caps.id);
}

}  // namespace tamsel
