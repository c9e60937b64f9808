include(${CMAKE_CURRENT_LIST_DIR}/VarliskRooms.cmake)
varlisk_read_rooms(VARLISK_ROOM)

# One layer per room of the table in VarliskRooms.cmake: a static library of every source in the
# room's folder (adding a file needs no edit here), linking the layers of the rooms the table lets
# it include. Headers are included from the repository root ("platform/core/memory.h"). EXTERNAL
# names host libraries the room calls (terminfo); EXCLUDE, sources of the room's programs.
function(varlisk_layer room)
  cmake_parse_arguments(ARG "" "" "EXTERNAL;EXCLUDE" ${ARGN})
  if(NOT room IN_LIST VARLISK_ROOM_NAMES)
    message(FATAL_ERROR "${room} is no room of cmake/VarliskRooms.cmake")
  endif()
  varlisk_room_library(${room} name)
  string(REPLACE "/" "_" key "${room}")
  set(links ${ARG_EXTERNAL})
  foreach(used ${VARLISK_ROOM_USES_${key}})
    varlisk_room_library(${used} used_library)
    list(APPEND links ${used_library})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${room}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${room}/${excluded})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${links})
    return()
  endif()
  # Compiled once, for the library and for its link check alike.
  add_library(${name}_objects OBJECT ${sources})
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_objects PUBLIC ${links})
  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${links})
  if(VARLISK_LAYER_CHECK)
    # The same objects as a shared library that must resolve every symbol from the layers the
    # room may use: a call into a layer above, or beside, fails to link here.
    add_library(${name}_layer_check SHARED $<TARGET_OBJECTS:${name}_objects>)
    target_link_libraries(${name}_layer_check PRIVATE ${links})
    target_link_options(${name}_layer_check PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# One library for a group of rooms, for those who use them all (tests, benchmarks).
function(varlisk_layer_group name)
  set(libraries "")
  foreach(room ${ARGN})
    varlisk_room_library(${room} library)
    list(APPEND libraries ${library})
  endforeach()
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${libraries})
endfunction()

# One GoogleTest executable per folder under tests/ and label set, with the rooms below the folder
# (tests/platform/ holds tests/platform/dos/, tests/platform/host/terminal/, ...), registered
# with CTest. A source's labels come from VARLISK_TEST_LABELS ("folder/file.cpp: labels"); a
# source not named there is a unit test. The unit tests of a folder are test_<folder>, the others
# test_<folder>_<labels>.
function(varlisk_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  set(groups "")
  foreach(source ${sources})
    file(RELATIVE_PATH shown ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    set(labels unit)
    foreach(entry IN LISTS VARLISK_TEST_LABELS)
      string(FIND "${entry}" ":" colon)
      string(SUBSTRING "${entry}" 0 ${colon} named)
      if(named STREQUAL shown)
        math(EXPR after "${colon} + 1")
        string(SUBSTRING "${entry}" ${after} -1 labels)
        separate_arguments(labels UNIX_COMMAND "${labels}")
      endif()
    endforeach()
    if(labels STREQUAL "unit")
      set(group test_${name})
    else()
      list(JOIN labels "_" joined)
      set(group test_${name}_${joined})
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(${group}_labels ${labels})
      set(${group}_sources "")
    endif()
    list(APPEND ${group}_sources ${source})
  endforeach()
  foreach(group ${groups})
    add_executable(${group} ${${group}_sources})
    target_link_libraries(${group} PRIVATE ${ARG_LINKS} varlisk_testing GTest::gtest_main
      GTest::gmock)
    gtest_discover_tests(${group} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VARLISK_BUILD_DIR=${PROJECT_BINARY_DIR}")
    # The labels go on every test the discovery listed (in ${group}_TESTS), read by CTest after
    # the discovered tests: a list given to the discovery's PROPERTIES would reach it cut up.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${group}_labels.cmake)
    file(WRITE ${labels_file} "if(${group}_TESTS)\n"
      "  set_tests_properties(\${${group}_TESTS} PROPERTIES LABELS \"${${group}_labels}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endforeach()
endfunction()
