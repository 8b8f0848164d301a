#include "playback/fluid_library.h"

#include <cstdlib>

#include "io/shared_library.h"
#include "playback/sound_library_quiet.h"

namespace tamsel {

namespace {

bool BindFluid(SharedLibrary& library, FluidLibrary& functions)
{
    bool bound = true;
#define TAMSEL_FLUID_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_FLUID_FUNCTIONS(TAMSEL_FLUID_BIND)
#undef TAMSEL_FLUID_BIND
    if (!bound) return false;
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) functions.fluid_set_log_function(level, nullptr, nullptr);
    // Its audio drivers bring ALSA and JACK in, which print by themselves.
    QuietLoadedSoundLibraries();
    return true;
}

}  // namespace

const FluidLibrary* TryFluid()
{
    return BoundOnce<FluidLibrary>(TAMSEL_FLUIDSYNTH_SONAME, &BindFluid);
}

const FluidLibrary& Fluid()
{
    const FluidLibrary* fluid = TryFluid();
    if (!fluid) std::abort();  // a synthesizer exists only where the library loaded
    return *fluid;
}

}  // namespace tamsel
