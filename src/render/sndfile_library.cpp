/*
 * Binds each function TAMSEL_SNDFILE_FUNCTIONS lists from the TAMSEL_SNDFILE_SONAME library into a
 * SndfileLibrary, through BoundOnce.
 */
#include "render/sndfile_library.h"

#include "io/shared_library.h"

namespace tamsel {

namespace {

bool BindSndfile(SharedLibrary& library, SndfileLibrary& functions)
{
    bool bound = true;
// Bind runs before the `&&`, so every name is still tried after one fails.
#define TAMSEL_SNDFILE_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_SNDFILE_FUNCTIONS(TAMSEL_SNDFILE_BIND)
#undef TAMSEL_SNDFILE_BIND
    return bound;
}

}  // namespace

const SndfileLibrary* TrySndfile()
{
    return BoundOnce<SndfileLibrary>(TAMSEL_SNDFILE_SONAME, &BindSndfile);
}

}  // namespace tamsel
