#pragma once

#include <sndfile.h>

namespace tamsel {

// The libsndfile functions Tamsel calls, bound when an audio file is first
// written: no other command loads libsndfile and what it pulls in.
#define TAMSEL_SNDFILE_FUNCTIONS(X) X(sf_open_virtual) X(sf_command) X(sf_writef_float) X(sf_error) X(sf_close)

struct SndfileLibrary {
#define TAMSEL_SNDFILE_MEMBER(name) decltype(&::name) name = nullptr;
    TAMSEL_SNDFILE_FUNCTIONS(TAMSEL_SNDFILE_MEMBER)
#undef TAMSEL_SNDFILE_MEMBER
};

// libsndfile, loaded on the first call; nullptr when it cannot be loaded.
[[nodiscard]] const SndfileLibrary* TrySndfile();

}  // namespace tamsel
