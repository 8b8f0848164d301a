/*
 * Binds each listed JACK function into a JackLibrary via BoundOnce, quieting libraries only once
 * all bound.
 */
#include "output/jack_library.h"

#include "io/shared_library.h"
#include "output/sound_library_quiet.h"

namespace tamsel {

namespace {

bool BindJack(SharedLibrary& library, JackLibrary& functions)
{
    bool bound = true;
// Bind runs first, so one failed name never skips the rest.
#define TAMSEL_JACK_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_JACK_FUNCTIONS(TAMSEL_JACK_BIND)
#undef TAMSEL_JACK_BIND
    if (!bound) return false;
    QuietLoadedSoundLibraries();
    return true;
}

}  // namespace

const JackLibrary* TryJack()
{
    return BoundOnce<JackLibrary>(TAMSEL_JACK_SONAME, &BindJack);
}

}  // namespace tamsel
