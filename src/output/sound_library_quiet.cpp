#include "output/sound_library_quiet.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>

namespace tamsel {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// `name` of the library `soname` when the process has it already.
template <typename Function>
Function* FindLoaded(const char* soname, const char* name)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    auto* function = reinterpret_cast<Function*>(dlsym(library, name));
    // Only drops the count this call added: whoever loaded it still holds it.
    dlclose(library);
    return function;
}

}  // namespace

void QuietLoadedSoundLibraries()
{
    if (auto* set = FindLoaded<decltype(jack_set_error_function)>(TAMSEL_JACK_SONAME, "jack_set_error_function"))
        set([](const char*) {});
    if (auto* set = FindLoaded<decltype(jack_set_info_function)>(TAMSEL_JACK_SONAME, "jack_set_info_function"))
        set([](const char*) {});
    if (auto* set = FindLoaded<decltype(snd_lib_error_set_handler)>(TAMSEL_ALSA_SONAME, "snd_lib_error_set_handler"))
        set(&IgnoreAlsaError);
}

}  // namespace tamsel
