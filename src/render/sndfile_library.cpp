#include "render/sndfile_library.h"

#include "io/shared_library.h"

namespace tamsel {

namespace {

struct LoadedSndfile {
    LoadedSndfile() : library(TAMSEL_SNDFILE_SONAME)
    {
        bool bound = library.Loaded();
#define TAMSEL_SNDFILE_BIND(name) bound = library.Bind(functions.name, #name) && bound;
        TAMSEL_SNDFILE_FUNCTIONS(TAMSEL_SNDFILE_BIND)
#undef TAMSEL_SNDFILE_BIND
        ok = bound;
    }
    SharedLibrary library;
    SndfileLibrary functions;
    bool ok = false;
};

}  // namespace

const SndfileLibrary* TrySndfile()
{
    static const LoadedSndfile loaded;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace tamsel
