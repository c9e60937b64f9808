# Every CTest case carries one of the labels a loop selects by (unit, pty, tmux, install), so that
# `ctest -L unit` leaves out nothing but what needs the host's programs. Run as
# `cmake -DBUILD=<build tree> -DCTEST=<ctest> -P CheckTestLabels.cmake`.
cmake_minimum_required(VERSION 3.20)
execute_process(
  COMMAND ${CTEST} --test-dir ${BUILD} -N -LE "^(unit|pty|tmux|install)$"
  OUTPUT_VARIABLE listed
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests:\n${listed}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listed}")
if(unlabelled)
  list(JOIN unlabelled "\n  " shown)
  message(FATAL_ERROR "tests without a label (tests/CMakeLists.txt, VARLISK_TEST_LABELS):\n  ${shown}")
endif()
