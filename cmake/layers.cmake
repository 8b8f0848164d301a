# tamsel_layer(NAME [USES lower...] [SOURCES file...]): the library of one
# folder of src/, tamsel_NAME, linking the folders it names and through them
# the folders under those. A folder it uses must be added first, so the folders
# stack without a cycle; and the build fails on an include of any other folder
# of src/, so that no folder includes one above it.
function(tamsel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  add_library(tamsel_${name} STATIC ${arg_SOURCES})
  target_include_directories(tamsel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set(reach ${name})
  foreach(lower IN LISTS arg_USES)
    get_property(lowerReach GLOBAL PROPERTY TAMSEL_REACH_${lower})
    if(NOT lowerReach)
      message(FATAL_ERROR "src/${name} uses src/${lower}, which is not a folder added before it")
    endif()
    target_link_libraries(tamsel_${name} PUBLIC tamsel_${lower})
    list(APPEND reach ${lowerReach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY TAMSEL_REACH_${name} "${reach}")
  set_property(GLOBAL APPEND PROPERTY TAMSEL_LAYERS ${name})
  tamsel_check_includes(tamsel_${name} ${CMAKE_CURRENT_SOURCE_DIR} ${reach})
endfunction()

# tamsel_check_includes(TARGET FOLDER reach...): before TARGET builds, and
# again whenever a file under FOLDER changes, fails on an include of a folder
# of src/ not among `reach`.
function(tamsel_check_includes target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
  string(REPLACE ";" "," reach "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/src -DFOLDER=${folder} -DREACH=${reach} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that ${target} includes only the folders it links"
    VERBATIM)
  target_sources(${target} PRIVATE ${stamp})
endfunction()
