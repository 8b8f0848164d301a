# The .rmi reader and the .m3u reader under libFuzzer, sanitized like the SMF reader.
set(TAMSEL_PLAYLIST_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

add_executable(fuzz_riff_midi riff_midi_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/songfile/riff_midi.cpp)
target_include_directories(fuzz_riff_midi PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(fuzz_riff_midi PRIVATE ${TAMSEL_PLAYLIST_FUZZ_FLAGS})
target_link_options(fuzz_riff_midi PRIVATE ${TAMSEL_PLAYLIST_FUZZ_FLAGS})

file(GLOB TAMSEL_PLAYLIST_FUZZ_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/io/*.cpp
  ${PROJECT_SOURCE_DIR}/src/playlist/*.cpp
  ${PROJECT_SOURCE_DIR}/src/text/*.cpp)
add_executable(fuzz_m3u m3u_fuzz.cpp ${TAMSEL_PLAYLIST_FUZZ_SOURCES})
target_include_directories(fuzz_m3u PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(fuzz_m3u PRIVATE ${TAMSEL_PLAYLIST_FUZZ_FLAGS})
target_link_options(fuzz_m3u PRIVATE ${TAMSEL_PLAYLIST_FUZZ_FLAGS})
