// Reads arbitrary text as an .m3u list. Whatever was read must be written
// as a list that reads back to the same entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "playlist/m3u_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamsel;
    const std::filesystem::path listPath = "/nonexistent-tamsel-fuzz/lists/list.m3u8";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CollectingPlaylistDiagnostics faults;
    const auto list = ReadPlaylistText(text, listPath, faults, {.maxFileBytes = 1 << 16, .maxEntries = 1000});
    if (!list) return 0;
    const std::string written = WritePlaylistText(*list, listPath);
    CollectingPlaylistDiagnostics again;
    const auto back = ReadPlaylistText(written, listPath, again, {.maxFileBytes = 1 << 20, .maxEntries = 1000});
    if (!back || back->Entries() != list->Entries()) {
        std::fprintf(stderr, "the list written does not read back the same\n");
        std::abort();
    }
    return 0;
}
