# One static library per layer, built from every source in its folder and the rooms below it, so
# that adding a file or a room needs no edit here. A subfolder with a CMakeLists.txt of its own is
# a layer of its own and not part of this one (platform/host/ under platform/). Headers are
# included from the repository root ("platform/core/memory.h").
function(varlisk_layer name)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE layer_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(layer_file ${layer_files})
    get_filename_component(layer_dir ${layer_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${layer_dir}/")
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    if(VARLISK_LAYER_CHECK)
      # The same sources as a shared library that must resolve every symbol from the layers it
      # names: a call into a layer above, or beside, fails to link here.
      add_library(${name}_layer_check SHARED ${sources})
      target_include_directories(${name}_layer_check PRIVATE ${PROJECT_SOURCE_DIR})
      target_link_libraries(${name}_layer_check PRIVATE ${ARG_LINKS})
      target_link_options(${name}_layer_check PRIVATE -Wl,--no-undefined)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# One GoogleTest executable per folder under tests/, with the rooms below it (tests/platform/ holds
# tests/platform/dos/, tests/platform/host/terminal/, ...), registered with CTest.
function(varlisk_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LINKS} varlisk_testing GTest::gtest_main GTest::gmock)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VARLISK_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
