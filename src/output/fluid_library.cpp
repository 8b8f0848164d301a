#include "output/fluid_library.h"

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "io/shared_library.h"
#include "output/library_log.h"
#include "output/sound_library_quiet.h"

namespace tamsel {

namespace {

// GLib's logging, declared here as GLib is not linked: it comes into the
// process with FluidSynth.
struct GLogField {
    const char* key;
    const void* value;
    long length;  // -1: value is a NUL-terminated string
};
using GLogHandler = void (*)(const char* domain, int level, const char* message, void* data);
using GLogWriter = int (*)(int level, const GLogField* fields, std::size_t count, void* data);
constexpr int kGLogWriterHandled = 1;

void FluidLogMessage(int, const char* message, void*) { ForwardLibraryLog("fluidsynth", message ? message : ""); }

void GLibLogMessage(const char* domain, int, const char* message, void*)
{
    ForwardLibraryLog(domain ? domain : "glib", message ? message : "");
}

int GLibStructuredLogMessage(int, const GLogField* fields, std::size_t count, void*)
{
    std::string_view domain = "glib";
    std::string_view message;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key ? fields[i].key : "";
        if (key != "GLIB_DOMAIN" && key != "MESSAGE") continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        if (!text) continue;
        const std::string_view value = fields[i].length < 0 ? std::string_view(text)
                                                             : std::string_view(text, static_cast<std::size_t>(fields[i].length));
        (key == "MESSAGE" ? message : domain) = value;
    }
    ForwardLibraryLog(domain, message);
    return kGLogWriterHandled;
}

// GLib prints to stderr unless told otherwise; libinstpatch logs through it
// when FluidSynth hands it a SoundFont that its own reader refused.
void RouteGLibLog(SharedLibrary& fluidsynth)
{
    GLogHandler (*setDefaultHandler)(GLogHandler, void*) = nullptr;
    void (*setWriter)(GLogWriter, void*, void (*)(void*)) = nullptr;
    if (fluidsynth.Bind(setDefaultHandler, "g_log_set_default_handler")) setDefaultHandler(&GLibLogMessage, nullptr);
    // GLib allows this once a process; FluidSynth is bound once, and nothing
    // else in our programs sets it.
    if (fluidsynth.Bind(setWriter, "g_log_set_writer_func")) setWriter(&GLibStructuredLogMessage, nullptr, nullptr);
}

bool BindFluid(SharedLibrary& library, FluidLibrary& functions)
{
    bool bound = true;
#define TAMSEL_FLUID_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_FLUID_FUNCTIONS(TAMSEL_FLUID_BIND)
#undef TAMSEL_FLUID_BIND
    if (!bound) return false;
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        functions.fluid_set_log_function(level, &FluidLogMessage, nullptr);
    RouteGLibLog(library);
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
