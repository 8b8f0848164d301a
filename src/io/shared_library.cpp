#include "io/shared_library.h"

#include <dlfcn.h>

namespace tamsel {

SharedLibrary::SharedLibrary(const char* soname)
{
    // Never closed: libraries such as FluidSynth start threads and register
    // types that must outlive any object made from them.
    m_Handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_Handle) {
        const char* error = dlerror();
        m_Error = error ? error : soname;
    }
}

void* SharedLibrary::Find(const char* name)
{
    if (!m_Handle) return nullptr;
    void* symbol = dlsym(m_Handle, name);
    if (!symbol) {
        const char* error = dlerror();
        m_Error = error ? error : name;
    }
    return symbol;
}

}  // namespace tamsel
