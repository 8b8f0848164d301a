# The playback file read straight into a timed song, checked against the
# model's reader, under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set(TAMSEL_PLAYBACK_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
file(GLOB TAMSEL_PLAYBACK_FUZZ_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/io/*.cpp
  ${PROJECT_SOURCE_DIR}/src/model/*.cpp)
add_executable(fuzz_timed_song timed_song_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/playback/timed_song.cpp
  ${PROJECT_SOURCE_DIR}/src/playback/chase_state.cpp ${TAMSEL_PLAYBACK_FUZZ_SOURCES})
target_include_directories(fuzz_timed_song PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(fuzz_timed_song PRIVATE ${TAMSEL_PLAYBACK_FUZZ_FLAGS})
target_link_options(fuzz_timed_song PRIVATE ${TAMSEL_PLAYBACK_FUZZ_FLAGS})
