# The song view paints with Qt; built only with the window.
if(TARGET tamsel_app_widgets)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(songview_bench songview_bench.cpp)
  target_link_libraries(songview_bench PRIVATE tamsel_app_widgets tamsel_test_doubles benchmark::benchmark)
endif()
