# The launcher starts for every use, and its resident memory is its code read in: it links no
# stream or file-system library of the C++ runtime (their code and locale set-up outweighed the
# rest of the program). Run as `cmake -DNM=<nm> -DPROGRAM=<executable> -P CheckNoStreamLibrary.cmake`.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE result
                ERROR_VARIABLE problem)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${PROGRAM}: ${problem}")
endif()
string(REGEX MATCHALL
       "std::(ios_base|basic_filebuf|basic_[io]?fstream|basic_stringbuf|basic_[io]?stringstream|filesystem::)[^\n]*"
       found "${symbols}")
if(found)
  list(LENGTH found count)
  list(SUBLIST found 0 5 shown)
  list(JOIN shown "\n  " shown)
  message(FATAL_ERROR "${PROGRAM} links ${count} symbols of the stream or file-system library:\n  ${shown}")
endif()
