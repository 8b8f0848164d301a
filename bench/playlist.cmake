add_executable(playlist_bench playlist_bench.cpp)
target_link_libraries(playlist_bench PRIVATE tamsel_core benchmark::benchmark)

# The playlist window; built only with the window.
if(TARGET tamsel_app_widgets)
  add_executable(playlist_window_bench playlist_window_bench.cpp)
  target_link_libraries(playlist_window_bench PRIVATE tamsel_app_widgets tamsel_test_doubles benchmark::benchmark)
endif()
