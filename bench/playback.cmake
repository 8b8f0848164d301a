add_executable(playback_bench playback_bench.cpp)
target_link_libraries(playback_bench PRIVATE tamsel_core benchmark::benchmark)

# Launch to first message of tamsel-cli play on a JACK port, as whole processes.
add_executable(play_start play_start.cpp)
target_link_libraries(play_start PRIVATE tamsel_core jack)
add_executable(jack_client_floor jack_client_floor.cpp)
target_link_libraries(jack_client_floor PRIVATE jack)
add_dependencies(play_start jack_client_floor)
