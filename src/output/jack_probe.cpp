/*
 * Reports whether a JACK server runs by opening a throwaway client with JackNoStartServer and
 * closing it at once.
 */
#include "output/jack_probe.h"

#include "output/jack_library.h"

namespace tamsel {

bool JackServerRuns()
{
    const JackLibrary* jack = TryJack();
    if (!jack) return false;
    jack_status_t status{};
    jack_client_t* client = jack->jack_client_open("tamsel-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack->jack_client_close(client);
    return true;
}

}  // namespace tamsel
