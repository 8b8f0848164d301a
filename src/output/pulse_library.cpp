/*
 * Binds each listed PulseAudio function into a PulseLibrary, failing if any single name did not
 * bind.
 */
#include "output/pulse_library.h"

#include "io/shared_library.h"

namespace tamsel {

namespace {

bool BindPulse(SharedLibrary& library, PulseLibrary& functions)
{
    bool bound = true;
// Bind runs before the &&, so every name is tried.
#define TAMSEL_PULSE_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_PULSE_FUNCTIONS(TAMSEL_PULSE_BIND)
#undef TAMSEL_PULSE_BIND
    return bound;
}

}  // namespace

const PulseLibrary* TryPulse()
{
    return BoundOnce<PulseLibrary>(TAMSEL_PULSE_SONAME, &BindPulse);
}

}  // namespace tamsel
