// The least a program can do to send one message to a JACK MIDI port, as
// tamsel-cli does it: open a client, list the input ports, register an
// output, activate, connect, send. play_start times it beside tamsel-cli as
// the floor that JACK itself sets on this machine.
//
//   jack_client_floor DESTINATION_PORT
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

jack_port_t* output = nullptr;
std::atomic<bool> sent{false};

int Process(jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer(output, frames);
    jack_midi_clear_buffer(buffer);
    if (!sent.load() && jack_port_connected(output) > 0) {
        const jack_midi_data_t note[] = {0x90, 60, 100};
        jack_midi_event_write(buffer, 0, note, sizeof note);
        sent.store(true);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    jack_status_t status{};
    jack_client_t* client = jack_client_open("floor", JackNoStartServer, &status);
    if (!client) return 1;
    // Listed as tamsel-cli lists them, though the name is known.
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    std::string destination;
    for (const char** port = ports; port && *port; ++port)
        if (std::string(*port) == argv[1]) destination = *port;
    if (ports) jack_free(static_cast<void*>(ports));
    output = jack_port_register(client, "output", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, &Process, nullptr);
    if (destination.empty() || !output || jack_activate(client) != 0 ||
        jack_connect(client, jack_port_name(output), destination.c_str()) != 0) {
        jack_client_close(client);
        return 1;
    }
    while (!sent.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_client_close(client);
    return 0;
}
