#include "playback/fluid_library.h"

#include <cstdlib>

#include "io/shared_library.h"

namespace tamsel {

namespace {

struct LoadedFluid {
    LoadedFluid() : library(TAMSEL_FLUIDSYNTH_SONAME)
    {
        bool bound = library.Loaded();
#define TAMSEL_FLUID_BIND(name) bound = library.Bind(functions.name, #name) && bound;
        TAMSEL_FLUID_FUNCTIONS(TAMSEL_FLUID_BIND)
#undef TAMSEL_FLUID_BIND
        ok = bound;
        if (!ok) return;
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) functions.fluid_set_log_function(level, nullptr, nullptr);
    }
    SharedLibrary library;
    FluidLibrary functions;
    bool ok = false;
};

}  // namespace

const FluidLibrary* TryFluid()
{
    static const LoadedFluid loaded;
    return loaded.ok ? &loaded.functions : nullptr;
}

const FluidLibrary& Fluid()
{
    const FluidLibrary* fluid = TryFluid();
    if (!fluid) std::abort();  // a synthesizer exists only where the library loaded
    return *fluid;
}

}  // namespace tamsel
